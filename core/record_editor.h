#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/save_layout.h"

class TQevBackUpFile;
class TQevFileDump;
class TSaveDocument;

/// What the write step shows the user with ShowMessage.
inline constexpr char WrittenMessage[] = "データを書き換えました。";

/// What the windows show after a write that happened but whose folder could not
/// be synced (TWriteResult::NotDurableCode), followed by the cause.
inline constexpr char NotDurableMessage[] =
    "データを書き換えましたが、フォルダをディスクに同期できませんでした。"
    "停電などがあると書き換える前に戻るおそれがあります。";

/// Caption of the message box of a refused value (the editors' exit checks).
inline constexpr char RangeCaption[] = "入力確認";

/// TWriteResult::BackUpError of a write that had nothing to write (the file
/// already holds the image): no backup was needed.
inline constexpr char NothingToBackUp[] = "no backup made: the file already holds the image";

/// Outcome of BackUpAndSave and TRecordEditor::Write.
struct TWriteResult {
    bool Saved = false;      ///< SaveFile succeeded
    std::string Message;     ///< WrittenMessage when Saved, else the image's ErrMsg
                             ///< (or BackUpError when a required backup failed)
    bool BackedUp = false;   ///< the backup was made before the save
    std::string BackUpError; ///< why no backup was made; empty when BackedUp
    int BackUpErrCode = 0;   ///< the backup component's ErrCode when it failed
    int ErrCode = 0;         ///< the cause of Message when not Saved (ErrCode)
    /// When Saved: the cause (an errno value) when the new file is in place
    /// but its folder could not be synced, so that a power cut may yet bring
    /// back the old one; 0 when the write is durable. The write has happened
    /// all the same, and the backup was put in place as for any write.
    int NotDurableCode = 0;
    /// Why the file as it was on disk did not go into the history (a warning
    /// only: the write goes on); empty when it did or the history is off.
    std::string HistoryWarning;
    /// TRecordEditor::Write only: the box (0 = Edit1) whose value the range
    /// check refused, -1 for none. When 0 or more, Message is that field's
    /// RangeMessage (shown under RangeCaption) and nothing was committed,
    /// backed up or saved.
    int RefusedBox = -1;
    /// TRecordEditor::Write only: the question before overwriting a file that
    /// changed on disk was answered no; nothing was backed up or saved, and
    /// Message is empty.
    bool Declined = false;
    /// The save's lock could not be had in time (another program holds it):
    /// nothing was kept, backed up or written; Message is the lock's ("FILE
    /// is locked by another program (...); gave up after N s").
    bool LockedOut = false;
};

/// How long the write step waits for the save's lock when its caller does not
/// hold it already, in milliseconds (mired-cli's default as well).
inline constexpr int WriteLockTimeoutMs = 10000;

/// The range rule of every write, in the windows and in mired-cli alike:
/// whether Value may be stored into Field, which holds Held. A value that
/// changes the field must lie in its range (InFieldRange); the value the
/// field already holds passes whatever it is, so that a value the file holds
/// beyond the range (a save holds what the game wrote) passes through a write
/// unchanged, and an untouched box is never refused.
bool MayStore(const TFieldInfo& Field, std::int32_t Value, std::uint32_t Held);

/// What BackUpAndSave does about the backup.
enum class TBackUpPolicy {
    GoOn,     ///< the windows: a failed backup does not stop the save
    Required, ///< mired-cli: no backup, no save; the file stays as it is
    Skip,     ///< mired-cli --no-backup: the save without a backup
};

/// "Back up, then save": the write of the windows and of mired-cli alike.
/// Holds the save's lock (TSaveLock) throughout: a caller that holds it
/// already (TSaveLock::HeldHere: mired-cli, the restore and the windows lock
/// before they read the file) keeps it, any other caller's step takes it,
/// waiting at most LockTimeoutMs, and ends as LockedOut when it cannot.
/// Keeps the file FileName as it is on disk in the history (core/history.h),
/// then copies it to its backup name (derived afresh every time), then saves
/// the whole of Image to FileName: all three through the lock's descriptor
/// (TSaveLock::HeldHandle) while FileName still names its file, so that the
/// save is opened only for the lock and the new file made beside it. The
/// copy is staged beside the backup and replaces the previous backup only
/// once the save is written: a save that
/// fails leaves the previous backup as it was (BackedUp then says that the
/// copy could be made). Under GoOn a failed backup does not stop
/// the save (the user asked for the save); under Required it does, and
/// Message is BackUpError. BackUpError tells why it failed.
/// A name with blanks at its start or end is not backed up at all: the
/// backup component trims the names it is given, so it would copy another
/// file (or none) and the backup would not hold this one. Sets
/// Image.FileName to FileName.
TWriteResult BackUpAndSave(TQevFileDump& Image, TQevBackUpFile& BackUpFile,
                           const std::string& FileName, TBackUpPolicy Policy = TBackUpPolicy::GoOn,
                           int LockTimeoutMs = WriteLockTimeoutMs);

