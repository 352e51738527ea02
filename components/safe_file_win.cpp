// The file layer on Windows: the same promises as safe_file.cpp, through the
// system's wide-character calls.
//
// - Names are UTF-8 here as everywhere in the core, and are widened for every
//   call: the ANSI ("…A") calls would turn a name outside the ANSI code page
//   into question marks and open another file, or none. A name is made
//   absolute first (ReplaceFileW needs absolute names, Wine's at least), and
//   a long one (MAX_PATH or more) gets the "\\?\" prefix, which lifts the
//   limit.
// - The new content goes to a temporary file beside the target (a rename is
//   atomic only within a volume), every byte checked, FlushFileBuffers before
//   the file is closed. ReplaceFileW then puts it in the target's place and
//   keeps the target's attributes and security descriptor (its ACL), as the
//   rename on POSIX keeps the permission bits through fchmod; where the file
//   system cannot (FAT, some network shares), MoveFileExW with
//   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH replaces it, the
//   temporary having inherited the folder's ACL like the target.
// - A read-only file (FILE_ATTRIBUTE_READONLY) is refused before anything is
//   written: ReplaceFileW would otherwise replace what the user marked as not
//   to be written.
// - A file that another program holds open without sharing (the game while
//   it reads or writes its save) cannot be replaced; the sharing violation
//   usually lasts only while that program does its own write, so it is waited
//   for briefly, then the save fails with the file untouched.
// - Temporaries carry the creator's process id, as on POSIX: a leftover of a
//   killed process is removed at the next replacement in that folder, one of
//   a live process is left alone.
// - Where the folder refuses new files but the file itself may be written,
//   the file is written in place and read back, as on POSIX.
// - What POSIX does alike (reading a file to its end, the copy loop, the
//   read-back of an in-place write, the causes and their texts) is
//   safe_file_common.cpp's; this file gives it the system's calls.

#include "components/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include <windows.h>

#include "components/safe_file_common.h"
#include "components/wide_path.h"

