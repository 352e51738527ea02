#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/file_stamp.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/history.h"
#include "core/record_editor.h"
#include "core/restore.h"
#include "core/save_diff.h"
#include "core/save_layout.h"

/// The windows' write's refusal when the save's name leads elsewhere than at
/// the load (TSaveDocument::LeadsElsewhere): nothing is written or backed
/// up, the image stays as it is.
inline std::string ReplacedByLinkMessage(const std::string& FileName) {
    return "ﾌｧｲﾙ " + FileName +
           " は読み込んだ後に別のファイルへのリンクに置き換えられたため、書き込みませんでした。"
           "変更した内容はそのまま残っています。リンクを確かめてから開き直してください。";
}

/// One field of one record of one table: the place an edit goes to.
struct TFieldPlace {
    const TTableInfo* Table = nullptr;
    int Record = 0;
    int Column = 0; ///< an index into Table->Fields (screen order)

    const TFieldInfo& Field() const { return Table->Fields[static_cast<std::size_t>(Column)]; }
    friend bool operator==(const TFieldPlace& A, const TFieldPlace& B) {
        return A.Table == B.Table && A.Record == B.Record && A.Column == B.Column;
    }
};

/// A value to be stored into a field: its low 16 or 8 bits are (StoreField).
struct TFieldEdit {
    TFieldPlace Place;
    std::int32_t Value = 0;
};

/// What changed in a document, as its listeners are told.
struct TDocumentChange {
    enum class TKind {
        Edited,  ///< field values changed (an edit, an undo, a redo): Fields
        Loaded,  ///< another file, or the same one read again: every value
        Written, ///< the file now holds the image: nothing is unwritten
    };
    TKind Kind = TKind::Edited;
    /// Edited: the fields whose values the step changed, in the step's order.
    std::vector<TFieldPlace> Fields;
    /// Edited: the Origin the edit was made with (Apply), or the one Undo or
    /// Redo was called with; a view tells its own edits from others' by it.
    const void* Origin = nullptr;
};

/// One version of the history as the restore would find it: read and checked
/// against its name (THistory::ReadVersion) before anyone picks it.
struct TCheckedVersion {
    THistory::TVersion Version;
    /// Why it cannot be restored (cut short, changed, a link, unreadable);
    /// empty when it can.
    std::string Error;
    /// When it can: what restoring it changes in the save as it is on disk
    /// (CompareSaves(Current, version)).
    TSaveDifferences Differences;
    bool Restorable() const { return Error.empty(); }
};

/// The history of one save, listed and checked: the one listing of the
/// windows' "履歴から戻す…" and of `mired-cli history`.
struct TVersionList {
    /// The save as it is on disk now, the side every version is compared
    /// with; empty when it is gone.
    TQevFileDump Current;
    bool Gone = false;
    /// The save is there but could not be read: nothing was listed (Error
    /// holds Current's ErrMsg, ErrCode its ErrCode).
    std::string Error;
    int ErrCode = 0;
    /// Why the history could not be read, as THistory::Versions says.
    std::string Warning;
    /// Newest first.
    std::vector<TCheckedVersion> Versions;
};

/// Lists FileName's versions in the history, each one read and checked, and
/// compared with the save on disk (a save that is gone as an empty file).
/// False when the save is there but cannot be read (List.Error). List is a
/// fresh one: a list filled before throws std::invalid_argument.
bool ListVersions(const std::string& FileName, TVersionList& List);