/// The editing steps of one editor window, without any widget: load, list,
/// show, commit, change of selection, write. The country editor and the
/// warlord editor are the same steps over different tables. (mired-cli shares
/// their field reads and writes, ReadField and StoreField, and the range rule
/// MayStore, not the steps.)
///
/// The editor is a view of a save document (core/save_document.h) that it
/// does not own (the window owns it, and it must outlive the editor): the
/// document holds the image, the file and its state on disk; the editor keeps
/// only the record the boxes belong to (CurrentIndex). Its commits are edits
/// of the document, made with the editor as their origin, one step of the
/// document's history per commit that changes something. The window keeps its
/// own controls; it passes the boxes' texts in and puts the texts it gets back
/// into the boxes.
///
/// Box texts are UTF-8, one per field of Table, in the table's field order,
/// which is the screen order (Edit1 first). Record indexes run from 0 to
/// Table.RecordCount - 1 and equal the list positions. Every step sets the
/// image's Offset itself before it reads or writes.
///
/// Errors: a box text that is not a value text throws EConvertError (message
/// "'%s' は整数ではありません") out of CommitRecord, ChangeSelection and Write,
/// for the window's default error report; each step says what it has done by
/// then. A record index out of range throws std::out_of_range and a wrong
/// number of texts std::invalid_argument, both before anything changes: the
/// windows never cause either. Load and Write report file failures by their
/// results and never throw for them.
class TRecordEditor {
public:
    TRecordEditor(const TTableInfo& Table, TSaveDocument& Document);

    const TTableInfo& Table() const { return FTable; }
    TSaveDocument& Document() const { return FDocument; }

    /// The record whose values the boxes hold, -1 when they hold none. Set to
    /// -1 by every successful load and to the new selection by every selection
    /// change that completes; the next commit goes to it.
    std::int32_t CurrentIndex = -1;

    /// Loads FileName (a path as the file system takes it, untrimmed) into the
    /// image. On success CurrentIndex becomes -1, FileName becomes
    /// LoadedFileName() and the result is true. On failure the result is false,
    /// the image's ErrMsg holds the message to show, and nothing else changes:
    /// CurrentIndex, the image's content and LoadedFileName() stay as they were,
    /// so a failed or cancelled load never makes a later write go to the file
    /// that failed. The boxes are not the editor's: the window leaves them as
    /// they are either way.
    bool Load(const std::string& FileName);

    /// Why the last successful load did not go into the history (the first
    /// load of a save in a day keeps it there); empty when it did, when it
    /// needed not, or when the history is off. A warning only.
    const std::string& HistoryWarning() const;

    /// The file last loaded successfully, which Write backs up and replaces;
    /// empty before the first successful load.
    const std::string& LoadedFileName() const;

    /// Whether a load has succeeded; until then the windows offer no list and
    /// no write.
    bool IsLoaded() const;

    /// The list texts of all records in table order: each record's name bytes
    /// with every zero byte left out, nothing trimmed, Shift-JIS as stored. A
    /// name of zero bytes only is an empty entry that keeps its position.
    std::vector<std::string> ListNames();

    /// The value texts of record Index, one per field in box order: unsigned
    /// decimal, 0 to 65535 for a two-byte field and 0 to 255 for a one-byte
    /// field, whatever the editors' range. Touches neither CurrentIndex nor the
    /// image's bytes.
    std::vector<std::string> ShowRecord(int Index);

    /// Converts Texts in box order and stores each into its field of record
    /// Index, the low 16 bits with WriteWord or the low 8 bits with WriteByte;
    /// no range test. A text that does not convert throws EConvertError there:
    /// the fields of the boxes before it are stored, its own and the later ones
    /// are not. Leaves CurrentIndex alone.
    void CommitRecord(int Index, const std::vector<std::string>& Texts);

