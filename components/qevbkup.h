#pragma once

#include <cstdint>
#include <string>

#include "components/safe_file.h"
#include "components/tcomponent.h"

/// Copies a file to a backup file, copies the backup back, deletes the backup.
///
/// Both names are used trimmed (leading and trailing bytes of 0x20 or less
/// removed); the stored properties are never trimmed. A name is blank when
/// nothing is left after trimming. Failures are reported by the result and by
/// ErrMsg, which is assigned only on failure and never cleared. Texts are bytes:
/// paths in the system's encoding, messages in UTF-8.
class TQevBackUpFile : public TComponent {
public:
    explicit TQevBackUpFile(TComponent* Owner = nullptr);

    std::string OrgFileName;
    std::string BackUpFileName;
    std::string ErrMsg;
    /// The cause of the most recent failure, assigned with ErrMsg: an errno
    /// value, a code of SafeFile (SafeFile::ErrorText tells it in words), or 0
    /// when the cause is the name itself (blank, wildcard).
    int ErrCode = 0;

    /// Copies OrgFileName to BackUpFileName, first deriving BackUpFileName with
    /// MakeBackUpFileName when it is blank. The copy replaces the target only
    /// once it is whole and on disk, with the source's permission bits, ACL and
    /// extended attributes (and, run by root, its owner); a failed copy leaves
    /// an earlier backup as it was. A symbolic link at the backup's name is
    /// replaced by the copy, never followed. Copying a file onto itself fails
    /// and changes nothing.
    /// Messages: "バックアップ対象のファイル名が指定されていません。",
    /// "ファイル名にワイルドカードが含まれています。",
    /// "バックアップ処理でエラーが発生しました。".
    bool BackUp();
    /// Copies BackUpFileName over OrgFileName, in the same manner as BackUp;
    /// no backup name is derived. Messages: "復元先のファイル名が指定されていません。",
    /// "復元もとのファイル名が指定されていません。", "復元処理でエラーが発生しました。".
    bool Restore();
    /// Deletes BackUpFileName; true whether or not a file was deleted.
    /// Message: "削除するファイル名が指定されていません。" when it is blank.
    bool DeleteBackUp();

    /// BackUp in two halves, for the write of a save: the backup may replace
    /// the previous one only once the save has been written. StageBackUp
    /// checks and derives the names as BackUp does and makes the copy under a
    /// temporary name beside BackUpFileName (see SafeFile::TStagedCopy: no
    /// copy at all where the save is replaced by a rename), failing with
    /// BackUp's messages where BackUp would fail, the backup file untouched.
    /// CommitBackUp then puts it in the backup's place ("バックアップ処理で
    /// エラーが発生しました。" when it cannot, the earlier backup kept);
    /// DiscardBackUp drops it and leaves the earlier backup as it was, as
    /// does destroying the component with a backup staged. A killed process
    /// leaves the earlier backup in place (and a temporary that the next
    /// backup removes).
    bool StageBackUp();
    /// StageBackUp of an OrgFileName the caller holds open as Held (the
    /// handle of the save's lock): the copy (or second link) is taken through
    /// it while the name still names it (SafeFile::TStagedCopy::Stage), the
    /// save not opened again. -1: StageBackUp.
    bool StageBackUp(std::intptr_t Held);
    bool CommitBackUp();
    void DiscardBackUp() noexcept;

    /// The backup name of a trimmed path: drive, directory and base name with
    /// ".BAK" ("~QEVBKUP.BAK" when they are empty), or the empty text with
    /// "ファイル名にワイルドカードが含まれています。" in ErrMsg when the final
    /// component holds '*' or '?'. Used by BackUp.
    std::string MakeBackUpFileName(const std::string& path);

private:
    SafeFile::TStagedCopy FStaged;
};
