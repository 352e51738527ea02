#include "components/file_stamp.h"

#include <windows.h>

// The stamp on Windows: size, last write time and digest through one handle,
// the name widened from UTF-8 as everywhere in the file layer.

namespace {

constexpr std::uint64_t FnvOffset = 14695981039346656037ull;
constexpr std::uint64_t FnvPrime = 1099511628211ull;
// FILETIME counts 100 ns from 1601; the stamp counts ns from 1970.
constexpr std::int64_t EpochIn100Ns = 116444736000000000ll;

std::uint64_t Mix(std::uint64_t Hash, const std::uint8_t* Data, std::size_t Size) noexcept {
    for (std::size_t I = 0; I < Size; ++I) {
        Hash ^= Data[I];
        Hash *= FnvPrime;
    }
    return Hash;
}

bool Widen(const std::string& Text, std::wstring& Wide) noexcept {
    try {
        const int Length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(),
                                                 static_cast<int>(Text.size()), nullptr, 0);
        if (Length <= 0)
            return false;
        Wide.resize(static_cast<std::size_t>(Length));
        return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(),
                                     static_cast<int>(Text.size()), Wide.data(), Length) == Length;
    } catch (...) {
        return false;
    }
}

} // namespace

std::uint64_t TFileStamp::DigestOf(const std::uint8_t* Data, std::size_t Size) noexcept {
    return Mix(FnvOffset, Data, Size);
}

TFileStamp TFileStamp::Of(const std::string& Path) noexcept {
    TFileStamp Stamp;
    std::wstring Name;
    if (Path.empty() || !Widen(Path, Name))
        return Stamp;
    const HANDLE File = ::CreateFileW(Name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        return Stamp;
    BY_HANDLE_FILE_INFORMATION Info{};
    if (::GetFileType(File) != FILE_TYPE_DISK || !::GetFileInformationByHandle(File, &Info)) {
        ::CloseHandle(File);
        return Stamp;
    }
    std::uint64_t Hash = FnvOffset;
    std::int64_t Total = 0;
    static thread_local std::uint8_t Block[65536];
    for (;;) {
        DWORD Got = 0;
        if (!::ReadFile(File, Block, sizeof Block, &Got, nullptr) || Got == 0)
            break;
        Hash = Mix(Hash, Block, Got);
        Total += Got;
    }
    ::CloseHandle(File);
    const std::int64_t Written = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(Info.ftLastWriteTime.dwHighDateTime) << 32) |
        Info.ftLastWriteTime.dwLowDateTime);
    Stamp.Exists = true;
    Stamp.Size = Total;
    Stamp.ModifiedNs = (Written - EpochIn100Ns) * 100;
    Stamp.Digest = Hash;
    return Stamp;
}

bool TFileStamp::operator==(const TFileStamp& Other) const noexcept {
    return Exists == Other.Exists && Size == Other.Size && ModifiedNs == Other.ModifiedNs &&
           Digest == Other.Digest;
}
