#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/record_table.h"

/// A cell of the view: row Row of the rows shown, column Column of
/// NumberColumn, NameColumn and the fields after them.
struct TViewCell {
    int Row = 0;
    int Column = 0;
};

/// Why a cell of an edit or a paste was refused, at the view's row and
/// column (a row or column at or past the end for a block that does not fit).
struct TViewRefusal {
    TViewCell Cell;
    std::string Message; ///< UTF-8
};

/// The rows a table window shows of a TRecordTable, and its edits in the
/// window's own rows and columns: sorted by a column, kept by a filter on
/// the names, without moving any record. Column NumberColumn holds the
/// record's number (its index, as mired-cli counts), NameColumn its list
/// text decoded from Shift-JIS, and column FirstField + i field i of the
/// table (screen order). Texts are UTF-8.
///
/// The rows are worked out when the sort or the filter is set, or on
/// Reload, and stay as they are over edits (a row does not run away from
/// the cell just typed into); SetSort again sorts by the values as they are
/// now. Names are decoded once per Reload.
class TRecordView {
public:
    static constexpr int NumberColumn = 0;
    static constexpr int NameColumn = 1;
    static constexpr int FirstField = 2;

    /// Text of the column head of NumberColumn and of NameColumn.
    static const char* const NumberLabel; ///< "番号"
    static const char* const NameLabel;   ///< "名前"

    /// The message of a changed number or name: "番号は変更できません。",
    /// "名前は変更できません。".
    static const char* const NumberRefusal;
    static const char* const NameRefusal;
    /// The message of a pasted block that reaches past the rows shown or the
    /// last column: "貼り付ける範囲が表からはみ出します。".
    static const char* const OutsideRefusal;

    explicit TRecordView(TRecordTable& Table);

    TRecordTable& Table() const { return FTable; }

    /// Reads the names anew (another file was loaded into the image) and
    /// works out the rows with the sort and the filter as they are.
    void Reload();

    int RowCount() const { return static_cast<int>(FRows.size()); }
    int ColumnCount() const { return FirstField + FTable.ColumnCount(); }
    /// The record shown in Row.
    int RecordAt(int Row) const;
    /// The row that shows Record, or -1 when the filter hides it.
    int RowOf(int Record) const;

    /// The column head: NumberLabel, NameLabel or the field's label.
    std::string HeaderText(int Column) const;
    /// What the cell shows: the number, the name, or the value text.
    std::string Text(const TViewCell& Cell) const;
    /// The record's name as the list shows it, decoded.
    const std::string& DisplayName(int Record) const;
    /// Whether Column is a field's (editable) column.
    bool IsField(int Column) const { return Column >= FirstField && Column < ColumnCount(); }
    /// The cell of the table that a field cell of the view stands for.
    TCell TableCell(const TViewCell& Cell) const;

    /// Sorts by Column: a field by its values as numbers, the name column by
    /// the names as the filter reads them (FoldName), ties in record order;
    /// the number column in record order (the list's).
    /// Descending reverses the order of the values, ties staying in record
    /// order. A column of -1 or out of range is record order.
    void SetSort(int Column, bool Descending);
    int SortColumn() const { return FSortColumn; }
    bool SortDescending() const { return FDescending; }

    /// Keeps the rows whose name contains Typed (NameContains: full-width
    /// and half-width kana, hiragana and katakana, upper and lower case
    /// alike); the empty text keeps every row.
    void SetFilter(const std::string& Typed);
    const std::string& Filter() const { return FFilter; }

    /// Takes Text into one cell as if typed (TRecordTable::Apply). In the
    /// number or the name column only its own text passes (no change);
    /// anything else is refused with NumberRefusal or NameRefusal.
    std::vector<TViewRefusal> SetText(const TViewCell& Cell, const std::string& Text);

    /// Sets every cell of Cells to Text as one step, or none.
    std::vector<TViewRefusal> SetAll(const std::vector<TViewCell>& Cells, const std::string& Text);

    /// Pastes Clipboard (ParseTabSeparated) with its first cell at At, row
    /// by row over the rows shown, as one step, or none: every cell is
    /// checked as if typed, a number or name cell must hold its own text, and
    /// a block that reaches past the last row shown or the last column is
    /// refused with OutsideRefusal at its first cell outside. When any cell
    /// is refused nothing changes and the result lists every refusal, row
    /// by row. A row shorter than the others leaves the cells it does not
    /// reach as they are, and so does an empty cell (a gap in a spreadsheet's
    /// block sets nothing, as in mired-cli's import). The empty text pastes
    /// nothing.
    std::vector<TViewRefusal> Paste(const TViewCell& At, const std::string& Clipboard);

    /// Paste into a selection: a clipboard of one cell is set into every cell
    /// of Selection (SetAll; an empty one sets nothing); any other block is
    /// pasted at the selection's
    /// top left cell (Paste). An empty Selection pastes nothing.
    std::vector<TViewRefusal> PasteInto(const std::vector<TViewCell>& Selection,
                                        const std::string& Clipboard);

    /// The rectangle of cells from row Top, column Left to row Bottom,
    /// column Right (inclusive) as tab-separated text (FormatTabSeparated).
    /// A rectangle outside the view is cut to it.
    std::string Copy(int Top, int Left, int Bottom, int Right) const;

    /// The refusals as one text for a message box: one line per refused
    /// cell, "番号 名前 ラベル: 理由", at most Lines of them, then
    /// "ほか N 件" for the rest.
    std::string RefusalReport(const std::vector<TViewRefusal>& Refusals,
                              std::size_t Lines = 10) const;

private:
    void Arrange();
    void SortByName(std::vector<int>& Order) const;
    // The refusal of a number or name cell given Text, or "" when it holds it.
    std::string CheckFixed(const TViewCell& Cell, const std::string& Text) const;
    std::vector<TViewRefusal> ToView(const std::vector<TCellRefusal>& Refusals) const;

    TRecordTable& FTable;
    std::vector<std::string> FNames;  // decoded, by record
    std::vector<std::string> FFolded; // FNames folded (FoldName)
    std::vector<int> FRows;           // the record of each row shown
    std::vector<int> FRowOf;          // the row of each record, -1 when hidden
    int FSortColumn = -1;
    bool FDescending = false;
    std::string FFilter;
};
