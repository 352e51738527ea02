/*
 * Keeps a sorted and filtered list of record indexes over a table and translates between its rows
 * and columns and the table's cells. Reload fills the name caches, then Arrange derives the shown
 * rows from them and from the current sort and filter; SetSort and SetFilter run Arrange again,
 * while edits do not. Edits are gathered in view cells, turned into table cells and handed over in
 * a single Apply, and only when no refusal was found before it. Refusals that come back from the
 * table are mapped to view cells again, so callers deal in rows and columns of the view.
 */
#include "views/record_view.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "core/exception.h"
#include "core/tab_separated.h"
#include "core/value_text.h"
#include "text/name_match.h"
#include "text/sjis.h"

const char* const TRecordView::NumberLabel = "番号";
const char* const TRecordView::NameLabel = "名前";
const char* const TRecordView::NumberRefusal = "番号は変更できません。";
const char* const TRecordView::NameRefusal = "名前は変更できません。";
const char* const TRecordView::OutsideRefusal = "貼り付ける範囲が表からはみ出します。";

TRecordView::TRecordView(TRecordTable& Table) : FTable(Table) {
    Reload();
}

// Both caches are indexed by record, not by row, and must be complete before Arrange, which sorts
// by and searches in FFolded.
void TRecordView::Reload() {
    FNames.clear();
    FFolded.clear();
    FNames.reserve(static_cast<std::size_t>(FTable.RecordCount()));
    FFolded.reserve(static_cast<std::size_t>(FTable.RecordCount()));
    for (int Record = 0; Record < FTable.RecordCount(); ++Record) {
        FNames.push_back(DecodeSjis(FTable.Name(Record)));
        FFolded.push_back(FoldName(FNames.back()));
    }
    Arrange();
}

// Orders all records first and filters second, so the rows kept stay in sorted order. FRows and
// FRowOf are rebuilt together, as each is the inverse of the other.
void TRecordView::Arrange() {
    std::vector<int> Order(static_cast<std::size_t>(FTable.RecordCount()));
    std::iota(Order.begin(), Order.end(), 0);
    if (IsField(FSortColumn)) {
        // The column's values are read once, by record, so that the comparison looks them up here
        // and not in the table.
        std::vector<std::uint32_t> Values;
        Values.reserve(Order.size());
        for (int Record = 0; Record < FTable.RecordCount(); ++Record)
            Values.push_back(FTable.Value({Record, FSortColumn - FirstField}));
        const auto Before = [&Values, this](int A, int B) {
            const std::uint32_t First = Values[static_cast<std::size_t>(A)];
            const std::uint32_t Second = Values[static_cast<std::size_t>(B)];
            // Descending swaps the operands instead of reversing the result, which keeps ties in
            // record order: values 5, 9, 5 of records 0, 1, 2 give 1, 0, 2, where a reversed
            // ascending sort would give 1, 2, 0.
            return FDescending ? Second < First : First < Second;
        };
        std::stable_sort(Order.begin(), Order.end(), Before);
    } else if (FSortColumn == NameColumn) {
        SortByName(Order);
    } else if (FSortColumn >= 0 && FSortColumn < FirstField && FDescending) {
        // Only the number column gets here. Order already counts upward and has no ties, so a
        // plain reversal is enough.
        std::reverse(Order.begin(), Order.end());
    }

    FRows.clear();
    // Sized for all records, hidden ones included, and done before Order is moved from below. If
    // the filter keeps records 4 and 7, FRows is {4, 7}, FRowOf[4] is 0, FRowOf[7] is 1 and the
    // others stay -1.
    FRowOf.assign(Order.size(), -1);
    if (!FFilter.empty()) {
        // The typed text is folded just as the cached names were; without that the substring
        // search would miss names that differ only in kana or width.
        const std::string Typed = FoldName(FFilter);
        for (const int Record : Order)
            if (FFolded[static_cast<std::size_t>(Record)].find(Typed) != std::string::npos)
                FRows.push_back(Record);
    } else {
        FRows = std::move(Order);
    }
    for (std::size_t Row = 0; Row < FRows.size(); ++Row)
        FRowOf[static_cast<std::size_t>(FRows[Row])] = static_cast<int>(Row);
}

