#include "core/save_document.h"

#include <algorithm>
#include <stdexcept>

#include "components/safe_file.h"
#include "components/save_lock.h"
#include "core/history_names.h"

namespace {

// Whether Image holds exactly the Size bytes at Data.
bool Holds(const TQevFileDump& Image, const std::uint8_t* Data, std::size_t Size) {
    return static_cast<std::size_t>(Image.GetSize()) == Size &&
           std::equal(Data, Data + Size, Image.Data());
}

} // namespace

bool ListVersions(const std::string& FileName, TVersionList& List) {
    // The image of the save cannot be emptied again: a list filled before
    // would compare a save that is gone with what it held then.
    if (List.Current.GetSize() != 0 || !List.Current.FileName.empty())
        throw std::invalid_argument("a version list is filled once");
    List.Versions.clear();
    List.Error.clear();
    List.ErrCode = 0;
    List.Warning.clear();
    THistory& History = THistory::Current();
    std::vector<THistory::TVersion> Versions = History.Versions(FileName, &List.Warning);
    if (!ReadCurrentSave(FileName, List.Current, List.Gone)) {
        List.Error = List.Current.ErrMsg;
        List.ErrCode = List.Current.ErrCode;
        return false;
    }
    std::vector<std::uint8_t> Bytes;
    for (THistory::TVersion& Version : Versions) {
        TCheckedVersion Checked;
        Checked.Version = std::move(Version);
        TQevFileDump Image;
        if (ReadVersionImage(FileName, Checked.Version, Image, Checked.Error, Bytes))
            Checked.Differences = CompareSaves(List.Current, Image);
        List.Versions.push_back(std::move(Checked));
    }
    return true;
}

TSaveDocument::TSaveDocument() = default;

bool TSaveDocument::Load(const std::string& FileName) {
    return LoadBytes(FileName, INT32_MAX);
}

bool TSaveDocument::LoadHead(const std::string& FileName, std::int32_t Head) {
    return LoadBytes(FileName, Head);
}

bool TSaveDocument::LoadBytes(const std::string& FileName, std::int32_t Head) {
    // The version loaded before, when it still waits, goes into the history
    // first (from its own copy: the image is about to be another file's).
    const std::string Earlier = KeepLoaded();
    FImage.FileName = FileName;
    std::int64_t FileLength = 0;
    constexpr std::int32_t WholeUpTo = static_cast<std::int32_t>(THistory::MaxCopySize);
    // Under this process's lock of the save (mired-cli's set and import) the
    // file is read through the lock's handle, which the write step takes its
    // copies from as well: the save is not opened again.
    if (!FImage.LoadHead(Head, WholeUpTo, FileLength, TSaveLock::HeldHandle(FileName))) {
        // The image still holds the file loaded before, so the name has to stay
        // that file's: writing it under the new name would replace a file the
        // user never saw with another one's content.
        FImage.FileName = FFileName;
        return false;
    }
    FLoaded = true;
    FPartial = FileLength > FImage.GetSize();
    FFileName = FileName;
    FResolvedName = HistoryNames::KeyPath(FileName);
    SafeFile::TKind Kind = SafeFile::TKind::Missing;
    std::string Unknown;
    FWasLink = SafeFile::KindOf(FileName, false, Kind, Unknown) && Kind == SafeFile::TKind::Link;
    FHistoryFolder = THistory::Current().SaveFolder(FileName);
    // A file read in part is longer than a copy may be: the history says so
    // from its length alone and reads none of its bytes.
    const std::size_t Size = static_cast<std::size_t>(FileLength);
    if (KeepsAtLoad) {
        FHistoryWarning = JoinedWarnings(
            Earlier,
            THistory::Current().KeepOnLoad(FileName, FPartial ? nullptr : FImage.Data(), Size));
    } else {
        FKeepWaits = true;
        FKeepSize = Size;
        if (FPartial)
            FKeepBytes.clear();
        else
            FKeepBytes.assign(FImage.Data(), FImage.Data() + FImage.GetSize());
        FHistoryWarning = Earlier;
    }
    ClearHistory();
    Remember();
    TDocumentChange Change;
    Change.Kind = TDocumentChange::TKind::Loaded;
    Notify(Change);
    return true;
}

