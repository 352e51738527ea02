#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/qevfileio.h"
#include "core/history.h"
#include "core/record_editor.h"
#include "core/save_diff.h"

class TQevBackUpFile;

/// The save FileName as it is on disk, the side a version of its history is
/// compared with (the restore's, and the listing's, TSaveDocument): read into
/// Current (a fresh image; through the handle of the save's lock where this
/// process holds it, TSaveLock::HeldHandle), or, when nothing at all is
/// there, left empty with Gone true, so that a save deleted by mistake can
/// be restored. A link there, even one that leads nowhere, is no save that
/// is gone: it is read, and its failure told. False, with Current's ErrMsg
/// and ErrCode, when the save is there but cannot be read.
bool ReadCurrentSave(const std::string& FileName, TQevFileDump& Current, bool& Gone);

/// Reads Version of FileName's history and checks it against its name
/// (THistory::ReadVersion) into Image (a fresh one), filled from the bytes
/// that were checked, not read again. False, with Error naming the version
/// and what is wrong, otherwise. Bytes is where the file is read to: a
/// caller reading many versions passes the same one each time, so that its
/// room is not given back and taken again for each.
bool ReadVersionImage(const std::string& FileName, const THistory::TVersion& Version,
                      TQevFileDump& Image, std::string& Error, std::vector<std::uint8_t>& Bytes);
bool ReadVersionImage(const std::string& FileName, const THistory::TVersion& Version,
                      TQevFileDump& Image, std::string& Error);

/// The restore of a version from the history over its save: the one step
/// that mired-cli's `history --restore` and the windows' "履歴から戻す…"
/// both take.
///
/// Run holds the save's lock (TSaveLock) from the read of the file on disk
/// to the write, as mired-cli's set does; reads the version and checks it
/// against its name (length and content hash, THistory::ReadVersion), so that
/// a damaged version is refused and nothing written; and writes it through
/// BackUpAndSave, the one write step (history, backup, then the file). The
/// version written back is spared by the history's keep rule during the
/// write (THistory::TSpare), so that it never makes room for the file it
/// replaces, and let go only once the save is written (THistory::LetGo). A
/// save that is gone is compared as an empty file and written without a
/// backup, so that a save deleted by mistake can be restored.
class TRestore {
public:
    enum class TStatus {
        Restored, ///< written (Result.Saved)
        Same,     ///< the version equals the file: nothing written
        Checked,  ///< DryRun: all is checked, nothing written
        Refused,  ///< the lock, the file or the version failed: nothing written; Message says why
        Failed,   ///< the write failed (Result says how)
    };

    struct TOptions {
        TBackUpPolicy Policy = TBackUpPolicy::GoOn;
        int LockTimeoutMs = 10000;
        bool DryRun = false; ///< check and compare only; no lock is taken
    };

    /// Restores Version of FileName from THistory::Current() as described
    /// above, with BackUpFile for the backup.
    TStatus Run(const std::string& FileName, const THistory::TVersion& Version,
                const TOptions& Options, TQevBackUpFile& BackUpFile);

    TStatus Status = TStatus::Refused;
    /// What refused it, when Status is Refused: the save's lock, the file on
    /// disk, or the version (unreadable or damaged).
    enum class TCause { None, Lock, File, Version };
    TCause Cause = TCause::None;
    /// Why it was refused: the lock's, the file's or the version's message.
    std::string Message;
    /// The cause of Message when it is the file's (an errno value), else 0.
    int ErrCode = 0;
    /// The file as it was before (empty when it was gone) and the version.
    TQevFileDump Current;
    TQevFileDump Version;
    /// The save was gone: it was written without a backup.
    bool WasGone = false;
    /// What the restore changes: CompareSaves(Current, Version).
    TSaveDifferences Differences;
    /// The write's outcome, when it was written or failed.
    TWriteResult Result;
};
