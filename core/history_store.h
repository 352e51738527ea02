#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/history_names.h"

class TPrivateFolder;

/// The store of the history (core/history.h): the versions of one save as
/// files in its private folder (components/private_folder.h), read, added,
/// renamed and removed there, never through a link. Each function works on
/// the open folder of one save.
namespace HistoryStore {

/// A copy larger than this is not taken into the history: saves are about
/// 16 KiB, and a file far larger is no save (a log handed to list by mistake).
inline constexpr std::size_t MaxCopySize = std::size_t(1) << 20;

struct TStored {
    std::string Name; ///< the file's name in the folder
    HistoryNames::TVersionName Version;
    std::uint64_t Size = 0; ///< from the name, else from the file; 0 for a link
    /// A symbolic link in a version's name: listed, so that it is seen, but
    /// never followed. It holds none of the history's bytes (Size 0: it takes
    /// no room under the caps and frees none when it goes), cannot be read
    /// (Read says why), and when the keep rule lets it go the link itself is
    /// removed, as a damaged version's file is.
    bool Link = false;
};

/// The versions in Folder, newest first (HistoryNames::Newer), links in a
/// version's name among them. False when the folder cannot be read
/// (Folder.ErrMsg says why). Leftovers (optional) receives the names of
/// temporaries found.
bool List(TPrivateFolder& Folder, std::vector<TStored>& Versions,
          std::vector<std::string>* Leftovers = nullptr);

/// Reads the version Name and checks it against its name: a regular file of
/// the user's own (no link), of the length its name says (where it says one)
/// and with the content hash it says. False with Error ("… is damaged: it
/// holds 100 bytes, its name says 16384", "… does not match the content
/// hash in its name", "… is a symbolic link, which is not followed") and
/// Bytes empty otherwise.
bool Read(TPrivateFolder& Folder, const std::string& Name, std::vector<std::uint8_t>& Bytes,
          std::string& Error);

/// The newest version as the folder's index says (the file "newest", kept
/// by Add), without reading the folder; false when the index is missing or
/// holds no version's name.
bool Newest(TPrivateFolder& Folder, HistoryNames::TVersionName& Version);

/// What a write asks of Add beyond the bytes.
struct TAddOptions {
    /// A version that must stay whatever the keep rule says (the one a
    /// restore writes back): it makes no room and is not removed; Trim lets
    /// it go once the save that holds its bytes is written.
    std::string Spare;
    /// The save about to be written, and the bytes it will take: where it
    /// lies on the history's disk, a copy that would leave it too little
    /// room is given up (with a warning), so that the save comes first.
    std::string SaveFile;
    std::uint64_t SaveSize = 0;
};

/// Takes the Size bytes at Data into Folder at Now, under the folder's lock:
/// a new version, or, when a version holds the same bytes, that one renamed
/// to Now. On a load (OnLoad) nothing is added when the newest version is of
/// Now's local day. Then removes what the keep rule (core/history_keep.h)
/// lets go: on a write with Keep, on a load only what lies beyond the caps;
/// the oldest that goes carries the new version's bytes, so that at the caps
/// no file is made and none removed. The versions are taken from the
/// folder's list (the file "versions", see ReadList) when it is whole and
/// current, else from the folder itself, whose leftover temporaries then go.
/// Returns a warning, empty when all went well.
std::string Add(TPrivateFolder& Folder, const std::uint8_t* Data, std::size_t Size,
                HistoryNames::TTime Now, bool OnLoad, int Keep, const TAddOptions& Options = {});

/// Removes what the keep rule with Keep lets go at Now, under the folder's
/// lock, adding nothing. Returns a warning, empty when all went well.
std::string Trim(TPrivateFolder& Folder, HistoryNames::TTime Now, int Keep);

} // namespace HistoryStore
