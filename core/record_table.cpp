/*
 * Presents one table of a shared save document as cells that are read, checked and edited as text.
 * Values are fetched from the document on each call and not cached here, so edits made through
 * other views show up at once. Checking and applying share one conversion, which yields either a
 * number or a refusal message. Changes return through the subscription made in the constructor,
 * which narrows each document step to this table's cells.
 */
#include "core/record_table.h"

#include <algorithm>
#include <stdexcept>

#include "core/exception.h"
#include "core/save_document.h"
#include "core/value_text.h"

TRecordTable::TRecordTable(const TTableInfo& Table, TSaveDocument& Document)
    : FTable(Table), FDocument(Document) {
    // The listener captures this, so the object must stay at one address and unsubscribe before it
    // dies.
    FSubscription = FDocument.Subscribe([this](const TDocumentChange& Change) {
        if (Change.Kind == TDocumentChange::TKind::Loaded) {
            if (OnReload)
                OnReload();
            return;
        }
        if (Change.Kind != TDocumentChange::TKind::Edited)
            return;
        std::vector<TCell> Cells;
        // A step touching two fields here and one in another table reports two cells; a step
        // wholly elsewhere reports nothing.
        for (const TFieldPlace& Place : Change.Fields)
            if (Place.Table == &FTable)
                Cells.push_back({Place.Record, Place.Column});
        if (!Cells.empty() && OnChange)
            OnChange(Cells);
    });
}

TRecordTable::~TRecordTable() {
    FDocument.Unsubscribe(FSubscription);
}

TQevFileDump& TRecordTable::Image() const {
    return FDocument.Image();
}

const TFieldInfo& TRecordTable::Field(int Column) const {
    if (Column < 0 || Column >= ColumnCount())
        throw std::out_of_range(std::string(FTable.Name) + " has no column " +
                                std::to_string(Column));
    return FTable.Fields[static_cast<std::size_t>(Column)];
}

void TRecordTable::CheckCell(const TCell& Cell) const {
    if (!HasRecord(FTable, Cell.Record))
        throw std::out_of_range(NoRecordMessage(FTable, std::to_string(Cell.Record)));
    // Called only for its range check; the returned field is dropped.
    Field(Cell.Column);
}

std::uint32_t TRecordTable::Value(const TCell& Cell) const {
    CheckCell(Cell);
    return FDocument.Value({&FTable, Cell.Record, Cell.Column});
}

std::string TRecordTable::Text(const TCell& Cell) const {
    return ValueToText(Value(Cell));
}

std::string TRecordTable::Name(int Record) const {
    if (!HasRecord(FTable, Record))
        throw std::out_of_range(NoRecordMessage(FTable, std::to_string(Record)));
    return RecordName(FDocument.Image(), FTable, Record);
}

// Callers run CheckCell first, since the range rule looks up the field by column. Value is
// meaningful only when the result is true.
bool TRecordTable::Convert(const TCell& Cell, const std::string& Text, std::int32_t& Value,
                           std::string& Message) const {
    try {
        Value = TextToValue(NarrowText(Text));
    } catch (const EConvertError& Error) {
        Message = Error.Message();
        return false;
    }
    // The document's range rule: the value the cell already holds is no
    // edit, and a file's value beyond the range passes untouched, as in the
    // editor's box left unchanged.
    Message = FDocument.Refusal({&FTable, Cell.Record, Cell.Column}, Value);
    return Message.empty();
}

std::string TRecordTable::Check(const TCell& Cell, const std::string& Text) const {
    CheckCell(Cell);
    std::int32_t Value = 0;
    std::string Message;
    Convert(Cell, Text, Value, Message);
    return Message;
}

std::vector<TCellRefusal> TRecordTable::Apply(const std::vector<TCellText>& Texts) {
    for (const TCellText& Text : Texts)
        CheckCell(Text.Cell);

    std::vector<TCellRefusal> Refused;
    std::vector<TFieldEdit> Edits;
    Edits.reserve(Texts.size());
    for (const TCellText& Text : Texts) {
        std::int32_t Value = 0;
        std::string Message;
        // The loop goes on after a refusal so that the caller gets every refused cell at once.
        if (!Convert(Text.Cell, Text.Text, Value, Message))
            Refused.push_back({Text.Cell, std::move(Message)});
        else
            Edits.push_back({{&FTable, Text.Cell.Record, Text.Cell.Column}, Value});
    }
    // A cell named twice takes its last text, and one whose last text gives
    // back the value it held changes nothing: the document sees to both.
    if (Refused.empty())
        FDocument.Apply(Edits, this);
    // An empty result means all texts were accepted, even if no value changed.
    return Refused;
}

std::vector<TCellRefusal> TRecordTable::ApplyToAll(const std::vector<TCell>& Cells,
                                                   const std::string& Text) {
    std::vector<TCellText> Texts;
    Texts.reserve(Cells.size());
    for (const TCell& Cell : Cells)
        Texts.push_back({Cell, Text});
    // The text is converted once per cell because the limit depends on the column: one column may
    // refuse what another takes, and then no cell changes.
    return Apply(Texts);
}

bool TRecordTable::CanUndo() const {
    return FDocument.CanUndo();
}

bool TRecordTable::CanRedo() const {
    return FDocument.CanRedo();
}

bool TRecordTable::Undo() {
    // The listener ignores the origin, so OnChange runs for this table's own steps too, before
    // this call returns.
    return FDocument.Undo(this);
}

bool TRecordTable::Redo() {
    return FDocument.Redo(this);
}
