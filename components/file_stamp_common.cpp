/*
 * Carries an FNV-1a hash from block to block, so StampOf's digest equals DigestOf's over the same
 * bytes at once.
 */
#include "components/file_stamp_common.h"

namespace FileStampCommon {

std::uint64_t Mix(std::uint64_t Hash, const std::uint8_t* Data, std::size_t Size) noexcept {
    constexpr std::uint64_t FnvPrime = 1099511628211ull;
    for (std::size_t I = 0; I < Size; ++I) {
        Hash ^= Data[I];
        Hash *= FnvPrime;
    }
    return Hash;
}

} // namespace FileStampCommon

std::uint64_t TFileStamp::DigestOf(const std::uint8_t* Data, std::size_t Size) noexcept {
    return FileStampCommon::Mix(FileStampCommon::FnvOffset, Data, Size);
}

bool TFileStamp::operator==(const TFileStamp& Other) const noexcept {
    // Two failed stamps hold the same defaults, so a file missing both times counts as unchanged.
    return Exists == Other.Exists && Size == Other.Size && ModifiedNs == Other.ModifiedNs &&
           Digest == Other.Digest;
}