    /// The list's selection became ItemIndex (below 0: no entry selected).
    /// Commits Texts into CurrentIndex when that is 0 or more; then sets
    /// CurrentIndex to ItemIndex and returns the new record's texts for the
    /// boxes, or nothing when no entry is selected (the boxes keep their texts
    /// and belong to no record). If the commit throws, the error propagates
    /// with CurrentIndex unchanged and nothing shown: the boxes still belong to
    /// the previous record, which the next commit goes to. Texts may be empty
    /// when CurrentIndex is -1.
    std::optional<std::vector<std::string>> ChangeSelection(int ItemIndex,
                                                            const std::vector<std::string>& Texts);

    /// Commits Texts into CurrentIndex when that is 0 or more (the first step
    /// of a write and of every question about unwritten changes); throws as
    /// CommitRecord.
    void CommitShown(const std::vector<std::string>& Texts);

    /// Asked by Write before it overwrites a file that changed on disk since
    /// it was loaded or last written; true lets the write go on.
    using TOverwriteQuestion = std::function<bool()>;

    /// The one write of the windows, whatever asks for it (ファイル書き込み,
    /// the はい of a question about unwritten changes before a close, a load,
    /// a drop or a restore):
    /// 1. When CurrentIndex is 0 or more, converts Texts in box order and
    ///    checks each against the rule MayStore with the value its field holds
    ///    in that record. The first value refused ends the write there, before
    ///    anything is committed: RefusedBox names its box and Message is its
    ///    RangeMessage. A text that does not convert throws EConvertError as
    ///    CommitRecord does (the boxes before it stored, no backup, no save).
    /// 2. CommitShown(Texts).
    /// 3. Takes the save's lock (TSaveLock), waiting at most LockTimeoutMs;
    ///    when another program holds it past that, the write ends there
    ///    (LockedOut, the lock's message): the image keeps the edits, so that
    ///    they are still unwritten changes. Steps 4 and 5 run under the lock,
    ///    which another writer (mired-cli) waits for.
    /// 4. When the file on disk holds neither the image nor what was loaded
    ///    or last written (another program wrote it, or it is gone), asks
    ///    MayOverwrite (when given); no ends the write there (Declined). The
    ///    lock is let go while the question is asked, so that no other writer
    ///    waits on the user; after a yes it is taken again, and a file that
    ///    changed once more in the meantime is asked about again. The
    ///    document's Write reads the file once for this and for step 5.
    /// 5. When the image differs from the file on disk, BackUpAndSave to
    ///    LoadedFileName() (a failed backup does not stop the save). When the
    ///    image equals the file on disk nothing is copied or written, so that
    ///    the backup keeps the state before the last real change, and the
    ///    result is a successful write (Saved, WrittenMessage, BackedUp false).
    /// After a successful write the image is the file as last written
    /// (HasUnwrittenChanges) and the file's stamp is taken anew
    /// (TSaveDocument::ChangedOnDisk). CurrentIndex is unchanged. Before any successful load
    /// the save fails with the image's message for the empty file name.
    TWriteResult Write(const std::vector<std::string>& Texts,
                       const TOverwriteQuestion& MayOverwrite = {});

    /// How long Write waits for the save's lock, in milliseconds: briefly, as
    /// a window waits.
    int LockTimeoutMs = 3000;

    /// The range check of one box, as step 1 of Write makes it: converts Text
    /// (throws EConvertError as TextToValue) and tells whether a write would
    /// take it into box Box's field of CurrentIndex (MayStore); with no record
    /// shown, whether it lies in the field's range. Changes nothing.
    bool BoxInRange(std::size_t Box, const std::string& Text) const;

    /// Whether the image, counting Texts (the boxes) committed into
    /// CurrentIndex when that is 0 or more, differs from the file as loaded or
    /// last written. A box text that is no value counts as a change (it is
    /// the user's, and it has not been written). Changes nothing; never
    /// throws. False before the first successful load.
    bool HasUnwrittenChanges(const std::vector<std::string>& Texts) const;

    /// The length of the file as loaded or last written, in bytes.
    std::int32_t LoadedSize() const;

    /// The warning for a loaded file shorter than the end of Table (the last
    /// byte of its last record), "" for a file long enough. Names both
    /// lengths: "このファイルは 100 バイトです。セーブデータには 15804 バイトが
    /// 必要です。…"
    std::string ShortFileWarning() const;

private:
    const TTableInfo& FTable;
    TSaveDocument& FDocument;
    TQevFileDump& FImage;
    int FirstRefusedBox(const std::vector<std::string>& Texts);
};

/// The warning for a file of Size bytes that ends before the end of Table, ""
/// when Size reaches it (see TRecordEditor::ShortFileWarning).
std::string ShortFileMessage(const TTableInfo& Table, std::int64_t Size);
