#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/history_keep.h"
#include "core/history_names.h"
#include "core/history_store.h"

class TPrivateFolder;

/// Two of the history's warnings as one, a reason per line (either may be
/// empty).
std::string JoinedWarnings(const std::string& Warning, const std::string& More);

/// The history of a save: a copy of every version of it that Mired has seen,
/// kept in a per-user folder beside nothing but other saves' histories.
///
/// Where: $XDG_DATA_HOME/QEV/MIRED_E/history (~/.local/share/… when
/// XDG_DATA_HOME is unset or not absolute); on Windows %LOCALAPPDATA%, else
/// the local application data folder, then QEV\MIRED_E\history. Each save has
/// a folder of its own there, "<stem>-<hash>" (core/history_names.h), so that
/// saves of the same name in different folders never share a history. Each
/// version is a file "<time>-<counter>-<size>-<content hash>.tvk" in it, named
/// by the time it was kept (UTC, to the microsecond).
///
/// The tree is the user's own: QEV, MIRED_E, history and each save's folder
/// are made 0700 and every file in them 0600, whatever the umask, and nothing
/// in them is ever written through a link (components/private_folder.h). A
/// folder or file there that is another user's, that others may write, or
/// that is a link, is not used: the history is skipped with a warning that
/// names it and says why, and the write it came before goes on.
///
/// Identical contents are kept once: a version whose bytes equal one already
/// kept renews that one's time instead of adding a second copy, so a version's
/// time is the last time it was seen on disk. Only files of at most
/// MaxCopySize (1 MiB) are copied; a larger one is not, with a warning.
///
/// Kept: the newest Keep versions of each save (50 unless set) and every
/// version younger than 30 days, but never more than 500 versions or 64 MiB
/// per save, the oldest going first (core/history_keep.h); the others go when
/// a write adds a version. Keep 0 turns the history off: nothing is read,
/// added or removed.
///
/// Two processes adding at once take turns under a lock of the save's folder
/// (components/file_lock.h), so that they leave whole versions and no
/// duplicates. No function here throws or fails a caller: a failure comes
/// back as a warning text (English, naming what failed), empty when all went
/// well.
class THistory {
public:
    using TClock = std::function<std::chrono::system_clock::time_point()>;

    /// Versions kept per save whatever their age, unless set otherwise.
    static constexpr int DefaultKeep = 50;
    /// The largest Keep that is taken.
    static constexpr int MaxKeep = 10000;
    /// Every version younger than this is kept.
    static constexpr std::chrono::hours KeepAge = HistoryKeep::KeepAge;
    /// Files larger than this are not copied.
    static constexpr std::size_t MaxCopySize = HistoryStore::MaxCopySize;
    /// The environment variable that overrides the stored Keep setting.
    static constexpr char KeepVariable[] = "MIRED_HISTORY_KEEP";

    /// A history in Folder (empty: FolderFromEnvironment()), reading the time
    /// from Clock (empty: the system clock).
    explicit THistory(std::string Folder = {}, TClock Clock = {});

    /// The folder for the current user, from the environment (see above);
    /// empty when no home folder can be found.
    static std::string FolderFromEnvironment();

    /// The folder in use: the one given, else the environment's; empty when
    /// there is none.
    std::string Folder() const;

    /// Before a write of FileName: keeps the file as it is on disk now (one
    /// read, none at all when the history is off), then removes what the keep
    /// rules no longer keep. A file that does not exist has nothing to keep
    /// and is no failure.
    std::string KeepBeforeWrite(const std::string& FileName);
    /// KeepBeforeWrite of a FileName the caller holds open as Held (the
    /// handle of the save's lock, the write step's): the copy is read
    /// through it, from its start, while FileName still names its file (then
    /// the save is not opened again); otherwise, and with -1, by the name.
    std::string KeepBeforeWrite(const std::string& FileName, std::intptr_t Held);

    /// While one lives, the version Name of FileName is spared: a
    /// KeepBeforeWrite of FileName neither removes it nor takes its file for
    /// the new version, whatever the keep rule says. A restore spares the
    /// version it writes back until the save holding its bytes is written
    /// (then LetGo), so that no step loses the only copy of it.
    class TSpare {
    public:
        TSpare(THistory& History, const std::string& FileName, std::string Name);
        ~TSpare();
        TSpare(const TSpare&) = delete;
        TSpare& operator=(const TSpare&) = delete;