/// The open save: one per save a window (or a command) has open, and the one
/// owner of everything about it. Plain C++: no Qt, no call into the system
/// but through the components.
///
/// - The bytes: Image(), the file image, with its names and members. Views
///   read it through the save layout (ReadField, RecordName; they move its
///   Offset); every change of a field goes through Apply, so that the one
///   history below knows it.
/// - The identity, worked out once at each load: the path as given
///   (FileName), as resolved (ResolvedName: absolute, links resolved, the
///   history's key), the history folder of the save (HistoryFolder), and the
///   file's stamp as read (to tell a change by another program). The save's
///   lock is the write step's own (BackUpAndSave): the document holds none
///   while it is open, so that the game may write the save meanwhile. A
///   write or a restore opens the save once, for the lock: its read, the
///   history's copy, the backup and the replacement's look at the old file
///   go through the lock's descriptor (TSaveLock::HeldHandle), and a load
///   under this process's lock of the save (mired-cli's set and import)
///   reads through it too.
/// - The range rule: Refusal, on MayStore, for every view.
/// - One undo and redo history of every edit of the image, whichever view
///   made it (a box committed, a table cell, a paste, several cells set at
///   once): each Apply that changes something is one step.
/// - One change signal (Subscribe): the boxes, the table and the status bar
///   follow it instead of telling each other.
/// - The history of the save: ListVersions (checked) and Restore.
///
/// Nothing here throws for a file's failure: results and messages. A place
/// out of the table throws std::out_of_range before anything changes.
class TSaveDocument {
public:
    TSaveDocument();
    TSaveDocument(const TSaveDocument&) = delete;
    TSaveDocument& operator=(const TSaveDocument&) = delete;

    /// The image. Reads only: an edit made past Apply is no step of the
    /// history and no listener hears of it.
    TQevFileDump& Image() { return FImage; }
    const TQevFileDump& Image() const { return FImage; }
    /// The backup component the write step uses.
    TQevBackUpFile& BackUpFile() { return FBackUpFile; }

    // The identity.

    /// Whether a file has been loaded (the image is a save's).
    bool IsLoaded() const { return FLoaded; }
    /// The path as given to the last successful Load; empty before.
    const std::string& FileName() const { return FFileName; }
    /// FileName absolute, links resolved where it exists (HistoryNames::KeyPath).
    const std::string& ResolvedName() const { return FResolvedName; }
    /// The folder of the save's versions in THistory::Current() (which need not exist).
    const std::string& HistoryFolder() const { return FHistoryFolder; }
    /// The file's stamp as last read or written.
    const TFileStamp& Stamp() const { return FStamp; }
    /// Why the load's copy into the history failed ("" when it did not).
    const std::string& HistoryWarning() const { return FHistoryWarning; }
    /// The length of the file as loaded or last written.
    std::int32_t LoadedSize() const { return FLoadedSize; }

    /// Whether the document keeps what it needs to follow the file on disk:
    /// the file's stamp and a copy of its bytes as read or written. True
    /// unless set; mired-cli, which holds the save's lock from its read to
    /// its write and keeps nothing open, sets it false, and then
    /// ChangedOnDisk and HasUnwrittenChanges are always false.
    bool TracksDisk = true;

    /// Whether Load puts the version it read into the save's history at once
    /// (true unless set). The page sets it false: its history lies in the
    /// browser's storage, which is still being read in when the first save
    /// is already shown. Load then keeps the bytes as read (not the image,
    /// which edits change), and KeepLoaded puts them into the history; every
    /// step that writes the save or reads or adds to its history (Save,
    /// Write, Restore, ListVersions, KeepTheirs, ReloadTheirs, the next
    /// Load) calls KeepLoaded first, so that no write replaces a version
    /// that was never kept and no listing misses it.
    bool KeepsAtLoad = true;
    /// Puts the version the last Load read into the history (THistory::
    /// KeepOnLoad), when it waits for that (KeepsAtLoad false); nothing
    /// otherwise. Returns the history's warning, empty when all went well or
    /// nothing waited; HistoryWarning says it from then on.
    std::string KeepLoaded();
    /// Whether the version the last Load read waits for KeepLoaded.
    bool KeepWaits() const { return FKeepWaits; }

    /// Loads FileName (untrimmed, as the file system takes it). On success
    /// the identity is worked out anew, the history forgets every step, the
    /// load goes into the save's history (THistory::KeepOnLoad; later, with
    /// KeepsAtLoad false) and listeners hear Loaded. On failure false,
    /// Image().ErrMsg says why, and nothing changes: the image, the identity
    /// and the steps stay the previous file's, so a failed load never sends
    /// a later write to the file that failed.
    bool Load(const std::string& FileName);

