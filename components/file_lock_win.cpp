#include "components/file_lock.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include <windows.h>

#include "components/file_lock_common.h"
#include "components/private_folder.h"
#include "components/wide_path.h"

// The lock on Windows: LockFileEx on the file, as flock(2) on POSIX.
//
// - A Windows byte-range lock is mandatory: a locked byte cannot be read by
//   anyone else, our own loads among them. The lock therefore takes one byte
//   far beyond any end of file, which no read ever reaches; every copy of
//   mired-cli asks for the same byte, so they still take turns.
// - The handle shares reading, writing and deleting, so that the holder's
//   own write (ReplaceFileW over the save) and anybody's reading go on.
// - As on POSIX, a waiter may be granted the lock on the file that a write
//   has just replaced: after every grant the name is opened again and its
//   volume and file index compared with the held file's.
// - A folder cannot be locked so: its lock is the file ".lock" in it.
// - The lock goes with the handle. Windows does not tell who holds a lock.
// - Only the one try at the lock is here; the wait for it, with its deadline
//   and its messages, is file_lock_common.cpp's, the same on POSIX.

namespace {

constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD LockOffsetLow = 0xFFFFFFF0;

HANDLE OpenShared(const std::wstring& Name) {
    return ::CreateFileW(Name.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool SameFile(HANDLE Held, const std::wstring& Name) {
    BY_HANDLE_FILE_INFORMATION HeldInfo{}, NamedInfo{};
    if (!::GetFileInformationByHandle(Held, &HeldInfo))
        return false;
    const HANDLE Named = OpenShared(Name);
    if (Named == INVALID_HANDLE_VALUE)
        return false;
    const bool Got = ::GetFileInformationByHandle(Named, &NamedInfo) != 0;
    ::CloseHandle(Named);
    return Got && HeldInfo.dwVolumeSerialNumber == NamedInfo.dwVolumeSerialNumber &&
           HeldInfo.nFileIndexHigh == NamedInfo.nFileIndexHigh &&
           HeldInfo.nFileIndexLow == NamedInfo.nFileIndexLow;
}

HANDLE HandleOf(std::intptr_t Handle) {
    return reinterpret_cast<HANDLE>(Handle);
}

FileLockSystem::TTry LockOpened(HANDLE File, int& Error) {
    OVERLAPPED At{};
    At.Offset = LockOffsetLow;
    At.OffsetHigh = LockOffsetHigh;
    if (::LockFileEx(File, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &At))
        return FileLockSystem::TTry::Held;
    const DWORD Failure = ::GetLastError();
    ::CloseHandle(File);
    if (Failure == ERROR_LOCK_VIOLATION || Failure == ERROR_IO_PENDING)
        return FileLockSystem::TTry::Busy;
    Error = EIO;
    return FileLockSystem::TTry::Failed;
}

} // namespace

namespace FileLockSystem {

TTry TryFile(const std::string& FileName, std::intptr_t& Handle, int& Error) {
    std::wstring Name;
    if (!WidePath::Widen(FileName, Name) || Name.empty())
        return TTry::NoFile;
    const HANDLE File = OpenShared(Name);
    if (File == INVALID_HANDLE_VALUE) {
        // ReplaceFileW and MoveFileExW leave a moment in which the name is
        // missing or its file open without sharing (under Wine always):
        // another writer's replace, to be waited out like its lock.
        switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_SHARING_VIOLATION:
        case ERROR_ACCESS_DENIED:
            return TTry::Unopened;
        default:
            return TTry::NoFile;
        }
    }
    if (::GetFileType(File) != FILE_TYPE_DISK) {
        ::CloseHandle(File);
        return TTry::NoFile;
    }
    const TTry Try = LockOpened(File, Error);
    if (Try != TTry::Held)
        return Try;
    if (!SameFile(File, Name)) {
        ::CloseHandle(File);
        return TTry::Replaced;
    }
    Handle = reinterpret_cast<std::intptr_t>(File);
    return TTry::Held;
}

TTry TryFolder(const TPrivateFolder& Folder, std::intptr_t& Handle, int& Error) {
    std::wstring Name;
    if (!WidePath::Widen(Folder.PathOf(".lock"), Name)) {
        Error = ENOENT;
        return TTry::Failed;
    }
    const HANDLE File =
        ::CreateFileW(Name.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        Error = ::GetLastError() == ERROR_SHARING_VIOLATION ? EBUSY : EACCES;
        return TTry::Failed;
    }
    const TTry Try = LockOpened(File, Error);
    if (Try == TTry::Held)
        Handle = reinterpret_cast<std::intptr_t>(File);
    return Try;
}

void Unlock(std::intptr_t Handle) noexcept {
    ::CloseHandle(HandleOf(Handle));
}

std::string HolderOfFile(const std::string&) {
    return {};
}

std::string HolderOfFolder(const TPrivateFolder&) {
    return {};
}

} // namespace FileLockSystem