void TRecordView::SortByName(std::vector<int>& Order) const {
    // As the filter reads names: kana of either kind and width alike, then
    // by character; ties (and equal names) in record order.
    const auto Before = [this](int A, int B) {
        const std::string& First = FFolded[static_cast<std::size_t>(A)];
        const std::string& Second = FFolded[static_cast<std::size_t>(B)];
        return FDescending ? Second < First : First < Second;
    };
    std::stable_sort(Order.begin(), Order.end(), Before);
}

int TRecordView::RecordAt(int Row) const {
    if (Row < 0 || Row >= RowCount())
        throw std::out_of_range("the view has no row " + std::to_string(Row));
    return FRows[static_cast<std::size_t>(Row)];
}

// A record the table does not have gives -1 as well, the same answer as for a hidden one.
int TRecordView::RowOf(int Record) const {
    if (!HasRecord(FTable.Table(), Record))
        return -1;
    return FRowOf[static_cast<std::size_t>(Record)];
}

std::string TRecordView::HeaderText(int Column) const {
    if (Column == NumberColumn)
        return NumberLabel;
    if (Column == NameColumn)
        return NameLabel;
    return FTable.Field(Column - FirstField).Label;
}

// The reference points into FNames, so it must not be held across a Reload, which clears that
// vector.
const std::string& TRecordView::DisplayName(int Record) const {
    if (!HasRecord(FTable.Table(), Record))
        throw std::out_of_range(NoRecordMessage(FTable.Table(), std::to_string(Record)));
    return FNames[static_cast<std::size_t>(Record)];
}

// With record 7 shown in row 0, view cell {0, 3} becomes table cell {7, 1}.
TCell TRecordView::TableCell(const TViewCell& Cell) const {
    if (!IsField(Cell.Column))
        throw std::out_of_range("the view has no field column " + std::to_string(Cell.Column));
    return {RecordAt(Cell.Row), Cell.Column - FirstField};
}

// The row is checked first, whatever the column; a column that is neither number, name nor field
// ends in the exception of TableCell.
std::string TRecordView::Text(const TViewCell& Cell) const {
    const int Record = RecordAt(Cell.Row);
    if (Cell.Column == NumberColumn)
        return std::to_string(Record);
    if (Cell.Column == NameColumn)
        return FNames[static_cast<std::size_t>(Record)];
    return FTable.Text(TableCell(Cell));
}

// An unknown column is stored as -1 and drops Descending too, so SortDescending is true only while
// a column is sorted by.
void TRecordView::SetSort(int Column, bool Descending) {
    FSortColumn = Column >= 0 && Column < ColumnCount() ? Column : -1;
    FDescending = FSortColumn >= 0 && Descending;
    Arrange();
}

void TRecordView::SetFilter(const std::string& Typed) {
    FFilter = Typed;
    Arrange();
}

std::string TRecordView::CheckFixed(const TViewCell& Cell, const std::string& Text) const {
    // A block copied with its numbers and names pastes back over them: only a
    // cell that would change them is refused.
    if (Text == this->Text(Cell))
        return {};
    if (Cell.Column == NumberColumn) {
        // Typed numbers ("007", "７") that name the same record are the same.
        try {
            // Text that raises EConvertError falls through the empty catch to NumberRefusal, like
            // the number of another record.
            if (TextToValue(NarrowText(Text)) == RecordAt(Cell.Row))
                return {};
        } catch (const EConvertError&) {
        }
        return NumberRefusal;
    }
    return NameRefusal;
}

// A record that is not shown gets row -1 here; RefusalReport then prints its message without a
// cell prefix.
std::vector<TViewRefusal> TRecordView::ToView(const std::vector<TCellRefusal>& Refusals) const {
    std::vector<TViewRefusal> Out;
    Out.reserve(Refusals.size());
    for (const TCellRefusal& Refusal : Refusals)
        Out.push_back(
            {{RowOf(Refusal.Cell.Record), Refusal.Cell.Column + FirstField}, Refusal.Message});
    return Out;
}

