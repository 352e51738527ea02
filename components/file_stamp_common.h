#pragma once

#include <cstddef>
#include <cstdint>

#include "components/file_stamp.h"

/// Internal to TFileStamp: what Of does on every system once the file is open
/// and known to be a regular file; only the opening, the reading and the
/// clock differ (file_stamp.cpp on POSIX, file_stamp_win.cpp on Windows).
namespace FileStampCommon {

constexpr std::uint64_t FnvOffset = 14695981039346656037ull;

/// The FNV-1a (64 bits) hash Hash carried on over the Size bytes at Data.
std::uint64_t Mix(std::uint64_t Hash, const std::uint8_t* Data, std::size_t Size) noexcept;

/// The stamp of an existing file last modified at ModifiedNs, whose content is
/// read through Read(Block, Capacity): up to Capacity bytes into Block, how
/// many came back, 0 at the end or on a failed read. Size and Digest are of
/// the bytes read until then.
template <class TRead> TFileStamp StampOf(std::int64_t ModifiedNs, TRead Read) noexcept {
    // In blocks, so that a file of any length costs no more memory than one.
    static thread_local std::uint8_t Block[65536];
    std::uint64_t Hash = FnvOffset;
    std::int64_t Total = 0;
    for (;;) {
        const std::size_t Got = Read(Block, sizeof Block);
        if (Got == 0)
            break;
        Hash = Mix(Hash, Block, Got);
        Total += static_cast<std::int64_t>(Got);
    }
    TFileStamp Stamp;
    Stamp.Exists = true;
    Stamp.Size = Total;
    Stamp.ModifiedNs = ModifiedNs;
    Stamp.Digest = Hash;
    return Stamp;
}

/// The stamp of an existing file last modified at ModifiedNs that holds the
/// Size bytes at Data.
inline TFileStamp StampOfBytes(std::int64_t ModifiedNs, const std::uint8_t* Data,
                               std::size_t Size) noexcept {
    TFileStamp Stamp;
    Stamp.Exists = true;
    Stamp.Size = static_cast<std::int64_t>(Size);
    Stamp.ModifiedNs = ModifiedNs;
    Stamp.Digest = Mix(FnvOffset, Data, Size);
    return Stamp;
}

} // namespace FileStampCommon