std::string TSaveDocument::KeepLoaded() {
    if (!FKeepWaits)
        return {};
    FKeepWaits = false;
    const std::vector<std::uint8_t> Bytes = std::move(FKeepBytes);
    FKeepBytes.clear();
    FHistoryWarning =
        THistory::Current().KeepOnLoad(FFileName, FPartial ? nullptr : Bytes.data(), FKeepSize);
    return FHistoryWarning;
}

void TSaveDocument::Remember() {
    FLoadedSize = FImage.GetSize();
    FTheirs.clear();
    FHasTheirs = false;
    if (!TracksDisk) {
        FWritten.clear();
        FStamp = {};
        return;
    }
    // The stamp is taken right after the bytes were read or written, so that
    // a later change by another program shows as a different stamp.
    // From the bytes just read or written, not from the file read again: a
    // change by another program since then makes a stamp no later look at
    // the file matches, rather than one that passes it for ours.
    const std::uint8_t* Data = FImage.Data();
    FWritten.assign(Data, Data + FImage.GetSize());
    FStamp = TFileStamp::OfBytes(FFileName, FWritten.data(), FWritten.size());
}

void TSaveDocument::CheckPlace(const TFieldPlace& Place) const {
    if (!Place.Table)
        throw std::out_of_range("no table");
    if (!HasRecord(*Place.Table, Place.Record))
        throw std::out_of_range(NoRecordMessage(*Place.Table, std::to_string(Place.Record)));
    if (Place.Column < 0 || static_cast<std::size_t>(Place.Column) >= Place.Table->FieldCount)
        throw std::out_of_range(std::string(Place.Table->Name) + " has no column " +
                                std::to_string(Place.Column));
}

std::uint32_t TSaveDocument::Value(const TFieldPlace& Place) {
    CheckPlace(Place);
    return ReadField(FImage, *Place.Table, Place.Record, Place.Field());
}

std::string TSaveDocument::Refusal(const TFieldPlace& Place, std::int32_t Value) {
    if (MayStore(Place.Field(), Value, this->Value(Place)))
        return {};
    return RangeMessage(Place.Field());
}

bool TSaveDocument::Apply(const std::vector<TFieldEdit>& Edits, const void* Origin) {
    for (const TFieldEdit& Edit : Edits)
        CheckPlace(Edit.Place);
    TStep Step;
    for (const TFieldEdit& Edit : Edits) {
        const std::uint32_t After = StoredValue(Edit.Place.Field(), Edit.Value);
        const auto Same = std::find_if(Step.begin(), Step.end(), [&](const TChange& Change) {
            return Change.Place == Edit.Place;
        });
        if (Same != Step.end())
            Same->After = After;
        else
            Step.push_back({Edit.Place, Value(Edit.Place), After});
    }
    // Storing what a field already holds changes nothing, but for a field
    // past the end of a short file, which it would lengthen with zeros the
    // user never typed; so such a store is left out.
    Step.erase(std::remove_if(Step.begin(), Step.end(),
                              [](const TChange& Change) { return Change.Before == Change.After; }),
               Step.end());
    if (Step.empty())
        return false;
    FSteps.resize(FDone);
    FSteps.push_back(std::move(Step));
    FDone = FSteps.size();
    Replay(FSteps.back(), true, Origin);
    return true;
}

void TSaveDocument::Replay(const TStep& Step, bool Forward, const void* Origin) {
    TDocumentChange Change;
    Change.Kind = TDocumentChange::TKind::Edited;
    Change.Origin = Origin;
    Change.Fields.reserve(Step.size());
    for (const TChange& Each : Step) {
        StoreField(FImage, *Each.Place.Table, Each.Place.Record, Each.Place.Field(),
                   static_cast<std::int32_t>(Forward ? Each.After : Each.Before));
        Change.Fields.push_back(Each.Place);
    }
    Notify(Change);
}

bool TSaveDocument::Undo(const void* Origin) {
    if (!CanUndo())
        return false;
    --FDone;
    Replay(FSteps[FDone], false, Origin);
    return true;
}

bool TSaveDocument::Redo(const void* Origin) {
    if (!CanRedo())
        return false;
    ++FDone;
    Replay(FSteps[FDone - 1], true, Origin);
    return true;
}

void TSaveDocument::ClearHistory() {
    FSteps.clear();
    FDone = 0;
}