std::vector<TViewRefusal> TRecordView::SetText(const TViewCell& Cell, const std::string& Text) {
    return SetAll({Cell}, Text);
}

// The first pass only sorts the cells into fixed ones, compared with their own text, and field
// cells, collected for Apply. An exception for a bad cell therefore leaves the table as it was.
std::vector<TViewRefusal> TRecordView::SetAll(const std::vector<TViewCell>& Cells,
                                              const std::string& Text) {
    std::vector<TViewRefusal> Refused;
    std::vector<TCellText> Texts;
    Texts.reserve(Cells.size());
    for (const TViewCell& Cell : Cells) {
        // Called only for its exception on a row outside the view; a number or name cell must pass
        // this test as well.
        RecordAt(Cell.Row);
        if (Cell.Column < 0 || Cell.Column >= ColumnCount())
            throw std::out_of_range("the view has no column " + std::to_string(Cell.Column));
        if (!IsField(Cell.Column)) {
            std::string Message = CheckFixed(Cell, Text);
            if (!Message.empty())
                Refused.push_back({Cell, std::move(Message)});
            continue;
        }
        Texts.push_back({TableCell(Cell), Text});
    }
    if (Refused.empty())
        return ToView(FTable.Apply(Texts));
    // Every refusal is told, also those of the fields, though nothing is applied.
    for (const TCellText& Cell : Texts) {
        std::string Message = FTable.Check(Cell.Cell, Cell.Text);
        if (!Message.empty())
            Refused.push_back(
                {{RowOf(Cell.Cell.Record), Cell.Cell.Column + FirstField}, std::move(Message)});
    }
    // Fixed cells were collected before field cells, so the list needs reordering: (0,1), (1,1),
    // (0,2), (1,2) becomes (0,1), (0,2), (1,1), (1,2).
    std::stable_sort(Refused.begin(), Refused.end(),
                     [](const TViewRefusal& A, const TViewRefusal& B) {
                         return A.Cell.Row != B.Cell.Row ? A.Cell.Row < B.Cell.Row
                                                         : A.Cell.Column < B.Cell.Column;
                     });
    return Refused;
}

std::vector<TViewRefusal> TRecordView::Paste(const TViewCell& At, const std::string& Clipboard) {
    // Only what can land in the view is kept of the clipboard's text.
    const auto Room = [](int Count, int From) {
        // Counts the rows or columns left from the start cell on: 10 rows from row 3 leave 7, and
        // a start outside the view leaves 0.
        return From >= 0 && From < Count ? static_cast<std::size_t>(Count - From) : 0;
    };
    TTabCut Cut;
    const auto Block =
        ParseTabSeparated(Clipboard, Room(RowCount(), At.Row), Room(ColumnCount(), At.Column), Cut);
    std::vector<TViewRefusal> Refused;
    std::vector<TCellText> Texts;
    for (std::size_t i = 0; i < Block.size(); ++i) {
        for (std::size_t j = 0; j < Block[i].size(); ++j) {
            // Block positions are offsets from At: with At {4, 2}, the block's cell (1, 2) lands
            // in row 5, column 4.
            const TViewCell Cell{At.Row + static_cast<int>(i), At.Column + static_cast<int>(j)};
            const std::string& Text = Block[i][j];
            // A gap in a spreadsheet's block sets nothing, as in mired-cli's
            // import.
            if (Text.empty())
                continue;
            if (!IsField(Cell.Column)) {
                std::string Message = CheckFixed(Cell, Text);
                if (!Message.empty())
                    Refused.push_back({Cell, std::move(Message)});
                continue;
            }
            const TCell Target = TableCell(Cell);
            // Each field is checked here rather than left to Apply, so that its refusal takes its
            // place among those of the number and name cells, in row and column order.
            std::string Message = FTable.Check(Target, Text);
            if (!Message.empty())
                Refused.push_back({Cell, std::move(Message)});
            // A refused cell is added too, which has no effect: Apply is reached only when Refused
            // is empty.
            Texts.push_back({Target, Text});
        }
    }
    if (Cut.Any) {
        // One line says it, however many cells lie outside.
        const TViewCell Outside{At.Row + static_cast<int>(Cut.Row),
                                At.Column + static_cast<int>(Cut.Cell)};
        // The loops above filled Refused in row and column order, so inserting before the first
        // later cell keeps it: an outside cell (2, 6) goes between refusals at (2, 3) and (5, 1).
        const auto Later = std::find_if(Refused.begin(), Refused.end(), [&](const auto& R) {
            return R.Cell.Row > Outside.Row ||
                   (R.Cell.Row == Outside.Row && R.Cell.Column > Outside.Column);
        });
        Refused.insert(Later, {Outside, OutsideRefusal});
    }
    if (!Refused.empty())
        return Refused;
    return ToView(FTable.Apply(Texts));
}

