#include "components/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/safe_file.h"

namespace {

constexpr std::uint64_t FnvOffset = 14695981039346656037ull;
constexpr std::uint64_t FnvPrime = 1099511628211ull;

std::uint64_t Mix(std::uint64_t Hash, const std::uint8_t* Data, std::size_t Size) noexcept {
    for (std::size_t I = 0; I < Size; ++I) {
        Hash ^= Data[I];
        Hash *= FnvPrime;
    }
    return Hash;
}

} // namespace

std::uint64_t TFileStamp::DigestOf(const std::uint8_t* Data, std::size_t Size) noexcept {
    return Mix(FnvOffset, Data, Size);
}

TFileStamp TFileStamp::Of(const std::string& Path) noexcept {
    TFileStamp Stamp;
    const int Fd =
        SafeFile::RetryOnEintr([&] { return ::open(Path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (Fd < 0)
        return Stamp;
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        ::close(Fd);
        return Stamp;
    }
    // The digest is taken from the same open file as the size and the time,
    // in blocks, so that a file of any length costs no more memory than one.
    std::uint64_t Hash = FnvOffset;
    std::int64_t Total = 0;
    std::uint8_t Block[65536];
    for (;;) {
        const std::size_t Got = SafeFile::ReadAll(Fd, Block, sizeof Block);
        Hash = Mix(Hash, Block, Got);
        Total += static_cast<std::int64_t>(Got);
        if (Got < sizeof Block)
            break;
    }
    ::close(Fd);
    Stamp.Exists = true;
    Stamp.Size = Total;
    Stamp.ModifiedNs = std::int64_t{Info.st_mtim.tv_sec} * 1000000000 + Info.st_mtim.tv_nsec;
    Stamp.Digest = Hash;
    return Stamp;
}

bool TFileStamp::operator==(const TFileStamp& Other) const noexcept {
    return Exists == Other.Exists && Size == Other.Size && ModifiedNs == Other.ModifiedNs &&
           Digest == Other.Digest;
}
