#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// What a file on disk was at one moment: whether it existed, its length, its
/// modification time and a digest of its content. Two stamps of one path
/// taken at two moments tell whether somebody else (the game, another copy of
/// a tool) wrote the file in between. No Qt, so that the windows and
/// mired-cli can share it.
struct TFileStamp {
    bool Exists = false;         ///< the path named a regular file that could be read
    std::int64_t Size = 0;       ///< in bytes
    std::int64_t ModifiedNs = 0; ///< st_mtim, in nanoseconds since the epoch
    std::uint64_t Digest = 0;    ///< FNV-1a (64 bits) of the whole content

    /// Stamps the file Path now (following symbolic links). A path that is
    /// missing, not a regular file or unreadable gives a stamp with Exists
    /// false and every other member 0. Never throws.
    static TFileStamp Of(const std::string& Path) noexcept;

    /// The stamp of Path whose whole content was just read as the Size bytes
    /// at Data (or just written from them), without reading it again (on
    /// POSIX without opening it: stat(2)): the existence and the modification
    /// time from the file system (following symbolic links, as Of does), the
    /// size and the digest from Data. Equal to Of(Path)
    /// while the file holds those bytes; a file changed between the read and
    /// this call gives a stamp that no later Of matches, so the change shows.
    /// A path that is missing or no regular file gives Exists false and
    /// every other member 0. Never throws.
    static TFileStamp OfBytes(const std::string& Path, const std::uint8_t* Data,
                              std::size_t Size) noexcept;

    /// The digest Of gives for these bytes.
    static std::uint64_t DigestOf(const std::uint8_t* Data, std::size_t Size) noexcept;

    /// Whether both stamps describe the same file state: same existence, size,
    /// modification time and content digest. A file rewritten with the same
    /// bytes counts as changed (its time moved), as does one changed back
    /// within the same clock tick (its content differs).
    bool operator==(const TFileStamp& Other) const noexcept;
    bool operator!=(const TFileStamp& Other) const noexcept { return !(*this == Other); }
};