bool TSaveDocument::HasUnwrittenChanges() const {
    return FLoaded && TracksDisk && !Holds(FImage, FWritten.data(), FWritten.size());
}

bool TSaveDocument::ChangedOnDisk() const {
    return FLoaded && TracksDisk && TFileStamp::Of(FFileName) != FStamp;
}

bool TSaveDocument::LeadsElsewhere() const {
    if (!FLoaded || !TracksDisk)
        return false;
    SafeFile::TKind Kind = SafeFile::TKind::Missing;
    std::string Unknown;
    const bool IsLink =
        SafeFile::KindOf(FFileName, false, Kind, Unknown) && Kind == SafeFile::TKind::Link;
    return (IsLink && !FWasLink) || HistoryNames::KeyPath(FFileName) != FResolvedName;
}

bool TSaveDocument::OtherBytesOnDisk() {
    FSeen.clear();
    if (!FLoaded || !TracksDisk || LeadsElsewhere())
        return false;
    TQevFileDump Disk;
    Disk.FileName = FFileName;
    if (!Disk.LoadFile())
        return false;
    const std::size_t Size = static_cast<std::size_t>(Disk.GetSize());
    const std::uint8_t* Data = Disk.Data();
    if (Holds(Disk, FWritten.data(), FWritten.size()) ||
        (FHasTheirs && Holds(Disk, FTheirs.data(), FTheirs.size())))
        return false;
    FSeen.assign(Data, Data + Size);
    return true;
}

bool TSaveDocument::ReloadTheirs() {
    // The name is copied: the load sets the document's own.
    const std::string FileName = FFileName;
    if (!Load(FileName))
        return false;
    // The load keeps only the first version of a day; the one another
    // program wrote is kept whatever the day holds, as a write would keep it.
    const std::string Kept = KeepLoaded();
    if (FHistoryWarning.empty())
        FHistoryWarning = Kept;
    const std::string Warning = THistory::Current().KeepBeforeWrite(FileName);
    if (FHistoryWarning.empty())
        FHistoryWarning = Warning;
    return true;
}

std::string TSaveDocument::KeepTheirs() {
    const std::string Kept = KeepLoaded();
    FTheirs = FSeen;
    FHasTheirs = true;
    return JoinedWarnings(Kept, THistory::Current().KeepBeforeWrite(FFileName));
}

bool TSaveDocument::ReadVersion(const THistory::TVersion& Version, TQevFileDump& Image,
                                std::string& Error) const {
    return ReadVersionImage(FFileName, Version, Image, Error);
}

TWriteResult TSaveDocument::Save(TBackUpPolicy Policy) {
    if (FPartial)
        throw std::logic_error("a save read in part is not written");
    const std::string Kept = KeepLoaded();
    TWriteResult Result = BackUpAndSave(FImage, FBackUpFile, FFileName, Policy);
    Result.HistoryWarning = JoinedWarnings(Kept, Result.HistoryWarning);
    if (Result.Saved)
        Written();
    return Result;
}

void TSaveDocument::Written() {
    Remember();
    // The file now holds every step: undoing one is no longer undoing
    // something unwritten.
    ClearHistory();
    TDocumentChange Change;
    Change.Kind = TDocumentChange::TKind::Written;
    Notify(Change);
}

TWriteResult TSaveDocument::Write(const TOverwriteQuestion& MayOverwrite, int LockTimeoutMs) {
    if (FPartial)
        throw std::logic_error("a save read in part is not written");
    const std::string Kept = KeepLoaded();
    TWriteResult Result = WriteKept(MayOverwrite, LockTimeoutMs);
    Result.HistoryWarning = JoinedWarnings(Kept, Result.HistoryWarning);
    return Result;
}

