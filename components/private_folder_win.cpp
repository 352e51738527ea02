#include "components/private_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "components/known_folder.h"
#include "components/library_entry_win.h"
#include "components/private_folder_common.h"
#include "components/utf16.h"
#include "components/wide_path.h"

// On Windows the folders lie in the user's own profile (local application
// data), which other users cannot enter: the owner and mode checks of POSIX
// have no counterpart to make there. What is refused is a reparse point (a
// link or junction) where a folder or file is expected, and a file of the
// wrong kind; new files are made with CREATE_NEW and renamed over their
// name, which replaces a link there rather than writing through it. The
// folder's handle is held open (with every sharing) while it is in use.
//
// A portable copy's data folder ("data" beside the program) is no part of
// the profile: the program may lie in a folder that other users may write
// (one made at the root of C:, whose permissions let every signed-in user
// change what is made below it), or on a stick whose file system keeps no
// permissions at all. There the checks of POSIX are made on the
// permissions: the program's folder may be written by no other user, and
// the data folder and every folder below it neither read nor written
// (allowed entries for anyone but the user, SYSTEM and Administrators),
// and owned by one of them; a data folder Mired makes is given just those
// three (protected: nothing inherited from the program's folder). A
// reparse point at the data folder is refused, as at every step.

namespace {

// Shared by all folders of the process; with the process id it gives each temporary a name of its
// own, also when several threads write at once.
std::atomic<unsigned> TemporaryNumber{0};

// Open, OpenFolder and ReadFile compare the result with ENOENT to tell a missing name from other
// failures, so both not-found codes must map to it. A code not listed becomes EIO.
int ErrnoOf(DWORD Error) {
    switch (Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    default:
        return EIO;
    }
}

// Made from the Win32 code itself, so the text stays exact where ErrnoOf folds several codes into
// one.
std::string Reason(DWORD Error) {
    return std::system_category().message(static_cast<int>(Error));
}

std::wstring Wide(const std::string& Path) {
    std::wstring Text;
    WidePath::Widen(Path, Text);
    return Text;
}

HANDLE OpenFolderHandle(const std::wstring& Path) {
    return ::CreateFileW(Path.c_str(), FILE_LIST_DIRECTORY | READ_CONTROL,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
}

// Each call of advapi32 the checks make, named once for the table and its loading.
#define MIRED_SECURITY_CALLS(X)                                                                    \
    X(OpenProcessToken)                                                                            \
    X(GetTokenInformation)                                                                         \
    X(EqualSid)                                                                                    \
    X(GetLengthSid)                                                                                \
    X(CreateWellKnownSid)                                                                          \
    X(LookupAccountSidW)                                                                           \
    X(ConvertSidToStringSidW)                                                                      \
    X(GetSecurityInfo)                                                                             \
    X(GetAce)                                                                                      \
    X(ConvertStringSecurityDescriptorToSecurityDescriptorW)

/// The calls of advapi32, loaded at the first need: only a portable copy
/// takes the path, and mired-cli.exe imports no more than kernel32 and the
/// C runtime, so that it starts as quickly as a bare program.
struct TSecurityCalls {
#define MIRED_SECURITY_CALL(Name) decltype(&::Name) Name = nullptr;
    MIRED_SECURITY_CALLS(MIRED_SECURITY_CALL)
#undef MIRED_SECURITY_CALL
    bool Loaded = false;
};

const TSecurityCalls& Sec() {
    static const TSecurityCalls Calls = [] {
        TSecurityCalls Loaded;
        // Kept for the rest of the process.
        const HMODULE Module = ::LoadLibraryW(L"advapi32.dll");
#define MIRED_SECURITY_CALL(Name)                                                                  \
    Loaded.Name = LibraryEntry<decltype(&::Name)>(Module, #Name);                                  \
    Loaded.Loaded = Loaded.Loaded && Loaded.Name != nullptr;
        Loaded.Loaded = Module != nullptr;
        MIRED_SECURITY_CALLS(MIRED_SECURITY_CALL)
#undef MIRED_SECURITY_CALL
        return Loaded;
    }();
    return Calls;
}

std::string Utf8(const std::wstring& Text) {
    std::string Narrowed;
    return Narrow(Text, Narrowed) ? Narrowed : std::string();
}

/// The user this process runs as (its token's user), as bytes of a SID.
std::vector<BYTE> OwnSid() {
    std::vector<BYTE> Sid;
    HANDLE Token = nullptr;
    if (!Sec().Loaded || !Sec().OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &Token))
        return Sid;
    DWORD Size = 0;
    Sec().GetTokenInformation(Token, TokenUser, nullptr, 0, &Size);
    std::vector<BYTE> Buffer(Size);
    if (Size > 0 && Sec().GetTokenInformation(Token, TokenUser, Buffer.data(), Size, &Size)) {
        const PSID User = reinterpret_cast<TOKEN_USER*>(Buffer.data())->User.Sid;
        const auto* Bytes = static_cast<const BYTE*>(User);
        Sid.assign(Bytes, Bytes + Sec().GetLengthSid(User));
    }
    ::CloseHandle(Token);
    return Sid;
}

/// Whether Sid is the user's own, SYSTEM, Administrators or the owner's
/// stand-ins, who may reach the user's own files anyway.
bool IsTrusted(PSID Sid, const std::vector<BYTE>& Own) {
    if (!Own.empty() && Sec().EqualSid(Sid, const_cast<BYTE*>(Own.data())))
        return true;
    for (const WELL_KNOWN_SID_TYPE Type : {WinLocalSystemSid, WinBuiltinAdministratorsSid,
                                           WinCreatorOwnerSid, WinCreatorOwnerRightsSid}) {
        BYTE Known[SECURITY_MAX_SID_SIZE];
        DWORD Size = sizeof Known;
        if (Sec().CreateWellKnownSid(Type, nullptr, Known, &Size) && Sec().EqualSid(Sid, Known))
            return true;
    }
    return false;
}

/// The account's name as the system gives it ("Everyone", "Users"), else
/// its SID.
std::string AccountName(PSID Sid) {
    wchar_t Name[256];
    wchar_t Domain[256];
    DWORD NameSize = 256;
    DWORD DomainSize = 256;
    SID_NAME_USE Use;
    if (Sec().LookupAccountSidW(nullptr, Sid, Name, &NameSize, Domain, &DomainSize, &Use))
        return Utf8(Name);
    LPWSTR Text = nullptr;
    std::string Result = "an unknown account";
    if (Sec().ConvertSidToStringSidW(Sid, &Text)) {
        Result = Utf8(Text);
        ::LocalFree(Text);
    }
    return Result;
}

/// Why users other than the trusted ones may write the folder at Handle
/// (or, with ReadToo, read it), in the words of POSIX's checks; empty when
/// none may.
std::string OthersMay(HANDLE Handle, const std::string& Path, bool ReadToo) {
    wchar_t FileSystem[MAX_PATH + 1] = {};
    DWORD Flags = 0;
    if (::GetVolumeInformationByHandleW(Handle, nullptr, 0, nullptr, nullptr, &Flags, FileSystem,
                                        MAX_PATH + 1) &&
        !(Flags & FILE_PERSISTENT_ACLS))
        return Path + " may be read and written by anyone: its file system (" + Utf8(FileSystem) +
               ") keeps no permissions";
    if (!Sec().Loaded)
        return "cannot read " + Path + ": advapi32.dll cannot be loaded";
    PSID Owner = nullptr;
    PACL Dacl = nullptr;
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    const DWORD Got = Sec().GetSecurityInfo(Handle, SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                            &Owner, nullptr, &Dacl, nullptr, &Descriptor);
    if (Got != ERROR_SUCCESS)
        return "cannot read " + Path + ": " + Reason(Got);
    const std::vector<BYTE> Own = OwnSid();
    std::string Why;
    if (Owner && !IsTrusted(Owner, Own))
        Why = Path + " is owned by another user (" + AccountName(Owner) + ")";
    else if (!Dacl)
        Why = Path + " may be written by other users (no permissions set: everyone)";
    constexpr ACCESS_MASK Writes = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                   FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER |
                                   GENERIC_WRITE | GENERIC_ALL;
    constexpr ACCESS_MASK Reads = FILE_LIST_DIRECTORY | FILE_TRAVERSE | GENERIC_READ;
    for (DWORD i = 0; Why.empty() && Dacl && i < Dacl->AceCount; ++i) {
        void* Entry = nullptr;
        if (!Sec().GetAce(Dacl, i, &Entry))
            continue;
        const auto* Header = static_cast<const ACE_HEADER*>(Entry);
        if (Header->AceType != ACCESS_ALLOWED_ACE_TYPE || (Header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* Allowed = static_cast<ACCESS_ALLOWED_ACE*>(Entry);
        const PSID Sid = &Allowed->SidStart;
        if (IsTrusted(Sid, Own))
            continue;
        if (Allowed->Mask & Writes)
            Why = Path + " may be written by other users (" + AccountName(Sid) + ")";
        else if (ReadToo && (Allowed->Mask & Reads))
            Why = Path + " may be read by other users (" + AccountName(Sid) + ")";
    }
    ::LocalFree(Descriptor);
    return Why;
}

/// Makes the folder Path open to the user, SYSTEM and Administrators only,
/// for itself and all that is made in it.
bool CreatePrivateFolder(const std::wstring& Path) {
    const std::vector<BYTE> Own = OwnSid();
    LPWSTR User = nullptr;
    if (Own.empty() || !Sec().ConvertSidToStringSidW(const_cast<BYTE*>(Own.data()), &User))
        return false;
    const std::wstring Rules =
        L"D:P(A;OICI;FA;;;" + std::wstring(User) + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    ::LocalFree(User);
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    if (!Sec().ConvertStringSecurityDescriptorToSecurityDescriptorW(Rules.c_str(), SDDL_REVISION_1,
                                                                    &Descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES Attributes{sizeof Attributes, Descriptor, FALSE};
    const BOOL Made = ::CreateDirectoryW(Path.c_str(), &Attributes);
    const DWORD Error = ::GetLastError();
    ::LocalFree(Descriptor);
    ::SetLastError(Error);
    return Made != FALSE;
}

} // namespace

TPrivateFolder::~TPrivateFolder() {
    Close();
}

// May be called with nothing open. Setting FHandle back to -1 keeps a later call or the destructor
// from closing the same handle twice.
void TPrivateFolder::Close() noexcept {
    if (FHandle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
    FHandle = -1;
}

std::string TPrivateFolder::PathOf(const std::string& Name) const {
    // A folder path that already ends in a separator gets no second one: "C:\" and "a" give
    // "C:\a", while "D:\x" and "a" give "D:\x\a". With an empty FPath the name stands alone.
    return FPath.empty() || FPath.back() == '\\' || FPath.back() == '/' ? FPath + Name
                                                                        : FPath + "\\" + Name;
}

bool TPrivateFolder::Open(const std::string& Base, const std::vector<std::string>& Steps,
                          bool Create) {
    Close();
    Missing = false;
    FPath = Base;
    const std::string Portable = KnownFolder::PortableFolder();
    FGuarded = !Portable.empty() && Base == Portable;
    if (FGuarded)
        return OpenPortable(Steps, Create);
    if (Create) {
        std::error_code Error;
        std::filesystem::create_directories(std::filesystem::u8path(Base), Error);
        if (Error)
            return Fail("cannot create " + Base + ": " + Error.message(), ENOENT);
    }
    // The base is the user's choice: a link there is followed.
    const HANDLE Handle =
        ::CreateFileW(Wide(Base).c_str(), FILE_LIST_DIRECTORY,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Handle == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        Missing = ErrnoOf(Error) == ENOENT;
        return Fail((Create ? "cannot create " : "cannot open ") + Base + ": " + Reason(Error),
                    ErrnoOf(Error));
    }
    FHandle = reinterpret_cast<std::intptr_t>(Handle);
    return OpenSteps(Steps, Create);
}

bool TPrivateFolder::OpenPortable(const std::vector<std::string>& Steps, bool Create) {
    const std::filesystem::path Data = std::filesystem::u8path(FPath);
    const std::string Program = Data.parent_path().u8string();
    // Whoever may write the program's folder may put a folder of their own
    // in the data folder's place, or take it away and look inside.
    const HANDLE ProgramHandle =
        ::CreateFileW(Wide(Program).c_str(), FILE_LIST_DIRECTORY | READ_CONTROL,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (ProgramHandle == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        return Fail("cannot open " + Program + ": " + Reason(Error), ErrnoOf(Error));
    }
    const std::string Open = OthersMay(ProgramHandle, Program, false);
    ::CloseHandle(ProgramHandle);
    if (!Open.empty())
        return Fail(Open, EACCES);
    const std::wstring Path = Wide(FPath);
    if (Create && !CreatePrivateFolder(Path) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        const DWORD Error = ::GetLastError();
        return Fail("cannot create " + FPath + ": " + Reason(Error), ErrnoOf(Error));
    }
    const DWORD Attributes = ::GetFileAttributesW(Path.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD Error = ::GetLastError();
        Missing = ErrnoOf(Error) == ENOENT;
        return Fail("cannot open " + FPath + ": " + Reason(Error), ErrnoOf(Error));
    }
    if (Attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Fail(FPath + " is a symbolic link", ELOOP);
    if (!(Attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(FPath + " is no folder", ENOTDIR);
    const HANDLE Handle = OpenFolderHandle(Path);
    if (Handle == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        return Fail("cannot open " + FPath + ": " + Reason(Error), ErrnoOf(Error));
    }
    FHandle = reinterpret_cast<std::intptr_t>(Handle);
    if (const std::string Why = OthersMay(Handle, FPath, true); !Why.empty()) {
        Close();
        return Fail(Why, EACCES);
    }
    return OpenSteps(Steps, Create);
}

bool TPrivateFolder::OpenFolder(const std::string& Name, bool Create, TPrivateFolder& Sub) {
    Sub.Close();
    Sub.Missing = false;
    Sub.FGuarded = FGuarded;
    Sub.FPath = PathOf(Name);
    const std::wstring Path = Wide(Sub.FPath);
    // In the portable data folder each step gets its own private
    // permissions, whether or not the file system passes them down.
    if (Create &&
        !(FGuarded ? CreatePrivateFolder(Path) : ::CreateDirectoryW(Path.c_str(), nullptr)) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        const DWORD Error = ::GetLastError();
        return Sub.Fail("cannot create " + Sub.FPath + ": " + Reason(Error), ErrnoOf(Error));
    }
    const DWORD Attributes = ::GetFileAttributesW(Path.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD Error = ::GetLastError();
        Sub.Missing = ErrnoOf(Error) == ENOENT;
        return Sub.Fail("cannot open " + Sub.FPath + ": " + Reason(Error), ErrnoOf(Error));
    }
    if (Attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Sub.Fail(Sub.FPath + " is a symbolic link", ELOOP);
    if (!(Attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Sub.Fail(Create ? "cannot create " + Sub.FPath + ": a file is in its place"
                               : Sub.FPath + " is no folder",
                        ENOTDIR);
    const HANDLE Handle = OpenFolderHandle(Path);
    if (Handle == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        return Sub.Fail("cannot open " + Sub.FPath + ": " + Reason(Error), ErrnoOf(Error));
    }
    Sub.FHandle = reinterpret_cast<std::intptr_t>(Handle);
    if (Sub.FGuarded) {
        if (const std::string Why = OthersMay(Handle, Sub.FPath, true); !Why.empty()) {
            Sub.Close();
            return Sub.Fail(Why, EACCES);
        }
    }
    return true;
}

bool TPrivateFolder::ListFiles(std::vector<std::string>& Names, std::vector<std::string>* Links) {
    Names.clear();
    if (Links)
        Links->clear();
    WIN32_FIND_DATAW Found{};
    const HANDLE Search = ::FindFirstFileW(Wide(PathOf("*")).c_str(), &Found);
    if (Search == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        if (Error == ERROR_FILE_NOT_FOUND)
            return true;
        return Fail("cannot read " + FPath + ": " + Reason(Error), ErrnoOf(Error));
    }
    do {
        if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const bool Link = (Found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (Link && !Links)
            continue;
        std::string Name;
        // A name with no UTF-8 form (an unpaired surrogate) is no version.
        if (Narrow(Found.cFileName, Name))
            (Link ? *Links : Names).push_back(Name);
    } while (::FindNextFileW(Search, &Found));
    // The search ends the same way on an error: a listing cut short is none.
    const DWORD Error = ::GetLastError();
    ::FindClose(Search);
    if (Error != ERROR_NO_MORE_FILES)
        return Fail("cannot read " + FPath + ": " + Reason(Error), ErrnoOf(Error));
    return true;
}

TPrivateFolder::TRead TPrivateFolder::ReadFile(const std::string& Name, std::size_t MaxSize,
                                               std::vector<std::uint8_t>& Bytes) {
    Bytes.clear();
    const std::string Path = PathOf(Name);
    // The link itself is opened, not its target, so that the reparse attribute shows up in the
    // check below.
    const HANDLE File = ::CreateFileW(
        Wide(Path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        if (ErrnoOf(Error) == ENOENT) {
            Fail(Path + " does not exist", ENOENT);
            return TRead::Missing;
        }
        Fail("cannot open " + Path + ": " + Reason(Error), ErrnoOf(Error));
        return TRead::Failed;
    }
    TRead Result = TRead::Ok;
    BY_HANDLE_FILE_INFORMATION Info{};
    // The checks ask the open handle, not the path, so they hold for the very file that is read
    // even if its name passes to another file meanwhile.
    if (!::GetFileInformationByHandle(File, &Info)) {
        Fail("cannot read " + Path + ": " + Reason(::GetLastError()), EIO);
        Result = TRead::Failed;
    } else if (Info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        Fail(Path + " is a symbolic link", ELOOP);
        Result = TRead::NotPrivate;
    } else if ((Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
               ::GetFileType(File) != FILE_TYPE_DISK) {
        Fail(Path + " is no regular file", 0);
        Result = TRead::NotPrivate;
    } else {
        // The length comes in two 32-bit halves: a high part of 1 and a low part of 5 make
        // 4294967301 bytes.
        const std::uint64_t Size =
            (static_cast<std::uint64_t>(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow;
        if (Size > MaxSize) {
            Fail(Path + " is longer than " + std::to_string(MaxSize) + " bytes", EFBIG);
            Result = TRead::TooLarge;
        } else {
            // One byte more than the reported length is asked for, so that growth past the limit
            // shows: with Size and MaxSize both 100 the buffer holds 101 bytes, and if all are
            // filled the result is TooLarge.
            Bytes.resize(static_cast<std::size_t>(Size) + 1);
            std::size_t Got = 0;
            while (Got < Bytes.size()) {
                DWORD Part = 0;
                if (!::ReadFile(File, Bytes.data() + Got, static_cast<DWORD>(Bytes.size() - Got),
                                &Part, nullptr)) {
                    Fail("cannot read " + Path + ": " + Reason(::GetLastError()), EIO);
                    Result = TRead::Failed;
                    break;
                }
                // A successful read of no bytes is the end of the file; one that was shortened
                // meanwhile ends here with Got below Size.
                if (Part == 0)
                    break;
                Got += Part;
            }
            if (Result == TRead::Ok && Got > MaxSize) {
                Fail(Path + " is longer than " + std::to_string(MaxSize) + " bytes", EFBIG);
                Result = TRead::TooLarge;
            }
            // Cuts off the spare byte, or after a failure drops the part already read, so that
            // Bytes is filled only when the result is Ok.
            Bytes.resize(Result == TRead::Ok ? Got : 0);
        }
    }
    ::CloseHandle(File);
    return Result;
}

// Windows makes a new file and removes Old after it.
bool TPrivateFolder::Write(const std::string* Old, const std::string& Name,
                           const std::uint8_t* Data, std::size_t Size, bool Sync) {
    // Process 1234 with the counter at 5 gives the prefix followed by "1234-5"; IsTemporary knows
    // the file by that prefix. It lies in the same folder as Name, so the rename need not cross
    // volumes.
    const std::string Temporary =
        PathOf(std::string(PrivateFolderText::TemporaryPrefix) +
               std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(TemporaryNumber++));
    const std::wstring WideTemporary = Wide(Temporary);
    // The share mode of 0 keeps others from opening the file while it is incomplete. A leftover
    // with the same name makes the call fail instead of being written into.
    const HANDLE File = ::CreateFileW(WideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        return Fail("cannot create a file in " + FPath + ": " + Reason(Error), ErrnoOf(Error));
    }
    DWORD Error = 0;
    for (std::size_t Done = 0; Error == 0 && Done < Size;) {
        // WriteFile takes a 32-bit count, so the data goes in pieces of at most 1 GiB: 2.5 GiB
        // take three calls. With Size 0 the loop is skipped and the file stays empty.
        const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Size - Done, 1u << 30));
        DWORD Put = 0;
        // A call that succeeds but writes nothing counts as an error too, or the loop would never
        // end.
        if (!::WriteFile(File, Data + Done, Chunk, &Put, nullptr) || Put == 0)
            Error = ::GetLastError() ? ::GetLastError() : ERROR_WRITE_FAULT;
        Done += Put;
    }
    // Flushed before the rename, so that Name does not come to stand for bytes still on their way
    // to the disk.
    if (Error == 0 && Sync && !::FlushFileBuffers(File))
        Error = ::GetLastError();
    ::CloseHandle(File);
    // The handle must be closed by now, as its share mode of 0 would make the rename fail.
    if (Error == 0 &&
        !::MoveFileExW(WideTemporary.c_str(), Wide(PathOf(Name)).c_str(),
                       MOVEFILE_REPLACE_EXISTING | (Sync ? MOVEFILE_WRITE_THROUGH : 0)))
        Error = ::GetLastError();
    // An error in an earlier step skips the later ones and ends here. The rename is the last step
    // that can fail, so Name has not been replaced.
    if (Error != 0) {
        ::DeleteFileW(WideTemporary.c_str());
        return Fail("cannot write " + PathOf(Name) + ": " + Reason(Error), ErrnoOf(Error));
    }
    // Old goes only once Name is in place, so a failure above leaves it there. Old must not be the
    // same file as Name, or the one just written would be deleted.
    if (Old)
        ::DeleteFileW(Wide(PathOf(*Old)).c_str());
    return true;
}

bool TPrivateFolder::RewriteFile(const std::string& Name, const std::uint8_t* Data,
                                 std::size_t Size) {
    // The rename in Write means that a reader here finds the old file or the whole new one, not a
    // mixture.
    return WriteFile(Name, Data, Size, false);
}

bool TPrivateFolder::SizeOf(const std::string& Name, std::uint64_t& Size) {
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    // A false result leaves Size and ErrMsg as they were; a folder or a link counts as no file.
    if (!::GetFileAttributesExW(Wide(PathOf(Name)).c_str(), GetFileExInfoStandard, &Data) ||
        (Data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    Size = (static_cast<std::uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
    return true;
}

bool TPrivateFolder::Stamp(std::string&) {
    // A folder's times there are not kept to a change of each name.
    return false;
}

bool TPrivateFolder::FreeBeside(const std::string&, std::uint64_t&) {
    return false;
}

bool TPrivateFolder::Sync() {
    // A folder cannot be flushed there; the renames that must reach the disk
    // ask for it themselves (MOVEFILE_WRITE_THROUGH).
    return true;
}

bool TPrivateFolder::Rename(const std::string& From, const std::string& To) {
    // Without MOVEFILE_WRITE_THROUGH, which Write adds when Sync is set, the call may return
    // before the change is on the disk.
    if (!::MoveFileExW(Wide(PathOf(From)).c_str(), Wide(PathOf(To)).c_str(),
                       MOVEFILE_REPLACE_EXISTING)) {
        const DWORD Error = ::GetLastError();
        return Fail("cannot rename " + PathOf(From) + ": " + Reason(Error), ErrnoOf(Error));
    }
    return true;
}

bool TPrivateFolder::Remove(const std::string& Name) {
    // DeleteFileW removes a link and not its target, and refuses a folder. A name that is not
    // there is a failure as well, with ENOENT in ErrCode.
    if (!::DeleteFileW(Wide(PathOf(Name)).c_str())) {
        const DWORD Error = ::GetLastError();
        return Fail("cannot remove " + PathOf(Name) + ": " + Reason(Error), ErrnoOf(Error));
    }
    return true;
}
