#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The history of a save: a copy of every version of it that Mired has seen,
/// kept in a per-user folder beside nothing but other saves' histories.
///
/// Where: $XDG_DATA_HOME/QEV/MIRED_E/history (~/.local/share/… when
/// XDG_DATA_HOME is unset or not absolute); on Windows the local application
/// data folder's QEV\MIRED_E\history. Each save has a folder of its own there,
/// "<stem>-<hash>": the stem is the save's folder and file name made safe for
/// any file system (SAVE1_savedat), the hash 16 hex digits of its full path, so
/// that saves of the same name in different folders never share a history.
/// Each version is a file "<time>-<content hash>.tvk" in it, the time in UTC as
/// YYYYMMDDTHHMMSS.uuuuuuZ, so that names sort by time.
///
/// Identical contents are kept once: a version whose bytes equal one already
/// kept renews that one's time instead of adding a second copy, so a version's
/// time is the last time it was seen on disk.
///
/// Kept: the newest Keep versions of each save (50 unless set) and every
/// version younger than 30 days; the others go when a write adds a version.
/// Keep 0 turns the history off: nothing is added (nothing is removed either).
///
/// Every copy goes through the crash-safe file layer (temporary, flush,
/// rename), under a lock of the save's history folder (which is made private
/// to the user, mode 0700), so that two processes adding at once leave whole
/// versions and no duplicates. No function here throws or fails a caller: a
/// failure comes back as a warning text (English, naming what failed), empty
/// when all went well.
class THistory {
public:
    using TClock = std::function<std::chrono::system_clock::time_point()>;

    /// Versions kept per save whatever their age, unless set otherwise.
    static constexpr int DefaultKeep = 50;
    /// Every version younger than this is kept.
    static constexpr std::chrono::hours KeepAge{24 * 30};
    /// The environment variable that overrides the stored Keep setting.
    static constexpr char KeepVariable[] = "MIRED_HISTORY_KEEP";

    /// A history in Folder (empty: FolderFromEnvironment()), reading the time
    /// from Clock (empty: the system clock).
    explicit THistory(std::string Folder = {}, TClock Clock = {});

    /// The folder for the current user, from the environment (see above);
    /// empty when no home folder can be found.
    static std::string FolderFromEnvironment();

    const std::string& Folder() const { return FFolder; }

    /// Before a write of FileName: keeps the file as it is on disk now, then
    /// removes what the keep rules no longer keep. A file that does not exist
    /// has nothing to keep and is no failure.
    std::string KeepBeforeWrite(const std::string& FileName);

    /// After a load of FileName whose bytes are Data: keeps them when the
    /// save has no version of today (local time) yet, so that the version the
    /// game wrote is kept even when the player never writes. Removes nothing.
    std::string KeepOnLoad(const std::string& FileName, const std::uint8_t* Data, std::size_t Size);

    struct TVersion {
        std::string Path; ///< the version's file
        std::chrono::system_clock::time_point Time;
        std::uint64_t Size = 0;
    };

    /// FileName's versions, newest first; empty when there are none or the
    /// folder cannot be read.
    std::vector<TVersion> Versions(const std::string& FileName) const;

    /// The folder of FileName's versions (which need not exist yet).
    std::string SaveFolder(const std::string& FileName) const;

    /// The number of versions kept per save: the environment variable when it
    /// holds a number of 0 or more, else the stored setting, else DefaultKeep.
    /// Warning (optional) receives why a setting was not taken.
    int Keep(std::string* Warning = nullptr) const;
    /// Stores Keep as the setting (the file "settings" in the folder). Returns
    /// an error text, empty on success.
    std::string SetKeep(int Keep);

    /// The history every write and load of the program goes to: one for the
    /// environment's folder unless Install put another in place.
    static THistory& Current();
    /// Installs History (not owned, null: the environment's again) as
    /// Current() and returns the one installed before (null for the default).
    static THistory* Install(THistory* History);

private:
    std::string Add(const std::string& FileName, const std::uint8_t* Data, std::size_t Size,
                    bool OnLoad);
    std::chrono::system_clock::time_point Now() const;

    std::string FFolder;
    TClock FClock;
};

/// The absolute form of FileName, symbolic links resolved where it exists:
/// the one name of a save whichever way it is reached.
std::string HistoryKeyPath(const std::string& FileName);

/// "YYYY-MM-DD HH:MM:SS" in local time.
std::string LocalTimeText(std::chrono::system_clock::time_point Time);