std::vector<TViewRefusal> TRecordView::PasteInto(const std::vector<TViewCell>& Selection,
                                                 const std::string& Clipboard) {
    if (Selection.empty())
        return {};
    // Two cells at most tell a single cell from a block.
    TTabCut Cut;
    // This parse only classifies the clipboard; Paste parses the whole text again with the view's
    // own limits. Cut.Any has to be tested with the size, since it tells that something was left
    // out.
    const auto Block = ParseTabSeparated(Clipboard, 2, 2, Cut);
    if (Block.size() == 1 && Block.front().size() == 1 && !Cut.Any && Selection.size() > 1)
        return Block.front().front().empty() ? std::vector<TViewRefusal>{}
                                             : SetAll(Selection, Block.front().front());
    // Smallest row and smallest column are taken separately, so the corner need not be a selected
    // cell: (2, 5) and (4, 3) give (2, 3).
    TViewCell TopLeft = Selection.front();
    for (const TViewCell& Cell : Selection) {
        TopLeft.Row = std::min(TopLeft.Row, Cell.Row);
        TopLeft.Column = std::min(TopLeft.Column, Cell.Column);
    }
    return Paste(TopLeft, Clipboard);
}

// After the clipping a rectangle wholly outside, or any in a view without rows, has its end before
// its start, so the loops add nothing.
std::string TRecordView::Copy(int Top, int Left, int Bottom, int Right) const {
    Top = std::max(Top, 0);
    Left = std::max(Left, 0);
    Bottom = std::min(Bottom, RowCount() - 1);
    Right = std::min(Right, ColumnCount() - 1);
    std::vector<std::vector<std::string>> Rows;
    for (int Row = Top; Row <= Bottom; ++Row) {
        std::vector<std::string> Cells;
        for (int Column = Left; Column <= Right; ++Column)
            Cells.push_back(Text({Row, Column}));
        if (!Cells.empty())
            Rows.push_back(std::move(Cells));
    }
    return FormatTabSeparated(Rows);
}

std::string TRecordView::RefusalReport(const std::vector<TViewRefusal>& Refusals,
                                       std::size_t Lines) const {
    std::string Report;
    for (std::size_t i = 0; i < Refusals.size() && i < Lines; ++i) {
        const TViewRefusal& Refusal = Refusals[i];
        if (!Report.empty())
            Report += '\n';
        const TViewCell& Cell = Refusal.Cell;
        // Only a cell inside the view can be named by record and column head. A block that does
        // not fit is reported past the end, where RecordAt would throw, so its message stands
        // alone.
        if (Cell.Row >= 0 && Cell.Row < RowCount() && Cell.Column >= 0 &&
            Cell.Column < ColumnCount()) {
            const int Record = RecordAt(Cell.Row);
            Report += std::to_string(Record) + " " + FNames[static_cast<std::size_t>(Record)] +
                      " " + HeaderText(Cell.Column) + ": ";
        }
        Report += Refusal.Message;
    }
    // Counts what the loop left out: 14 refusals with Lines at 10 end in "ほか 4 件".
    if (Refusals.size() > Lines)
        Report += "\nほか " + std::to_string(Refusals.size() - Lines) + " 件";
    return Report;
}
