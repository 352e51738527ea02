#include "components/file_stamp.h"

#include <windows.h>

#include "components/file_stamp_common.h"
#include "components/utf16.h"

// The stamp on Windows: size, last write time and digest through one handle,
// the name widened from UTF-8 as everywhere in the file layer.

namespace {

// FILETIME counts 100 ns from 1601; the stamp counts ns from 1970.
constexpr std::int64_t EpochIn100Ns = 116444736000000000ll;

} // namespace

TFileStamp TFileStamp::Of(const std::string& Path) noexcept {
    std::wstring Name;
    try {
        if (Path.empty() || !Widen(Path, Name))
            return {};
    } catch (...) {
        // No memory for the wide name: no file that can be stamped.
        return {};
    }
    const HANDLE File = ::CreateFileW(Name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION Info{};
    if (::GetFileType(File) != FILE_TYPE_DISK || !::GetFileInformationByHandle(File, &Info)) {
        ::CloseHandle(File);
        return {};
    }
    const std::int64_t Written = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(Info.ftLastWriteTime.dwHighDateTime) << 32) |
        Info.ftLastWriteTime.dwLowDateTime);
    const TFileStamp Stamp = FileStampCommon::StampOf(
        (Written - EpochIn100Ns) * 100, [File](std::uint8_t* Block, std::size_t Capacity) {
            DWORD Got = 0;
            if (!::ReadFile(File, Block, static_cast<DWORD>(Capacity), &Got, nullptr))
                return std::size_t{0};
            return static_cast<std::size_t>(Got);
        });
    ::CloseHandle(File);
    return Stamp;
}

TFileStamp TFileStamp::OfBytes(const std::string& Path, const std::uint8_t* Data,
                               std::size_t Size) noexcept {
    std::wstring Name;
    try {
        if (Path.empty() || !Widen(Path, Name))
            return {};
    } catch (...) {
        return {};
    }
    // A handle for the attributes only, opened as Of opens it, so that a
    // link leads to the same file and the same time.
    const HANDLE File = ::CreateFileW(Name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION Info{};
    const bool Known = ::GetFileType(File) == FILE_TYPE_DISK &&
                       ::GetFileInformationByHandle(File, &Info) &&
                       (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(File);
    if (!Known)
        return {};
    const std::int64_t Written = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(Info.ftLastWriteTime.dwHighDateTime) << 32) |
        Info.ftLastWriteTime.dwLowDateTime);
    return FileStampCommon::StampOfBytes((Written - EpochIn100Ns) * 100, Data, Size);
}
