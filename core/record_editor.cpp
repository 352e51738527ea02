#include "core/record_editor.h"

#include <algorithm>
#include <stdexcept>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "components/save_lock.h"
#include "core/exception.h"
#include "core/history.h"
#include "core/value_text.h"

TRecordEditor::TRecordEditor(const TTableInfo& Table, TQevFileDump& Image,
                             TQevBackUpFile& BackUpFile)
    : FTable(Table), FImage(Image), FBackUpFile(BackUpFile) {}

bool TRecordEditor::Load(const std::string& FileName) {
    FImage.FileName = FileName;
    if (!FImage.LoadFile()) {
        // The image still holds the file loaded before, so the name has to stay
        // that file's: writing it under the new name would replace a file the
        // user never saw with another one's content.
        FImage.FileName = FLoadedFileName;
        return false;
    }
    FLoadedFileName = FileName;
    FLoaded = true;
    FHistoryWarning = THistory::Current().KeepOnLoad(FileName, FImage.Data(),
                                                     static_cast<std::size_t>(FImage.GetSize()));
    CurrentIndex = -1;
    Remember();
    return true;
}

void TRecordEditor::Remember() {
    // The stamp is taken right after the bytes were read or written, so that
    // a later change by another program shows as a different stamp.
    const std::uint8_t* Data = FImage.Data();
    FWritten.assign(Data, Data + FImage.GetSize());
    FStamp = TFileStamp::Of(FLoadedFileName);
}

bool TRecordEditor::ChangedOnDisk() const {
    return FLoaded && TFileStamp::Of(FLoadedFileName) != FStamp;
}

bool TRecordEditor::MatchesDisk() const {
    TQevFileDump Disk;
    Disk.FileName = FLoadedFileName;
    if (!Disk.LoadFile())
        return false;
    return Disk.GetSize() == FImage.GetSize() &&
           std::equal(FImage.Data(), FImage.Data() + FImage.GetSize(), Disk.Data());
}

bool TRecordEditor::HasUnwrittenChanges(const std::vector<std::string>& Texts) const {
    if (!FLoaded)
        return false;
    const std::uint8_t* Data = FImage.Data();
    if (static_cast<std::size_t>(FImage.GetSize()) != FWritten.size() ||
        !std::equal(FWritten.begin(), FWritten.end(), Data))
        return true;
    if (CurrentIndex < 0 || !HasRecord(FTable, CurrentIndex) || Texts.size() != FTable.FieldCount)
        return false;
    // The boxes count as the commit would store them, without storing them;
    // only the image's Offset moves, and it is put back.
    TQevFileDump& Image = FImage;
    const std::int32_t Offset = Image.Offset;
    bool Changed = false;
    for (std::size_t i = 0; i < FTable.FieldCount && !Changed; ++i) {
        const TFieldInfo& Field = FTable.Fields[i];
        try {
            Changed = StoredValue(Field, TextToValue(Texts[i])) !=
                      ReadField(Image, FTable, CurrentIndex, Field);
        } catch (const EConvertError&) {
            Changed = true;
        }
    }
    Image.Offset = Offset;
    return Changed;
}

std::string ShortFileMessage(const TTableInfo& Table, std::int64_t Size) {
    if (Size >= TableEnd(Table))
        return {};
    return "このファイルは " + std::to_string(Size) + " バイトです。セーブデータには " +
           std::to_string(TableEnd(Table)) +
           " バイトが必要です。セーブデータではないかもしれません。";
}

std::string TRecordEditor::ShortFileWarning() const {
    return FLoaded ? ShortFileMessage(FTable, LoadedSize()) : std::string();
}

std::vector<std::string> TRecordEditor::ListNames() {
    std::vector<std::string> Names;
    Names.reserve(static_cast<std::size_t>(FTable.RecordCount));
    for (int Index = 0; Index < FTable.RecordCount; ++Index)
        Names.push_back(RecordName(FImage, FTable, Index));
    return Names;
}

namespace {

void CheckIndex(const TTableInfo& Table, int Index) {
    if (!HasRecord(Table, Index))
        throw std::out_of_range(NoRecordMessage(Table, std::to_string(Index)));
}

} // namespace

