#include "components/private_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <windows.h>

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

namespace {

std::atomic<unsigned> TemporaryNumber{0};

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

std::string Reason(DWORD Error) {
    return std::system_category().message(static_cast<int>(Error));
}

std::wstring Wide(const std::string& Path) {
    std::wstring Text;
    WidePath::Widen(Path, Text);
    return Text;
}

HANDLE OpenFolderHandle(const std::wstring& Path) {
    return ::CreateFileW(
        Path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

} // namespace

TPrivateFolder::~TPrivateFolder() {
    Close();
}

void TPrivateFolder::Close() noexcept {
    if (FHandle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
    FHandle = -1;
}

std::string TPrivateFolder::PathOf(const std::string& Name) const {
    return FPath.empty() || FPath.back() == '\\' || FPath.back() == '/' ? FPath + Name
                                                                        : FPath + "\\" + Name;
}

bool TPrivateFolder::Open(const std::string& Base, const std::vector<std::string>& Steps,
                          bool Create) {
    Close();
    Missing = false;
    FPath = Base;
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

bool TPrivateFolder::OpenFolder(const std::string& Name, bool Create, TPrivateFolder& Sub) {
    Sub.Close();
    Sub.Missing = false;
    Sub.FPath = PathOf(Name);
    const std::wstring Path = Wide(Sub.FPath);
    if (Create && !::CreateDirectoryW(Path.c_str(), nullptr) &&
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
        const std::uint64_t Size =
            (static_cast<std::uint64_t>(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow;
        if (Size > MaxSize) {
            Fail(Path + " is longer than " + std::to_string(MaxSize) + " bytes", EFBIG);
            Result = TRead::TooLarge;
        } else {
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
                if (Part == 0)
                    break;
                Got += Part;
            }
            if (Result == TRead::Ok && Got > MaxSize) {
                Fail(Path + " is longer than " + std::to_string(MaxSize) + " bytes", EFBIG);
                Result = TRead::TooLarge;
            }
            Bytes.resize(Result == TRead::Ok ? Got : 0);
        }
    }
    ::CloseHandle(File);
    return Result;
}

// Windows makes a new file and removes Old after it.
bool TPrivateFolder::Write(const std::string* Old, const std::string& Name,
                           const std::uint8_t* Data, std::size_t Size, bool Sync) {
    const std::string Temporary =
        PathOf(std::string(PrivateFolderText::TemporaryPrefix) +
               std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(TemporaryNumber++));
    const std::wstring WideTemporary = Wide(Temporary);
    const HANDLE File = ::CreateFileW(WideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        return Fail("cannot create a file in " + FPath + ": " + Reason(Error), ErrnoOf(Error));
    }
    DWORD Error = 0;
    for (std::size_t Done = 0; Error == 0 && Done < Size;) {
        const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Size - Done, 1u << 30));
        DWORD Put = 0;
        if (!::WriteFile(File, Data + Done, Chunk, &Put, nullptr) || Put == 0)
            Error = ::GetLastError() ? ::GetLastError() : ERROR_WRITE_FAULT;
        Done += Put;
    }
    if (Error == 0 && Sync && !::FlushFileBuffers(File))
        Error = ::GetLastError();
    ::CloseHandle(File);
    if (Error == 0 &&
        !::MoveFileExW(WideTemporary.c_str(), Wide(PathOf(Name)).c_str(),
                       MOVEFILE_REPLACE_EXISTING | (Sync ? MOVEFILE_WRITE_THROUGH : 0)))
        Error = ::GetLastError();
    if (Error != 0) {
        ::DeleteFileW(WideTemporary.c_str());
        return Fail("cannot write " + PathOf(Name) + ": " + Reason(Error), ErrnoOf(Error));
    }
    if (Old)
        ::DeleteFileW(Wide(PathOf(*Old)).c_str());
    return true;
}

bool TPrivateFolder::RewriteFile(const std::string& Name, const std::uint8_t* Data,
                                 std::size_t Size) {
    return WriteFile(Name, Data, Size, false);
}

bool TPrivateFolder::SizeOf(const std::string& Name, std::uint64_t& Size) {
    WIN32_FILE_ATTRIBUTE_DATA Data{};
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
    if (!::MoveFileExW(Wide(PathOf(From)).c_str(), Wide(PathOf(To)).c_str(),
                       MOVEFILE_REPLACE_EXISTING)) {
        const DWORD Error = ::GetLastError();
        return Fail("cannot rename " + PathOf(From) + ": " + Reason(Error), ErrnoOf(Error));
    }
    return true;
}

bool TPrivateFolder::Remove(const std::string& Name) {
    if (!::DeleteFileW(Wide(PathOf(Name)).c_str())) {
        const DWORD Error = ::GetLastError();
        return Fail("cannot remove " + PathOf(Name) + ": " + Reason(Error), ErrnoOf(Error));
    }
    return true;
}