namespace SafeFile {
namespace {

// How long a sharing violation is waited out: long enough for the game to
// finish a write of its own, short enough not to look like a hang.
constexpr int SharingRetries = 20;
constexpr auto SharingPause = std::chrono::milliseconds(100);

// The errno value that says what a system error says, so that the causes
// read as they do on POSIX.
int ErrnoOf(DWORD Error) noexcept {
    switch (Error) {
    case ERROR_SUCCESS:
        return EIO;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return EISDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_BAD_FILE_TYPE:
        return ErrNotRegular;
    default:
        return EIO;
    }
}

// The cause of a failed status: the system's last error as the failing call
// left it.
TStatus Report(TStatus Status) noexcept {
    SetLastErrorCode(Status == TStatus::Ok ? 0 : ErrnoOf(::GetLastError()));
    return Status;
}

class THandle {
public:
    explicit THandle(HANDLE Handle = INVALID_HANDLE_VALUE) noexcept : FHandle(Handle) {}
    ~THandle() { Close(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    HANDLE Get() const noexcept { return FHandle; }
    bool Valid() const noexcept { return FHandle != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE Handle) noexcept {
        Close();
        FHandle = Handle;
    }
    bool Close() noexcept {
        if (FHandle == INVALID_HANDLE_VALUE)
            return true;
        const bool Ok = ::CloseHandle(FHandle) != 0;
        FHandle = INVALID_HANDLE_VALUE;
        return Ok;
    }

private:
    HANDLE FHandle;
};

bool IsSharingError(DWORD Error) noexcept {
    return Error == ERROR_SHARING_VIOLATION || Error == ERROR_LOCK_VIOLATION;
}

// Calls Call (which returns whether it worked) again while it fails with a
// sharing violation, a few seconds at most.
template <class TCall> bool RetryOnSharing(TCall Call) {
    for (int Attempt = 0;; ++Attempt) {
        if (Call())
            return true;
        const DWORD Error = ::GetLastError();
        if (!IsSharingError(Error) || Attempt >= SharingRetries) {
            ::SetLastError(Error);
            return false;
        }
        std::this_thread::sleep_for(SharingPause);
    }
}

HANDLE OpenWithRetry(const std::wstring& Name, DWORD Access, DWORD Share, DWORD Disposition,
                     DWORD Flags = FILE_ATTRIBUTE_NORMAL) {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    RetryOnSharing([&] {
        Handle = ::CreateFileW(Name.c_str(), Access, Share, nullptr, Disposition, Flags, nullptr);
        return Handle != INVALID_HANDLE_VALUE;
    });
    return Handle;
}

bool StartsWith(const std::wstring& Text, const wchar_t* Prefix) {
    return Text.compare(0, std::wcslen(Prefix), Prefix) == 0;
}

// The absolute form of Name, with "\\?\" when it is too long for the plain
// form. Names that already carry a device prefix are kept as they are.
bool AbsoluteName(const std::wstring& Name, std::wstring& Absolute) {
    if (StartsWith(Name, L"\\\\?\\") || StartsWith(Name, L"\\\\.\\")) {
        Absolute = Name;
        return true;
    }
    DWORD Length = ::GetFullPathNameW(Name.c_str(), 0, nullptr, nullptr);
    if (Length == 0)
        return false;
    std::wstring Full(Length, L'\0');
    Length = ::GetFullPathNameW(Name.c_str(), Length, Full.data(), nullptr);
    if (Length == 0 || Length >= Full.size())
        return false;
    Full.resize(Length);
    if (Full.size() < MAX_PATH - 12 || StartsWith(Full, L"\\\\.\\")) {
        Absolute = Full;
    } else if (StartsWith(Full, L"\\\\")) {
        Absolute = L"\\\\?\\UNC\\" + Full.substr(2);
    } else {
        Absolute = L"\\\\?\\" + Full;
    }
    return true;
}

// Follows a link (symbolic link or junction on the way) to the file it names,
// so that the real file is replaced and the link stays. A name that cannot be
// opened keeps its own form: it is the name to create, or the failure shows
// at the next step.
std::wstring FinalName(const std::wstring& Name) {
    THandle Handle(::CreateFileW(Name.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!Handle.Valid())
        return Name;
    std::wstring Final(MAX_PATH, L'\0');
    DWORD Length = ::GetFinalPathNameByHandleW(Handle.Get(), Final.data(),
                                               static_cast<DWORD>(Final.size()), 0);
    if (Length >= Final.size()) {
        Final.resize(Length + 1);
        Length = ::GetFinalPathNameByHandleW(Handle.Get(), Final.data(),
                                             static_cast<DWORD>(Final.size()), 0);
    }
    if (Length == 0 || Length >= Final.size())
        return Name;
    Final.resize(Length);
    // Short final names go back to the plain form; the "\\?\" form is only
    // needed for long ones.
    if (Final.size() < MAX_PATH - 12 + 4 && StartsWith(Final, L"\\\\?\\") &&
        !StartsWith(Final, L"\\\\?\\UNC\\"))
        Final = Final.substr(4);
    return Final;
}

struct TTarget {
    std::wstring Path;
    std::wstring Dir; // with its trailing separator
    std::wstring Base;
    bool Exists = false;
    DWORD Attributes = 0;
    BY_HANDLE_FILE_INFORMATION Info{};
};

bool SplitPath(const std::wstring& Path, std::wstring& Dir, std::wstring& Base) {
    const std::size_t Slash = Path.find_last_of(L"\\/");
    if (Slash == std::wstring::npos)
        return false;
    Dir = Path.substr(0, Slash + 1);
    Base = Path.substr(Slash + 1);
    return true;
}

// Fails with Error as the system's last error, so that the cause is told.
TStatus Refuse(TStatus Status, DWORD Error) noexcept {
    ::SetLastError(Error);
    return Status;
}

TStatus ExamineTarget(const std::string& Name, TTarget& Target, bool Follow = true) {
    std::wstring Wide, Absolute;
    if (Name.empty() || !WidePath::Widen(Name, Wide))
        return Refuse(TStatus::CannotCreate, ERROR_FILE_NOT_FOUND);
    if (!AbsoluteName(Wide, Absolute))
        return TStatus::CannotCreate;
    Target.Path = Follow ? FinalName(Absolute) : Absolute;
    if (!SplitPath(Target.Path, Target.Dir, Target.Base) || Target.Base.empty() ||
        Target.Base == L"." || Target.Base == L"..")
        return Refuse(TStatus::CannotCreate, ERROR_DIRECTORY);
    const DWORD Attributes = ::GetFileAttributesW(Target.Path.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD Error = ::GetLastError();
        if (Error == ERROR_FILE_NOT_FOUND)
            return TStatus::Ok;
        // A device (NUL, CON) has no attributes to give, yet opens.
        THandle Device(::CreateFileW(Target.Path.c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
        if (Device.Valid() && ::GetFileType(Device.Get()) != FILE_TYPE_DISK)
            return Refuse(TStatus::CannotCreate, ERROR_BAD_FILE_TYPE);
        return Refuse(TStatus::CannotCreate, Error);
    }
    Target.Exists = true;
    Target.Attributes = Attributes;
    if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Refuse(TStatus::CannotCreate, ERROR_DIRECTORY);
    // The system refuses to open a read-only file for writing with this cause.
    if ((Attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return Refuse(TStatus::CannotCreate, ERROR_ACCESS_DENIED);
    // Opening for writing and deleting, as the replacement will, tells both
    // whether the file may be written (its ACL) and whether another program
    // holds it; a device (CON, NUL) is no file on disk.
    THandle Handle(OpenWithRetry(Target.Path, FILE_WRITE_DATA | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING));
    if (!Handle.Valid())
        return TStatus::CannotCreate;
    if (::GetFileType(Handle.Get()) != FILE_TYPE_DISK)
        return Refuse(TStatus::CannotCreate, ERROR_BAD_FILE_TYPE);
    if (!::GetFileInformationByHandle(Handle.Get(), &Target.Info))
        return TStatus::CannotCreate;
    return TStatus::Ok;
}

std::wstring Prefix(const TTarget& Target) {
    // The prefix of the final component, cut as TemporaryPrefix cuts it.
    return L"." + Target.Base.substr(0, 100) + L".~mired-";
}

std::wstring TemporaryName(const TTarget& Target) {
    const std::string Tail = std::to_string(::GetCurrentProcessId()) + "-" + RandomPart();
    return Target.Dir + Prefix(Target) + std::wstring(Tail.begin(), Tail.end());
}

bool ProcessIsGone(DWORD Pid) {
    const HANDLE Process = ::OpenProcess(SYNCHRONIZE, FALSE, Pid);
    if (Process == nullptr) {
        // Refused means it exists; only "no such process" says it is gone.
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool Ended = ::WaitForSingleObject(Process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(Process);
    return Ended;
}

void RemoveStaleTemporaries(const TTarget& Target) {
    const std::wstring Start = Prefix(Target);
    WIN32_FIND_DATAW Found{};
    HANDLE Search = ::FindFirstFileW((Target.Dir + Start + L"*").c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE)
        return;
    const DWORD Self = ::GetCurrentProcessId();
    do {
        if ((Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const std::wstring Name = Found.cFileName;
        if (Name.compare(0, Start.size(), Start) != 0)
            continue;
        std::size_t At = Start.size();
        std::uint64_t Pid = 0;
        while (At < Name.size() && Name[At] >= L'0' && Name[At] <= L'9' && Pid <= 0xFFFFFFFFu)
            Pid = Pid * 10 + static_cast<std::uint64_t>(Name[At++] - L'0');
        if (At == Start.size() || At >= Name.size() || Name[At] != L'-' || Pid == 0 ||
            Pid > 0xFFFFFFFFu || static_cast<DWORD>(Pid) == Self)
            continue;
        if (ProcessIsGone(static_cast<DWORD>(Pid)))
            ::DeleteFileW((Target.Dir + Name).c_str());
    } while (::FindNextFileW(Search, &Found));
    ::FindClose(Search);
}

bool WriteAll(HANDLE File, const std::uint8_t* Data, std::size_t Size) noexcept {
    while (Size > 0) {
        const DWORD Want = static_cast<DWORD>(std::min<std::size_t>(Size, 1u << 30));
        DWORD Written = 0;
        if (!::WriteFile(File, Data, Want, &Written, nullptr) || Written == 0)
            return false;
        Data += Written;
        Size -= Written;
    }
    return true;
}

// Reads File on from its file pointer.
TReadSome ReaderOf(HANDLE File) {
    return [File](std::uint8_t* Data, std::size_t Want, std::size_t& Got) {
        DWORD Read = 0;
        if (!::ReadFile(File, Data, static_cast<DWORD>(std::min<std::size_t>(Want, 1u << 30)),
                        &Read, nullptr))
            return false;
        Got = Read;
        return true;
    };
}

enum class TCreate { Ok, Refused, Failed };

TCreate CreateTemporary(const TTarget& Target, THandle& File, std::wstring& Name) {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        Name = TemporaryName(Target);
        File.Reset(::CreateFileW(Name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (File.Valid())
            return TCreate::Ok;
        const DWORD Error = ::GetLastError();
        if (Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS)
            continue;
        return Error == ERROR_ACCESS_DENIED || Error == ERROR_WRITE_PROTECT ? TCreate::Refused
                                                                            : TCreate::Failed;
    }
    return TCreate::Failed;
}

// Puts the closed temporary in the target's place.
bool MoveIntoPlace(const TTarget& Target, const std::wstring& Temporary) {
    if (!Target.Exists) {
        return RetryOnSharing([&] {
            return ::MoveFileExW(Temporary.c_str(), Target.Path.c_str(), MOVEFILE_WRITE_THROUGH) !=
                   0;
        });
    }
    bool Replaced = RetryOnSharing([&] {
        if (::ReplaceFileW(Target.Path.c_str(), Temporary.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return true;
        // ReplaceFileW says ERROR_UNABLE_TO_REMOVE_REPLACED for a held file.
        if (::GetLastError() == ERROR_UNABLE_TO_REMOVE_REPLACED)
            ::SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    });
    if (Replaced)
        return true;
    const DWORD Error = ::GetLastError();
    // A held file stays held for a move too; anything else may be a file
    // system without ReplaceFileW's support.
    if (IsSharingError(Error) || Error == ERROR_ACCESS_DENIED)
        return false;
    return ::MoveFileExW(Temporary.c_str(), Target.Path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// One attempt at the temporary-and-move road. With Staged, the road stops
// before the move: the whole file is left under the temporary name that
// Staged receives.
template <class TFill>
TStatus ReplaceThroughTemporary(const TTarget& Target, const TFill& Fill, bool& Refused,
                                std::wstring* Staged = nullptr) {
    Refused = false;
    RemoveStaleTemporaries(Target);
    THandle File;
    std::wstring Temporary;
    switch (CreateTemporary(Target, File, Temporary)) {
    case TCreate::Ok:
        break;
    case TCreate::Refused:
        Refused = true;
        return TStatus::CannotCreate;
    case TCreate::Failed:
        return TStatus::CannotCreate;
    }
    // The cleanup keeps the error that tells why.
    const auto Discard = [&] {
        const DWORD Error = ::GetLastError();
        File.Close();
        ::DeleteFileW(Temporary.c_str());
        ::SetLastError(Error);
    };
    const TStatus Status = Fill(File.Get());
    if (Status != TStatus::Ok) {
        Discard();
        return Status;
    }
    if (!::FlushFileBuffers(File.Get()) || !File.Close()) {
        Discard();
        return TStatus::WriteError;
    }
    // The attributes the user gave the file (hidden, archive, not indexed)
    // go with the new content: ReplaceFileW carries them over on Windows,
    // but Wine's does not, and the move of the fallback never does.
    constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (Target.Exists && (Target.Attributes & Kept) != 0 &&
        !::SetFileAttributesW(Temporary.c_str(), Target.Attributes & Kept)) {
        Discard();
        return TStatus::CannotCreate;
    }
    if (Staged != nullptr) {
        *Staged = Temporary;
        return TStatus::Ok;
    }
    if (!MoveIntoPlace(Target, Temporary)) {
        const DWORD Error = ::GetLastError();
        Discard();
        // Still held after the wait: the old file is whole, nothing was written.
        return IsSharingError(Error) ? TStatus::CannotCreate : TStatus::WriteError;
    }
    return TStatus::Ok;
}

TStatus WriteInPlace(const TTarget& Target, const std::uint8_t* Data, std::size_t Size) {
    THandle File(
        OpenWithRetry(Target.Path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
    if (!File.Valid())
        return TStatus::CannotCreate;
    if (::GetFileType(File.Get()) != FILE_TYPE_DISK)
        return Refuse(TStatus::CannotCreate, ERROR_BAD_FILE_TYPE);
    if (!WriteAll(File.Get(), Data, Size) || !::SetEndOfFile(File.Get()) ||
        !::FlushFileBuffers(File.Get()))
        return TStatus::WriteError;
    LARGE_INTEGER Length{};
    if (!::GetFileSizeEx(File.Get(), &Length))
        return TStatus::WriteError;
    if (static_cast<std::uint64_t>(Length.QuadPart) != Size)
        return Refuse(TStatus::WriteError, ERROR_WRITE_FAULT);
    LARGE_INTEGER Start{};
    if (!::SetFilePointerEx(File.Get(), Start, nullptr, FILE_BEGIN))
        return TStatus::WriteError;
    bool ReadFailed = false;
    if (!HoldsBytes(Data, Size, ReaderOf(File.Get()), ReadFailed))
        return ReadFailed ? TStatus::WriteError : Refuse(TStatus::WriteError, ERROR_WRITE_FAULT);
    return File.Close() ? TStatus::Ok : TStatus::WriteError;
}

} // namespace

TLoadStatus LoadHead(const std::string& Name, std::size_t MaxSize, std::size_t WholeUpTo,
                     std::size_t Head,
                     const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                     std::size_t& Size, std::uint64_t& Length) {
    Size = 0;
    Length = 0;
    std::wstring Wide, Absolute;
    if (Name.empty() || !WidePath::Widen(Name, Wide) || !AbsoluteName(Wide, Absolute))
        return LoadFailed(TLoadStatus::CannotOpen, ENOENT);
    // Others may go on reading and writing it; a directory does not open
    // without FILE_FLAG_BACKUP_SEMANTICS, and a device is no file on disk.
    THandle File(
        OpenWithRetry(Absolute, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!File.Valid()) {
        // A directory refuses the open as access denied: say what it is.
        const int Cause = ErrnoOf(::GetLastError());
        const DWORD Attributes = ::GetFileAttributesW(Absolute.c_str());
        const bool Folder =
            Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return LoadFailed(TLoadStatus::CannotOpen, Folder ? EISDIR : Cause);
    }
    if (::GetFileType(File.Get()) != FILE_TYPE_DISK)
        return LoadFailed(TLoadStatus::CannotOpen, ErrNotRegular);
    LARGE_INTEGER Reported{};
    if (!::GetFileSizeEx(File.Get(), &Reported))
        return LoadFailed(TLoadStatus::ReadError, ErrnoOf(::GetLastError()));
    // A file on disk holds at least the length it reported: one that ends
    // sooner was cut while it was read (others may write it meanwhile), and
    // is no whole file, as on POSIX.
    Length = static_cast<std::uint64_t>(Reported.QuadPart);
    return ReadWhole(
        Reported.QuadPart, true, MaxSize, Grow, Size, ReaderOf(File.Get()),
        [] { return ErrnoOf(::GetLastError()); }, Length > WholeUpTo ? Head : SIZE_MAX);
}

TLoadStatus LoadHeldHead(std::intptr_t Held, std::size_t MaxSize, std::size_t WholeUpTo,
                         std::size_t Head,
                         const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                         std::size_t& Size, std::uint64_t& Length) {
    Size = 0;
    Length = 0;
    const HANDLE File = reinterpret_cast<HANDLE>(Held);
    if (Held == NoHandle || ::GetFileType(File) != FILE_TYPE_DISK)
        return LoadFailed(TLoadStatus::CannotOpen, Held == NoHandle ? EBADF : ErrNotRegular);
    LARGE_INTEGER Reported{};
    if (!::GetFileSizeEx(File, &Reported))
        return LoadFailed(TLoadStatus::ReadError, ErrnoOf(::GetLastError()));
    // From the start, wherever an earlier read of the handle left it.
    LARGE_INTEGER Start{};
    if (!::SetFilePointerEx(File, Start, nullptr, FILE_BEGIN))
        return LoadFailed(TLoadStatus::ReadError, ErrnoOf(::GetLastError()));
    Length = static_cast<std::uint64_t>(Reported.QuadPart);
    return ReadWhole(
        Reported.QuadPart, true, MaxSize, Grow, Size, ReaderOf(File),
        [] { return ErrnoOf(::GetLastError()); }, Length > WholeUpTo ? Head : SIZE_MAX);
}

bool StillNames(std::intptr_t Held, const std::string& Name) {
    std::wstring Wide, Absolute;
    if (Held == NoHandle || Name.empty() || !WidePath::Widen(Name, Wide) ||
        !AbsoluteName(Wide, Absolute))
        return false;
    BY_HANDLE_FILE_INFORMATION HeldInfo{}, NamedInfo{};
    THandle Named(::CreateFileW(Absolute.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return Named.Valid() &&
           ::GetFileInformationByHandle(reinterpret_cast<HANDLE>(Held), &HeldInfo) &&
           ::GetFileInformationByHandle(Named.Get(), &NamedInfo) &&
           HeldInfo.dwVolumeSerialNumber == NamedInfo.dwVolumeSerialNumber &&
           HeldInfo.nFileIndexHigh == NamedInfo.nFileIndexHigh &&
           HeldInfo.nFileIndexLow == NamedInfo.nFileIndexLow;
}

TLoadStatus LoadWhole(const std::string& Name, std::size_t MaxSize,
                      const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                      std::size_t& Size) {
    std::uint64_t Length = 0;
    return LoadHead(Name, MaxSize, SIZE_MAX, SIZE_MAX, Grow, Size, Length);
}

bool KindOf(const std::string& Name, bool FollowLink, TKind& Kind, std::string& ErrMsg) {
    Kind = TKind::Missing;
    std::wstring Wide;
    if (!WidePath::Widen(Name, Wide)) {
        ErrMsg = "cannot look at " + Name + ": the name is no UTF-8";
        return false;
    }
    std::error_code Error;
    const std::filesystem::path Path(Wide);
    const std::filesystem::file_status Status = FollowLink
                                                    ? std::filesystem::status(Path, Error)
                                                    : std::filesystem::symlink_status(Path, Error);
    switch (Status.type()) {
    case std::filesystem::file_type::not_found:
        return true;
    case std::filesystem::file_type::regular:
        Kind = TKind::Regular;
        return true;
    case std::filesystem::file_type::directory:
        Kind = TKind::Folder;
        return true;
    case std::filesystem::file_type::symlink:
        Kind = TKind::Link;
        return true;
    case std::filesystem::file_type::none:
        ErrMsg = "cannot look at " + Name + ": " + Error.message();
        return false;
    default:
        Kind = TKind::Other;
        return true;
    }
}

void RemoveName(const std::string& Name) noexcept {
    try {
        std::wstring Wide, Absolute;
        if (WidePath::Widen(Name, Wide) && AbsoluteName(Wide, Absolute))
            ::DeleteFileW(Absolute.c_str());
    } catch (...) {
        // No memory for the name: nothing was deleted, which is not reported.
    }
}

void SetUseUnnamedTemporaries(bool) noexcept {}

namespace {

TStatus ReplaceBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size) {
    TTarget Place;
    if (const TStatus Status = ExamineTarget(Target, Place); Status != TStatus::Ok)
        return Status;
    const auto Fill = [Data, Size](HANDLE File) {
        return WriteAll(File, Data, Size) ? TStatus::Ok : TStatus::WriteError;
    };
    bool Refused = false;
    const TStatus Status = ReplaceThroughTemporary(Place, Fill, Refused);
    if (!Refused || !Place.Exists)
        return Status;
    return WriteInPlace(Place, Data, Size);
}

// Opens the regular file Source to copy it, shared for reading only: a copy
// of a file that is being written would be neither the old file nor the new one.
TStatus OpenSource(const std::string& Source, THandle& In, BY_HANDLE_FILE_INFORMATION& Info) {
    std::wstring Wide, Absolute;
    if (Source.empty() || !WidePath::Widen(Source, Wide))
        return Refuse(TStatus::SourceError, ERROR_FILE_NOT_FOUND);
    if (!AbsoluteName(Wide, Absolute))
        return TStatus::SourceError;
    In.Reset(OpenWithRetry(Absolute, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    if (!In.Valid())
        return TStatus::SourceError;
    if (::GetFileType(In.Get()) != FILE_TYPE_DISK)
        return Refuse(TStatus::SourceError, ERROR_BAD_FILE_TYPE);
    if (!::GetFileInformationByHandle(In.Get(), &Info))
        return TStatus::SourceError;
    return TStatus::Ok;
}

// Whether Target names the file Info describes (the same name, a link,
// another path to it). Asked before the target is examined, which a reading
// handle of the source would block.
bool IsSameFile(const std::string& Target, const BY_HANDLE_FILE_INFORMATION& Info) {
    std::wstring TargetWide, TargetAbsolute;
    if (!WidePath::Widen(Target, TargetWide) || !AbsoluteName(TargetWide, TargetAbsolute))
        return false;
    THandle Other(::CreateFileW(TargetAbsolute.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION OtherInfo{};
    return Other.Valid() && ::GetFileInformationByHandle(Other.Get(), &OtherInfo) &&
           OtherInfo.dwVolumeSerialNumber == Info.dwVolumeSerialNumber &&
           OtherInfo.nFileIndexHigh == Info.nFileIndexHigh &&
           OtherInfo.nFileIndexLow == Info.nFileIndexLow;
}

// The first steps of a copy, whole or staged: opens Source into In and
// examines Target's place, which must not be Source's own file; Fill then
// writes In's bytes.
TStatus OpenCopy(const std::string& Source, const std::string& Target, bool FollowTarget,
                 THandle& In, TTarget& Place, std::function<TStatus(HANDLE)>& Fill) {
    BY_HANDLE_FILE_INFORMATION SourceInfo{};
    if (const TStatus Status = OpenSource(Source, In, SourceInfo); Status != TStatus::Ok)
        return Status;
    // Copying a file onto itself would at best change nothing and could at
    // worst empty it.
    if (IsSameFile(Target, SourceInfo))
        return TStatus::SameFile;
    if (const TStatus Status = ExamineTarget(Target, Place, FollowTarget); Status != TStatus::Ok)
        return Status;
    Fill = [&In](HANDLE File) {
        return CopyBlocks(ReaderOf(In.Get()), [File](const std::uint8_t* Data, std::size_t Size) {
            return WriteAll(File, Data, Size);
        });
    };
    return TStatus::Ok;
}

TStatus Copy(const std::string& Source, const std::string& Target, TTargetLink Link) {
    THandle In;
    TTarget Place;
    std::function<TStatus(HANDLE)> Fill;
    // A name we derived (the backup's) is replaced itself, link or not: a
    // planted link must not carry the copy onto another file.
    if (const TStatus Status =
            OpenCopy(Source, Target, Link == TTargetLink::Follow, In, Place, Fill);
        Status != TStatus::Ok)
        return Status;
    bool Refused = false;
    return ReplaceThroughTemporary(Place, Fill, Refused);
}

} // namespace

TStatus ReplaceWithBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size) {
    ::SetLastError(ERROR_SUCCESS);
    return Report(ReplaceBytes(Target, Data, Size));
}

// The examination of the target opens it for writing and deleting, which
// tells what a handle held for reading cannot (its ACL, another program
// holding it): the held handle changes nothing here.
TStatus ReplaceWithBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size,
                         std::intptr_t) {
    return ReplaceWithBytes(Target, Data, Size);
}

struct TStagedCopy::TState {
    std::wstring Path;      // Target, absolute
    std::wstring Temporary; // the staged file; empty once gone
};

namespace {

TStatus StageCopy(const std::string& Source, const std::string& Target,
                  TStagedCopy::TState& State) {
    THandle In;
    TTarget Place;
    std::function<TStatus(HANDLE)> Fill;
    if (const TStatus Status = OpenCopy(Source, Target, false, In, Place, Fill);
        Status != TStatus::Ok)
        return Status;
    bool Refused = false;
    const TStatus Status = ReplaceThroughTemporary(Place, Fill, Refused, &State.Temporary);
    State.Path = Place.Path;
    return Status;
}

} // namespace

TStagedCopy::TStagedCopy() = default;

TStagedCopy::~TStagedCopy() {
    Discard();
}

bool TStagedCopy::Staged() const noexcept {
    return FState && !FState->Temporary.empty();
}

// The copy opens Source shared for reading only, so that it is no file
// half written by another program: the lock's handle shares writing, and is
// not taken for it.
TStatus TStagedCopy::Stage(const std::string& Source, const std::string& Target, std::intptr_t) {
    return Stage(Source, Target);
}

TStatus TStagedCopy::Stage(const std::string& Source, const std::string& Target) {
    Discard();
    ::SetLastError(ERROR_SUCCESS);
    TStatus Status = TStatus::CannotCreate;
    try {
        FState = std::make_unique<TState>();
        Status = StageCopy(Source, Target, *FState);
    } catch (const std::bad_alloc&) {
        Discard();
        throw;
    }
    if (Status == TStatus::SameFile) {
        Discard();
        SetLastErrorCode(ErrSameFile);
        return Status;
    }
    Report(Status);
    if (Status != TStatus::Ok)
        Discard();
    return Status;
}

TStatus TStagedCopy::Commit() {
    ::SetLastError(ERROR_SUCCESS);
    if (!Staged())
        return Report(Refuse(TStatus::CannotCreate, ERROR_FILE_NOT_FOUND));
    TTarget Place;
    Place.Path = FState->Path;
    Place.Exists = ::GetFileAttributesW(Place.Path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!MoveIntoPlace(Place, FState->Temporary)) {
        const TStatus Status = Report(TStatus::WriteError);
        Discard();
        return Status;
    }
    FState.reset();
    return Report(TStatus::Ok);
}

void TStagedCopy::Discard() noexcept {
    if (!FState)
        return;
    const DWORD Error = ::GetLastError();
    if (!FState->Temporary.empty())
        ::DeleteFileW(FState->Temporary.c_str());
    FState.reset();
    ::SetLastError(Error);
}

TStatus CopyOver(const std::string& Source, const std::string& Target, TTargetLink Link) {
    ::SetLastError(ERROR_SUCCESS);
    const TStatus Status = Copy(Source, Target, Link);
    if (Status == TStatus::SameFile) {
        SetLastErrorCode(ErrSameFile);
        return Status;
    }
    return Report(Status);
}

} // namespace SafeFile