TWriteResult TSaveDocument::WriteKept(const TOverwriteQuestion& MayOverwrite, int LockTimeoutMs) {
    // The file on disk as it was when the user agreed to overwrite it.
    bool Agreed = false;
    bool AgreedRead = false;
    std::vector<std::uint8_t> AgreedBytes;
    for (;;) {
        TWriteResult Result;
        // Under the lock no writer that locks (mired-cli, another window)
        // changes the file between the check below and the write.
        TSaveLock Lock;
        if (FLoaded && !Lock.Acquire(FFileName, LockTimeoutMs)) {
            Result.LockedOut = true;
            Result.Message = Lock.ErrMsg;
            Result.ErrCode = Lock.ErrCode;
            return Result;
        }
        // A write follows a link at the save's name (the user's own link to
        // the game's folder); one planted since the load would make it
        // replace whatever file it leads to.
        if (LeadsElsewhere()) {
            Result.Message = ReplacedByLinkMessage(FFileName);
            return Result;
        }
        // The file on disk is read once for both questions: does it hold the
        // image already, and has somebody else written it since it was read?
        // Through the lock's handle, which the write step reads, copies and
        // replaces through too.
        TQevFileDump Disk;
        Disk.FileName = FFileName;
        const bool Read =
            FLoaded && Disk.LoadFile(Lock.Held() ? Lock.Handle() : SafeFile::NoHandle);
        const std::size_t DiskSize = Read ? static_cast<std::size_t>(Disk.GetSize()) : 0;
        const bool Matches =
            Read && Holds(Disk, FImage.Data(), static_cast<std::size_t>(FImage.GetSize()));
        // The game may have saved since the file was read: overwriting what it
        // wrote is the user's decision. A file that still holds the bytes read
        // or last written loses nothing to the write, whatever its time says;
        // one that is gone or cannot be read is asked about.
        const bool Theirs =
            TracksDisk && !Matches && (!Read || !Holds(Disk, FWritten.data(), FWritten.size()));
        const bool AsAgreed = Agreed && Read == AgreedRead &&
                              (!Read || Holds(Disk, AgreedBytes.data(), AgreedBytes.size()));
        if (MayOverwrite && FLoaded && Theirs && !AsAgreed) {
            // Asked without the lock, so that no other writer waits on the
            // user; a file that changes again meanwhile is asked about again.
            Lock.Release();
            Agreed = true;
            AgreedRead = Read;
            AgreedBytes.assign(Disk.Data(), Disk.Data() + DiskSize);
            if (!MayOverwrite()) {
                Result.Declined = true;
                return Result;
            }
            continue;
        }
        if (Matches) {
            // Nothing to write: a backup now would replace the state before
            // the last real change with the file as it is.
            Result.Saved = true;
            Result.Message = WrittenMessage;
            Result.BackUpError = NothingToBackUp;
            Written();
            return Result;
        }
        // The write step keeps the lock held here.
        return Save(TBackUpPolicy::GoOn);
    }
}

bool TSaveDocument::ListVersions(TVersionList& List) {
    const std::string Kept = KeepLoaded();
    const bool Listed = ::ListVersions(FFileName, List);
    List.Warning = JoinedWarnings(Kept, List.Warning);
    return Listed;
}

TRestore::TStatus TSaveDocument::Restore(const THistory::TVersion& Version,
                                         const TRestore::TOptions& Options, TRestore& Restore,
                                         bool& Reloaded) {
    const std::string Kept = KeepLoaded();
    const TRestore::TStatus Status = Restore.Run(FFileName, Version, Options, FBackUpFile);
    Restore.Result.HistoryWarning = JoinedWarnings(Kept, Restore.Result.HistoryWarning);
    // The name is copied: the load sets the document's own.
    const std::string FileName = FFileName;
    Reloaded = (Status == TRestore::TStatus::Restored || Status == TRestore::TStatus::Same) &&
               Load(FileName);
    return Status;
}

int TSaveDocument::Subscribe(TListener Listener) {
    FListeners.push_back({FNextId, std::move(Listener)});
    return FNextId++;
}

void TSaveDocument::Unsubscribe(int Id) {
    FListeners.erase(std::remove_if(FListeners.begin(), FListeners.end(),
                                    [Id](const TSubscriber& Each) { return Each.Id == Id; }),
                     FListeners.end());
}

void TSaveDocument::Notify(const TDocumentChange& Change) {
    // Each listener is looked up again before its call: one that another
    // listener took away meanwhile is not called.
    std::vector<int> Ids;
    Ids.reserve(FListeners.size());
    for (const TSubscriber& Each : FListeners)
        Ids.push_back(Each.Id);
    for (const int Id : Ids) {
        const auto Found = std::find_if(FListeners.begin(), FListeners.end(),
                                        [Id](const TSubscriber& Each) { return Each.Id == Id; });
        if (Found == FListeners.end())
            continue;
        const TListener Listener = Found->Listener;
        Listener(Change);
    }
}