    /// Load for a reader of the first Head bytes only (mired-cli's list and
    /// show): a file longer than the history copies (THistory::MaxCopySize),
    /// whose copy needs none of its bytes, is read only as far as Head, any
    /// other whole. The same results, messages and history as Load; a
    /// document read in part (IsPartial) is never written (Save and Write
    /// throw std::logic_error).
    bool LoadHead(const std::string& FileName, std::int32_t Head);
    /// Whether the image holds only the start of the file (LoadHead).
    bool IsPartial() const { return FPartial; }

    // The range rule.

    /// Why Value may not be stored into Place ("" when it may): the rule of
    /// every write (MayStore against the value the field holds), the
    /// message RangeMessage.
    std::string Refusal(const TFieldPlace& Place, std::int32_t Value);
    /// The value Place holds, as ReadField gives it.
    std::uint32_t Value(const TFieldPlace& Place);

    // The edits.

    /// Stores every edit, in order, as one step of the history (no range
    /// test: the views ask Refusal first; a field named twice takes its last
    /// value). An edit that leaves its field's value as it is is left out,
    /// and a field past the end of the image is not lengthened by it. When
    /// nothing changes no step is made and nobody hears of it; otherwise
    /// the steps undone are dropped and listeners hear Edited with Origin.
    /// True when something changed.
    bool Apply(const std::vector<TFieldEdit>& Edits, const void* Origin = nullptr);

    bool CanUndo() const { return FDone > 0; }
    bool CanRedo() const { return FDone < FSteps.size(); }
    /// Puts back the values the last step in effect changed; false when
    /// there is none. Listeners hear Edited with Origin.
    bool Undo(const void* Origin = nullptr);
    /// Applies again the last step undone; false when there is none.
    bool Redo(const void* Origin = nullptr);
    /// Forgets every step: undoing stops at the image as it is now.
    void ClearHistory();

    // The state against the disk.

    /// Whether the image differs from the file as loaded or last written.
    bool HasUnwrittenChanges() const;
    /// Whether the file on disk is no longer what it was when loaded or last
    /// written (TFileStamp); false before the first load.
    bool ChangedOnDisk() const;

    // Following the file while it is open.

    /// Whether the file on disk now holds bytes other than the ones loaded or
    /// last written, and other than the ones last kept by KeepTheirs: read
    /// once. A file that is gone or cannot be read is not (another program
    /// may be in the middle of replacing it; the next change tells). False
    /// when nothing is loaded or the document does not track the disk.
    bool OtherBytesOnDisk();
    /// Whether the file's name no longer leads to the file loaded or last
    /// written: it resolves to another file now (a link there was made or
    /// changed since), or it has become a link where a file was. Another
    /// user who may write the save's folder can plant such a link to a file
    /// of their choosing, or to one of the user's own; so the bytes it leads
    /// to are never read in as the save (OtherBytesOnDisk is false) and the
    /// windows' Write writes nothing through it (ReplacedByLinkMessage).
    /// False when nothing is loaded or the document does not track the disk.
    bool LeadsElsewhere() const;
    /// Another program wrote the file: loads it again (Load: listeners hear
    /// Loaded, the steps are forgotten) and keeps the version it wrote in
    /// the history, whatever the day's versions. False, with Image().ErrMsg,
    /// when it cannot be read; then nothing changes.
    bool ReloadTheirs();
    /// Another program wrote the file and the image is kept as it is: the
    /// version on disk goes into the history (nothing of it is lost), and
    /// OtherBytesOnDisk no longer counts those bytes; the write still asks
    /// before it replaces them. Returns the history's warning.
    std::string KeepTheirs();

    /// Reads Version of the history and checks it against its name into
    /// Image (a fresh one), to be compared with the image (CompareSaves) and
    /// taken from field by field through Apply. False with Error otherwise.
    bool ReadVersion(const THistory::TVersion& Version, TQevFileDump& Image,
                     std::string& Error) const;

    // The writes: both through BackUpAndSave, the one write step.

    /// The write of mired-cli: BackUpAndSave of the image to FileName() with
    /// Policy. On success the image is the file as written (listeners hear
    /// Written) and the history forgets every step.
    TWriteResult Save(TBackUpPolicy Policy);

