#include "components/file_stamp.h"

#include <windows.h>

#include "components/file_stamp_common.h"
#include "components/utf16.h"

// The stamp on Windows: size, last write time and digest through one handle,
// the name widened from UTF-8 as everywhere in the file layer.

namespace {

// FILETIME counts 100 ns from 1601; the stamp counts ns from 1970.
constexpr std::int64_t EpochIn100Ns = 116444736000000000ll;

// The file Path names, opened for Access alike for both stamps, so that a
// link leads to the same file and the same time; INVALID_HANDLE_VALUE when
// it cannot be opened (or the wide name not made).
HANDLE OpenToStamp(const std::string& Path, DWORD Access) noexcept {
    std::wstring Name;
    try {
        if (Path.empty() || !Widen(Path, Name))
            return INVALID_HANDLE_VALUE;
    } catch (...) {
        // No memory for the wide name: no file that can be stamped.
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(Name.c_str(), Access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The last write time in ns from 1970.
std::int64_t WrittenNs(const BY_HANDLE_FILE_INFORMATION& Info) noexcept {
    const std::int64_t Written = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(Info.ftLastWriteTime.dwHighDateTime) << 32) |
        Info.ftLastWriteTime.dwLowDateTime);
    return (Written - EpochIn100Ns) * 100;
}

} // namespace

TFileStamp TFileStamp::Of(const std::string& Path) noexcept {
    const HANDLE File = OpenToStamp(Path, GENERIC_READ);
    if (File == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION Info{};
    if (::GetFileType(File) != FILE_TYPE_DISK || !::GetFileInformationByHandle(File, &Info)) {
        ::CloseHandle(File);
        return {};
    }
    const TFileStamp Stamp = FileStampCommon::StampOf(
        WrittenNs(Info), [File](std::uint8_t* Block, std::size_t Capacity) {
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
    // A handle for the attributes only.
    const HANDLE File = OpenToStamp(Path, FILE_READ_ATTRIBUTES);
    if (File == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION Info{};
    const bool Known = ::GetFileType(File) == FILE_TYPE_DISK &&
                       ::GetFileInformationByHandle(File, &Info) &&
                       (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(File);
    if (!Known)
        return {};
    return FileStampCommon::StampOfBytes(WrittenNs(Info), Data, Size);
}