    private:
        THistory& FHistory;
    };

    /// Removes what the keep rules let go from FileName's versions, adding
    /// none: after a restore, the version that was spared. Returns a
    /// warning, empty when all went well or the history is off.
    std::string LetGo(const std::string& FileName);

    /// After a load of FileName whose bytes are Data: keeps them when the
    /// save has no version of today (local time) yet, so that the version the
    /// game wrote is kept even when the player never writes. Removes only what
    /// lies beyond the caps. Reads no file but the folder's index when a
    /// version of today is there.
    std::string KeepOnLoad(const std::string& FileName, const std::uint8_t* Data, std::size_t Size);

    struct TVersion {
        std::string Path; ///< the version's file
        std::string Name; ///< its name in the save's folder
        std::chrono::system_clock::time_point Time;
        std::uint64_t Size = 0;
    };

    /// FileName's versions, newest first; empty when there are none or the
    /// folder cannot be read or is not private (Warning, optional, then says
    /// why). A symbolic link in a version's name is listed too (its Size the
    /// one its name says), so that it does not vanish from the lists;
    /// ReadVersion refuses it.
    std::vector<TVersion> Versions(const std::string& FileName,
                                   std::string* Warning = nullptr) const;

    /// Reads Version of FileName into Bytes, checked against its name: a
    /// regular file of the user's own, of the length and content hash its
    /// name says (HistoryStore::Read). False, with Error naming the version
    /// and what is wrong, otherwise.
    bool ReadVersion(const std::string& FileName, const TVersion& Version,
                     std::vector<std::uint8_t>& Bytes, std::string& Error) const;

    /// The folder of FileName's versions (which need not exist yet).
    std::string SaveFolder(const std::string& FileName) const;

    /// The number of versions kept per save: the environment variable when it
    /// holds a decimal number of 0 to MaxKeep, else the stored setting (the
    /// file "settings" in the folder, read only when it is a small regular
    /// file of the user's own), else DefaultKeep. Warning (optional) receives
    /// why a setting was not taken.
    int Keep(std::string* Warning = nullptr) const;
    /// Stores Keep (0 to MaxKeep) as the setting. Returns an error text, empty
    /// on success.
    std::string SetKeep(int Keep);

    /// The history every write and load of the program goes to: one for the
    /// environment's folder unless Install put another in place.
    static THistory& Current();
    /// Installs History (not owned, null: the environment's again) as
    /// Current() and returns the one installed before (null for the default).
    static THistory* Install(THistory* History);

private:
    /// The one rule of where the history is: Folder, else the environment's.
    /// Base is the folder the history's own folders go into; Steps are those
    /// folders, each of them checked to be private.
    struct TLocation {
        std::string Base;
        std::vector<std::string> Steps;
        std::string Reason; ///< why there is none, when Base is empty
    };
    TLocation Location() const;
    bool OpenRoot(TPrivateFolder& Root, bool Create, std::string& Error) const;
    bool OpenSave(const std::string& FileName, TPrivateFolder& Root, TPrivateFolder& Save,
                  bool Create, std::string& Error) const;
    int KeepIn(TPrivateFolder* Root, std::string* Warning) const;
    /// The first steps of a copy into the history: Root opened (made where
    /// missing) and the number kept read. False when no copy is to be taken
    /// (the history is off, or its folder cannot be had), Warning then saying
    /// why where there is something to say; Warning may hold a word on the
    /// setting either way.
    bool OpenToKeep(TPrivateFolder& Root, int& Kept, std::string& Warning) const;
    std::string AddTo(TPrivateFolder& Root, int Kept, const std::string& Warning,
                      const std::string& FileName, const std::uint8_t* Data, std::size_t Size,
                      bool OnLoad, HistoryStore::TAddOptions Options = {});
    std::chrono::system_clock::time_point Now() const;

    std::string FFolder;
    TClock FClock;
    std::string FSpareKey;  ///< the save whose version is spared (TSpare)
    std::string FSpareName; ///< and that version's name
};

/// "YYYY-MM-DD HH:MM:SS" in local time.
inline std::string LocalTimeText(std::chrono::system_clock::time_point Time) {
    return HistoryNames::LocalTimeText(Time);
}
