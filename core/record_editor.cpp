#include "core/record_editor.h"

#include <algorithm>
#include <stdexcept>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "components/save_lock.h"
#include "core/exception.h"
#include "core/history.h"
#include "core/save_document.h"
#include "core/value_text.h"

TRecordEditor::TRecordEditor(const TTableInfo& Table, TSaveDocument& Document)
    : FTable(Table), FDocument(Document), FImage(Document.Image()) {}

bool TRecordEditor::Load(const std::string& FileName) {
    if (!FDocument.Load(FileName))
        return false;
    CurrentIndex = -1;
    return true;
}

const std::string& TRecordEditor::HistoryWarning() const {
    return FDocument.HistoryWarning();
}

const std::string& TRecordEditor::LoadedFileName() const {
    return FDocument.FileName();
}

bool TRecordEditor::IsLoaded() const {
    return FDocument.IsLoaded();
}

std::int32_t TRecordEditor::LoadedSize() const {
    return FDocument.LoadedSize();
}

bool TRecordEditor::HasUnwrittenChanges(const std::vector<std::string>& Texts) const {
    if (!IsLoaded())
        return false;
    if (FDocument.HasUnwrittenChanges())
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
    return IsLoaded() ? ShortFileMessage(FTable, LoadedSize()) : std::string();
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
    // In screen order, so that a text that does not convert leaves the boxes
    // before it stored, as the user sees them being taken; what they store is
    // one step of the document's history either way. The document leaves out
    // what a field already holds.
    std::vector<TFieldEdit> Edits;
    Edits.reserve(FTable.FieldCount);
    for (std::size_t i = 0; i < FTable.FieldCount; ++i) {
        std::int32_t Value = 0;
        try {
            Value = TextToValue(Texts[i]);
        } catch (const EConvertError&) {
            FDocument.Apply(Edits, this);
            throw;
        }
        Edits.push_back({{&FTable, Index, static_cast<int>(i)}, Value});
    }
    FDocument.Apply(Edits, this);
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
    return FDocument.Write(MayOverwrite, LockTimeoutMs);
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
    // One descriptor for the whole step, the lock's: the history's copy, the
    // backup's source and the replacement's look at the file it replaces
    // are all taken through it, so that the save is opened only for the lock
    // and replaced once. Each step checks that the name still names it (a
    // program that does not lock, the game, may have put another file in
    // its place) and otherwise works from the name, as without a lock.
    const std::intptr_t Held = Own.Held() ? Own.Handle() : TSaveLock::HeldHandle(FileName);
    Result.HistoryWarning = THistory::Current().KeepBeforeWrite(FileName, Held);
    if (Policy == TBackUpPolicy::Skip) {
        Result.BackUpError = "no backup made: asked not to";
    } else if (TrimText(FileName) != FileName) {
        Result.BackUpError = "no backup made: the file name begins or ends with a blank";
    } else {
        BackUpFile.OrgFileName = FileName;
        // Emptied so that the backup name is derived from the file every time.
        BackUpFile.BackUpFileName.clear();
        // Staged only: the earlier backup gives way once the save is written.
        Result.BackedUp = BackUpFile.StageBackUp(Held);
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
    Result.Saved = Image.SaveFile(Held);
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
