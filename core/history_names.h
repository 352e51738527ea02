#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

/// The names of the history (core/history.h): of each save's folder and of
/// each version in it. Pure text; nothing here touches a file.
namespace HistoryNames {

using TTime = std::chrono::system_clock::time_point;

/// The absolute form of FileName, symbolic links resolved where it exists:
/// the one name of a save whichever way it is reached.
std::string KeyPath(const std::string& FileName);

/// The folder name of the save whose KeyPath is Key: "<stem>-<hash>", the stem
/// the save's folder and file name made safe for any file system, letters of
/// any script kept (SAVE1_savedat, セーブ_savedat), the hash 16 hex digits of
/// the name as the file system tells names apart (NameIdentity of Key: on
/// Windows without regard to case).
std::string SaveFolderName(const std::string& Key);

/// The name earlier versions of Mired gave that folder (the stem in ASCII,
/// every other byte '_'; the hash of Key as it is): where SaveFolderName's
/// folder is not there yet, a folder of this name holds the save's history.
/// Equal to SaveFolderName for an ASCII path on POSIX.
std::string EarlierSaveFolderName(const std::string& Key);

/// The content hash of a version: FNV-1a of its bytes, 64 bits, as 16 hex
/// digits. It tells a damaged copy (any one byte changed changes it) from a
/// whole one; it does not stand against a forger, who would need to write
/// into the user's private folder first.
std::string ContentHash(const std::uint8_t* Data, std::size_t Size);

/// What a version's name says.
struct TVersionName {
    TTime Time;             ///< when it was kept, UTC, to the microsecond
    unsigned Counter = 0;   ///< tells apart versions kept in the same microsecond
    bool HasSize = false;   ///< names of older versions carry no size
    std::uint64_t Size = 0; ///< its length in bytes
    std::string Hash;       ///< ContentHash of its bytes
};

/// "<time>-<counter>-<size>-<hash>.tvk", the time as YYYYMMDDTHHMMSS.uuuuuuZ
/// (UTC), so that names sort by time: 20260101T120000.000000Z-0-16384-…tvk.
std::string VersionName(const TVersionName& Version);

/// Reads a version's name: the form above, or the older
/// "<time>-<hash>.tvk" (no counter, no size). False for any other name (the
/// folder's own files, temporaries, a user's files).
bool ParseVersionName(const std::string& Name, TVersionName& Version);

/// Newest first: by time, then by counter.
bool Newer(const TVersionName& A, const TVersionName& B);

/// "YYYY-MM-DD HH:MM:SS" in local time.
std::string LocalTimeText(TTime Time);

/// Whether A and B fall on the same day in local time.
bool SameLocalDay(TTime A, TTime B);

} // namespace HistoryNames
