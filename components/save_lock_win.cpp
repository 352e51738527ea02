#include "components/save_lock.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include <windows.h>

// The lock on Windows: LockFileEx on the save, as flock(2) on POSIX.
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
// - FFd holds the handle's value; the lock goes with the handle.

namespace {

constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD LockOffsetLow = 0xFFFFFFF0;

bool Widen(const std::string& Text, std::wstring& Wide) {
    Wide.clear();
    if (Text.empty())
        return true;
    const int Length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(),
                                             static_cast<int>(Text.size()), nullptr, 0);
    if (Length <= 0)
        return false;
    Wide.resize(static_cast<std::size_t>(Length));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(),
                                 static_cast<int>(Text.size()), Wide.data(), Length) == Length;
}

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

HANDLE HandleOf(int Fd) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(Fd));
}

} // namespace

TSaveLock::~TSaveLock() {
    Release();
}

void TSaveLock::Release() noexcept {
    if (FFd >= 0) {
        ::CloseHandle(HandleOf(FFd));
        FFd = -1;
    }
}

bool TSaveLock::Acquire(const std::string& FileName, int TimeoutMs) {
    Release();
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs < 0 ? 0 : TimeoutMs);
    auto Pause = std::chrono::milliseconds(1);
    std::wstring Name;
    if (!Widen(FileName, Name) || Name.empty())
        return true;
    for (;;) {
        const HANDLE File = OpenShared(Name);
        if (File == INVALID_HANDLE_VALUE)
            return true;
        if (::GetFileType(File) != FILE_TYPE_DISK) {
            ::CloseHandle(File);
            return true;
        }
        OVERLAPPED At{};
        At.Offset = LockOffsetLow;
        At.OffsetHigh = LockOffsetHigh;
        if (::LockFileEx(File, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &At)) {
            if (SameFile(File, Name)) {
                // Handles are small multiples of four: they fit an int.
                FFd = static_cast<int>(reinterpret_cast<std::intptr_t>(File));
                return true;
            }
            // Replaced while we waited: the lock that counts is the new file's.
            ::CloseHandle(File);
            continue;
        }
        const DWORD Error = ::GetLastError();
        ::CloseHandle(File);
        if (Error != ERROR_LOCK_VIOLATION && Error != ERROR_IO_PENDING) {
            ErrCode = EIO;
            ErrMsg = FileName + " cannot be locked";
            return false;
        }
        if (std::chrono::steady_clock::now() >= Deadline) {
            ErrCode = EWOULDBLOCK;
            ErrMsg = FileName + " is locked by another program; gave up after " +
                     std::to_string(TimeoutMs / 1000) +
                     (TimeoutMs % 1000 != 0 ? "." + std::to_string(TimeoutMs % 1000 / 100) : "") +
                     " s";
            return false;
        }
        std::this_thread::sleep_for(Pause);
        if (Pause < std::chrono::milliseconds(20))
            Pause *= 2;
    }
}
