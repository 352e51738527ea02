/*
 * Turns texts typed for table cells into stored field values and keeps the edits as replayable
 * steps. Apply converts every text before anything is stored, builds one step of old and new
 * values, and hands it to Replay, which Undo and Redo also use, so it is the one place here that
 * writes to the image. FDone splits FSteps: the steps before it are in effect, those from it on
 * are undone and wait for Redo.
 */
#include "core/record_table.h"

#include <algorithm>
#include <stdexcept>

#include "core/exception.h"
#include "core/value_text.h"

TRecordTable::TRecordTable(const TTableInfo& Table, TQevFileDump& Image)
    : FTable(Table), FImage(Image) {}

const TFieldInfo& TRecordTable::Field(int Column) const {
    if (Column < 0 || Column >= ColumnCount())
        throw std::out_of_range(std::string(FTable.Name) + " has no column " +
                                std::to_string(Column));
    return FTable.Fields[static_cast<std::size_t>(Column)];
}

void TRecordTable::CheckCell(const TCell& Cell) const {
    if (!HasRecord(FTable, Cell.Record))
        throw std::out_of_range(NoRecordMessage(FTable, std::to_string(Cell.Record)));
    // Called only for its throw on a bad column; the result is not needed.
    Field(Cell.Column);
}

std::uint32_t TRecordTable::Value(const TCell& Cell) const {
    CheckCell(Cell);
    return ReadField(FImage, FTable, Cell.Record, Field(Cell.Column));
}

std::string TRecordTable::Text(const TCell& Cell) const {
    return ValueToText(Value(Cell));
}

// The check has to be made here, because RecordName computes an offset from any index without
// testing it.
std::string TRecordTable::Name(int Record) const {
    if (!HasRecord(FTable, Record))
        throw std::out_of_range(NoRecordMessage(FTable, std::to_string(Record)));
    return RecordName(FImage, FTable, Record);
}

// Message is written only on refusal. The comparison with the held value is made in 64 bits, so
// that a negative Value cannot equal a large unsigned one, and it must come before the range test.
bool TRecordTable::Convert(const TCell& Cell, const std::string& Text, std::int32_t& Value,
                           std::string& Message) const {
    try {
        Value = TextToValue(NarrowText(Text));
    } catch (const EConvertError& Error) {
        Message = Error.Message();
        return false;
    }
    // The value the cell already holds is no edit: a file's value beyond the
    // range passes untouched, as in the editor's box left unchanged.
    if (static_cast<std::int64_t>(Value) == static_cast<std::int64_t>(this->Value(Cell)))
        return true;
    const TFieldInfo& Info = Field(Cell.Column);
    if (!InFieldRange(Info, Value)) {
        Message = RangeMessage(Info);
        return false;
    }
    return true;
}

std::string TRecordTable::Check(const TCell& Cell, const std::string& Text) const {
    CheckCell(Cell);
    std::int32_t Value = 0;
    std::string Message;
    // The result can be dropped: Message stays empty when the text is taken.
    Convert(Cell, Text, Value, Message);
    return Message;
}

std::vector<TCellRefusal> TRecordTable::Apply(const std::vector<TCellText>& Texts) {
    // A separate pass, so that a bad cell throws before any work and the Slot keys below stay
    // within bounds.
    for (const TCellText& Text : Texts)
        CheckCell(Text.Cell);

    std::vector<TCellRefusal> Refused;
    TStep Step;
    // Where each cell stands in Step, so that a cell named twice is one change.
    std::vector<int> Slot(static_cast<std::size_t>(RecordCount() * ColumnCount()), -1);
    for (const TCellText& Text : Texts) {
        std::int32_t Value = 0;
        std::string Message;
        if (!Convert(Text.Cell, Text.Text, Value, Message)) {
            // Goes on after a refusal so that the caller gets all of them at once.
            Refused.push_back({Text.Cell, std::move(Message)});
            continue;
        }
        // Cells are numbered row by row: with 10 columns, record 3, column 4 has key 34.
        const std::size_t Key =
            static_cast<std::size_t>(Text.Cell.Record * ColumnCount() + Text.Cell.Column);
        if (Slot[Key] >= 0) {
            // Before stays as first read, since nothing is stored until Replay.
            Step[static_cast<std::size_t>(Slot[Key])].After = Value;
            continue;
        }
        Slot[Key] = static_cast<int>(Step.size());
        Step.push_back({Text.Cell, this->Value(Text.Cell), Value});
    }
    if (!Refused.empty())
        return Refused;

    // A cell whose last text gives back the value it held changes nothing.
    Step.erase(std::remove_if(Step.begin(), Step.end(),
                              [this](const TChange& Change) {
                                  return StoredValue(Field(Change.Cell.Column), Change.After) ==
                                         Change.Before;
                              }),
               Step.end());
    if (Step.empty())
        return Refused;
    // Cuts off the undone steps before the new one is added: with 3 steps and 1 undone, FDone is
    // 2, the third step is dropped, and the new one takes its place.
    FSteps.resize(FDone);
    FSteps.push_back(std::move(Step));
    FDone = FSteps.size();
    Replay(FSteps.back(), true);
    return Refused;
}

// The range is tested per cell, so 150 set on Gold (to 9999) and FloodControl (to 100) is refused
// for the second, unless it already holds 150, and then neither changes.
std::vector<TCellRefusal> TRecordTable::ApplyToAll(const std::vector<TCell>& Cells,
                                                   const std::string& Text) {
    std::vector<TCellText> Texts;
    Texts.reserve(Cells.size());
    for (const TCell& Cell : Cells)
        Texts.push_back({Cell, Text});
    return Apply(Texts);
}

void TRecordTable::Replay(const TStep& Step, bool Forward) {
    std::vector<TCell> Cells;
    Cells.reserve(Step.size());
    for (const TChange& Change : Step) {
        const TFieldInfo& Info = Field(Change.Cell.Column);
        // The value as the field holds it, cut to its width, to be comparable with what Value
        // reads. If a step took 40 to 50 and a box has since stored 60, Undo finds 60 instead of
        // 50 and skips the cell.
        const std::uint32_t After = StoredValue(Info, Change.After);
        // Another view of the image (the editor's boxes) may have stored a
        // value of its own here since: that later edit is kept, and the cell
        // is left out of the replay rather than put back over it.
        if (Value(Change.Cell) != (Forward ? Change.Before : After))
            continue;
        StoreField(FImage, FTable, Change.Cell.Record, Info,
                   Forward ? Change.After : static_cast<std::int32_t>(Change.Before));
        Cells.push_back(Change.Cell);
    }
    ++FGeneration;
    if (OnChange)
        OnChange(Cells);
}

bool TRecordTable::Undo() {
    if (!CanUndo())
        return false;
    // Moves back first, so that FDone indexes the last step in effect; Redo uses it unmoved, as it
    // already indexes the first undone step.
    --FDone;
    Replay(FSteps[FDone], false);
    return true;
}

bool TRecordTable::Redo() {
    if (!CanRedo())
        return false;
    Replay(FSteps[FDone], true);
    ++FDone;
    return true;
}

void TRecordTable::ClearHistory() {
    FSteps.clear();
    FDone = 0;
}