    using TOverwriteQuestion = std::function<bool()>;
    /// The write of the windows, under the save's lock (TSaveLock, waiting at
    /// most LockTimeoutMs; when another program holds it past that, nothing
    /// is touched and the result is LockedOut with the lock's message), the
    /// file on disk read once: when it holds neither the image nor the bytes
    /// as last read or written (another program wrote it since, or it is
    /// gone or unreadable), MayOverwrite is asked (when given) with the lock
    /// let go, so that no other writer waits on the user, and no ends it
    /// (Declined); after a yes the lock is taken again and a file that
    /// changed once more meanwhile is asked about again. A file rewritten
    /// with the bytes it held is no question, as nothing of it would be
    /// lost. When the file already holds the image nothing is copied or
    /// written and the result is a success (Saved, WrittenMessage, BackedUp
    /// false), so that the backup keeps the state before the last real
    /// change. Otherwise Save(GoOn), which keeps the lock held.
    TWriteResult Write(const TOverwriteQuestion& MayOverwrite = {},
                       int LockTimeoutMs = WriteLockTimeoutMs);

    // The history of the save.

    /// ListVersions of FileName(), after KeepLoaded (whose warning goes into
    /// List.Warning).
    bool ListVersions(TVersionList& List);
    /// Writes Version back over the save through the core's one restore
    /// (TRestore::Run with this document's backup component; after
    /// KeepLoaded, whose warning goes into Restore.Result), then, when it
    /// was written or the file already held it, loads the file again
    /// (listeners hear Loaded; a failed load leaves Image().ErrMsg and
    /// Reloaded false). Returns Restore.Status.
    TRestore::TStatus Restore(const THistory::TVersion& Version, const TRestore::TOptions& Options,
                              TRestore& Restore, bool& Reloaded);

    // The change signal.

    using TListener = std::function<void(const TDocumentChange&)>;
    /// Adds Listener; the number returned takes it away again (Unsubscribe).
    /// Listeners are called in the order they were added, after the change
    /// is made; one may unsubscribe itself or another meanwhile.
    int Subscribe(TListener Listener);
    void Unsubscribe(int Id);

private:
    struct TChange {
        TFieldPlace Place;
        std::uint32_t Before;
        std::uint32_t After;
    };
    using TStep = std::vector<TChange>;

    // Load and LoadHead: Head bytes of a file longer than the history's copies.
    bool LoadBytes(const std::string& FileName, std::int32_t Head);
    // Write with the version loaded kept.
    TWriteResult WriteKept(const TOverwriteQuestion& MayOverwrite, int LockTimeoutMs);
    void Remember();
    // The file holds the image now: remembered, the steps forgotten, heard.
    void Written();
    void Replay(const TStep& Step, bool Forward, const void* Origin);
    void Notify(const TDocumentChange& Change);
    void CheckPlace(const TFieldPlace& Place) const;

    TQevFileDump FImage;
    TQevBackUpFile FBackUpFile;

    bool FLoaded = false;
    bool FPartial = false;
    std::string FFileName;
    std::string FResolvedName;
    bool FWasLink = false; // the name was a symbolic link at the load
    std::string FHistoryFolder;
    std::string FHistoryWarning;
    TFileStamp FStamp;
    std::vector<std::uint8_t> FWritten; // the file as loaded or last written
    std::vector<std::uint8_t> FSeen;    // the file as OtherBytesOnDisk last read it
    std::vector<std::uint8_t> FTheirs;  // the bytes KeepTheirs kept
    bool FHasTheirs = false;
    std::int32_t FLoadedSize = 0;
    // The version the last Load read, while it waits for KeepLoaded: its
    // length and (unless it was read in part) its bytes.
    bool FKeepWaits = false;
    std::size_t FKeepSize = 0;
    std::vector<std::uint8_t> FKeepBytes;

    std::vector<TStep> FSteps;
    std::size_t FDone = 0; // steps of FSteps in effect; those after are undone

    struct TSubscriber {
        int Id;
        TListener Listener;
    };
    std::vector<TSubscriber> FListeners;
    int FNextId = 1;
};