std::vector<std::string> TRecordEditor::ShowRecord(int Index) {
    CheckIndex(FTable, Index);
    std::vector<std::string> Texts;
    Texts.reserve(FTable.FieldCount);
    for (std::size_t i = 0; i < FTable.FieldCount; ++i)
        Texts.push_back(ValueToText(ReadField(FImage, FTable, Index, FTable.Fields[i])));
    return Texts;
}

void TRecordEditor::CommitRecord(int Index, const std::vector<std::string>& Texts) {
    CheckIndex(FTable, Index);
    if (Texts.size() != FTable.FieldCount)
        throw std::invalid_argument(std::string(FTable.Name) + " records take " +
                                    std::to_string(FTable.FieldCount) + " texts, not " +
                                    std::to_string(Texts.size()));
    // One box at a time, so that a text that does not convert leaves the boxes
    // before it stored, as the user sees them being taken in screen order.
    for (std::size_t i = 0; i < FTable.FieldCount; ++i) {
        const TFieldInfo& Field = FTable.Fields[i];
        const std::int32_t Value = TextToValue(Texts[i]);
        // Storing what a field already holds changes nothing, but for a field
        // past the end of a short file, which it would lengthen with zeros the
        // user never typed; so such a store is left out.
        if (StoredValue(Field, Value) != ReadField(FImage, FTable, Index, Field))
            StoreField(FImage, FTable, Index, Field, Value);
    }
}

std::optional<std::vector<std::string>>
TRecordEditor::ChangeSelection(int ItemIndex, const std::vector<std::string>& Texts) {
    if (ItemIndex >= 0)
        CheckIndex(FTable, ItemIndex);
    if (CurrentIndex >= 0)
        CommitRecord(CurrentIndex, Texts);
    CurrentIndex = ItemIndex < 0 ? -1 : ItemIndex;
    if (ItemIndex < 0)
        return std::nullopt;
    return ShowRecord(ItemIndex);
}

void TRecordEditor::CommitShown(const std::vector<std::string>& Texts) {
    if (CurrentIndex >= 0)
        CommitRecord(CurrentIndex, Texts);
}

int TRecordEditor::FirstRefusedBox(const std::vector<std::string>& Texts) {
    if (CurrentIndex < 0)
        return -1;
    if (Texts.size() != FTable.FieldCount)
        CommitRecord(CurrentIndex, Texts); // throws for the wrong count
    for (std::size_t i = 0; i < FTable.FieldCount; ++i) {
        std::int32_t Value = 0;
        try {
            Value = TextToValue(Texts[i]);
        } catch (const EConvertError&) {
            // The boxes before this one are all in range: the commit stores
            // them and stops here with the same error, as a commit does.
            CommitRecord(CurrentIndex, Texts);
            throw;
        }
        const TFieldInfo& Field = FTable.Fields[i];
        if (!MayStore(Field, Value, ReadField(FImage, FTable, CurrentIndex, Field)))
            return static_cast<int>(i);
    }
    return -1;
}

bool TRecordEditor::BoxInRange(std::size_t Box, const std::string& Text) const {
    const TFieldInfo& Field = FTable.Fields[Box];
    const std::int32_t Value = TextToValue(Text);
    if (CurrentIndex < 0 || !HasRecord(FTable, CurrentIndex))
        return InFieldRange(Field, Value);
    const std::int32_t Offset = FImage.Offset;
    const bool Inside = MayStore(Field, Value, ReadField(FImage, FTable, CurrentIndex, Field));
    FImage.Offset = Offset;
    return Inside;
}

