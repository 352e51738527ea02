#include "core/record_editor.h"

#include <stdexcept>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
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
    CurrentIndex = -1;
    return true;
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

TWriteResult TRecordEditor::Write(const std::vector<std::string>& Texts) {
    if (CurrentIndex >= 0)
        CommitRecord(CurrentIndex, Texts);
    return BackUpAndSave(FImage, FBackUpFile, FLoadedFileName);
}

TWriteResult BackUpAndSave(TQevFileDump& Image, TQevBackUpFile& BackUpFile,
                           const std::string& FileName) {
    TWriteResult Result;
    if (TrimText(FileName) != FileName) {
        Result.BackUpError = "no backup made: the file name begins or ends with a blank";
    } else {
        BackUpFile.OrgFileName = FileName;
        // Emptied so that the backup name is derived from the file every time.
        BackUpFile.BackUpFileName.clear();
        Result.BackedUp = BackUpFile.BackUp();
        if (!Result.BackedUp)
            Result.BackUpError = BackUpFile.ErrMsg;
    }
    Image.FileName = FileName;
    Result.Saved = Image.SaveFile();
    Result.Message = Result.Saved ? std::string(WrittenMessage) : Image.ErrMsg;
    return Result;
}

bool InRange(const std::string& Text, const TFieldInfo& Field) {
    return InFieldRange(Field, TextToValue(Text));
}