TWriteResult TRecordEditor::Write(const std::vector<std::string>& Texts,
                                  const TOverwriteQuestion& MayOverwrite) {
    TWriteResult Result;
    // Checked before anything is stored, so that a refused value leaves the
    // image and the file as they were and the user can mend the box.
    Result.RefusedBox = FirstRefusedBox(Texts);
    if (Result.RefusedBox >= 0) {
        Result.Message = RangeMessage(FTable.Fields[static_cast<std::size_t>(Result.RefusedBox)]);
        return Result;
    }
    CommitShown(Texts);
    // The file on disk as the user agreed to overwrite it, once asked.
    std::optional<TFileStamp> Agreed;
    for (;;) {
        // Under the lock, the file on disk cannot change between the check
        // and the write by any writer that locks (mired-cli, another window).
        TSaveLock Lock;
        if (FLoaded && !Lock.Acquire(FLoadedFileName, LockTimeoutMs)) {
            Result.LockedOut = true;
            Result.Message = Lock.ErrMsg;
            Result.ErrCode = Lock.ErrCode;
            return Result;
        }
        // The game (or another program) may have saved since the file was
        // read: overwriting it is the user's decision, made without holding
        // anyone up.
        if (MayOverwrite && ChangedOnDisk() && !MatchesDisk()) {
            const TFileStamp Now = TFileStamp::Of(FLoadedFileName);
            if (!Agreed || *Agreed != Now) {
                Lock.Release();
                Agreed = Now;
                if (!MayOverwrite()) {
                    Result.Declined = true;
                    return Result;
                }
                continue;
            }
        }
        if (FLoaded && MatchesDisk()) {
            // Nothing to write: a backup now would replace the state before
            // the last real change with the file as it is.
            Result.Saved = true;
            Result.Message = WrittenMessage;
            Result.BackUpError = "no backup made: the file already holds the image";
        } else {
            Result = BackUpAndSave(FImage, FBackUpFile, FLoadedFileName);
        }
        if (Result.Saved)
            Remember();
        return Result;
    }
}

TWriteResult BackUpAndSave(TQevFileDump& Image, TQevBackUpFile& BackUpFile,
                           const std::string& FileName, TBackUpPolicy Policy, int LockTimeoutMs) {
    TWriteResult Result;
    // Every write holds the save's lock: a caller's, or the step's own.
    TSaveLock Own;
    if (!TSaveLock::HeldHere(FileName) && !Own.Acquire(FileName, LockTimeoutMs)) {
        Result.LockedOut = true;
        Result.Message = Own.ErrMsg;
        Result.ErrCode = Own.ErrCode;
        return Result;
    }
    Result.HistoryWarning = THistory::Current().KeepBeforeWrite(FileName);
    if (Policy == TBackUpPolicy::Skip) {
        Result.BackUpError = "no backup made: asked not to";
    } else if (TrimText(FileName) != FileName) {
        Result.BackUpError = "no backup made: the file name begins or ends with a blank";
    } else {
        BackUpFile.OrgFileName = FileName;
        // Emptied so that the backup name is derived from the file every time.
        BackUpFile.BackUpFileName.clear();
        // Staged only: the earlier backup gives way once the save is written.
        Result.BackedUp = BackUpFile.StageBackUp();
        if (!Result.BackedUp) {
            Result.BackUpError = BackUpFile.ErrMsg;
            Result.BackUpErrCode = BackUpFile.ErrCode;
        }
    }
    Image.FileName = FileName;
    if (Policy == TBackUpPolicy::Required && !Result.BackedUp) {
        Result.Message = Result.BackUpError;
        Result.ErrCode = Result.BackUpErrCode;
        return Result;
    }
    Result.Saved = Image.SaveFile();
    Result.Message = Result.Saved ? std::string(WrittenMessage) : Image.ErrMsg;
    Result.ErrCode = Result.Saved ? 0 : Image.ErrCode;
    Result.NotDurableCode = Result.Saved ? Image.NotDurableCode : 0;
    if (Result.BackedUp && !Result.Saved) {
        BackUpFile.DiscardBackUp();
    } else if (Result.BackedUp && !BackUpFile.CommitBackUp()) {
        Result.BackedUp = false;
        Result.BackUpError = BackUpFile.ErrMsg;
        Result.BackUpErrCode = BackUpFile.ErrCode;
    }
    return Result;
}

bool MayStore(const TFieldInfo& Field, std::int32_t Value, std::uint32_t Held) {
    const bool Unchanged = Value >= 0 && static_cast<std::uint32_t>(Value) == Held;
    return Unchanged || InFieldRange(Field, Value);
}
