#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/save_layout.h"

class TQevFileDump;
class TSaveDocument;

/// One value cell of a table: field Column (an index into Table.Fields, the
/// screen order) of record Record.
struct TCell {
    int Record = 0;
    int Column = 0;
    friend bool operator==(const TCell& A, const TCell& B) {
        return A.Record == B.Record && A.Column == B.Column;
    }
};

/// A text to be taken into a cell as if typed into the editor's box.
struct TCellText {
    TCell Cell;
    std::string Text; ///< UTF-8
};

/// Why a cell's text was refused: the conversion report
/// "'%s' は整数ではありません" or the range message of its field
/// (RangeMessage).
struct TCellRefusal {
    TCell Cell;
    std::string Message; ///< UTF-8
};

/// All records of one table of a save document as cells: the logic of a table
/// window, without a window.
///
/// The table is a view of a document (core/save_document.h) it does not own,
/// which must outlive it: it reads the document's image through the save
/// layout (ReadField), so that it sees what the editors see, and its edits
/// are the document's, made with the table as their origin. Reading sets the
/// image's Offset, as every access of the layout does.
///
/// A cell takes a text as the editor's box does: NarrowText (full-width
/// digits as an input method gives them), then TextToValue; a value outside
/// 0 to Field.MaxValue is refused with RangeMessage. A text whose value is
/// the one the cell holds is no edit: it passes whatever the range, and the
/// cell is not written, so a value the file holds beyond the range stays as
/// it is until another value is typed over it (the document's range rule,
/// TSaveDocument::Refusal).
///
/// Every Apply that changes something is one step of the document's history,
/// whatever the number of cells. Undo and Redo are the document's: they take
/// back the last step of any view (a box committed, a table edit, a paste),
/// not only the table's. OnChange is called once per step of the document
/// that changes a field of this table, whoever made it, never once per cell.
///
/// A record or column out of range throws std::out_of_range before anything
/// changes; no other failure throws.
class TRecordTable {
public:
    TRecordTable(const TTableInfo& Table, TSaveDocument& Document);
    ~TRecordTable();
    TRecordTable(const TRecordTable&) = delete;
    TRecordTable& operator=(const TRecordTable&) = delete;

    const TTableInfo& Table() const { return FTable; }
    TSaveDocument& Document() const { return FDocument; }
    TQevFileDump& Image() const;
    int RecordCount() const { return FTable.RecordCount; }
    int ColumnCount() const { return static_cast<int>(FTable.FieldCount); }
    const TFieldInfo& Field(int Column) const;

    /// The value the image holds in Cell, as ReadField gives it.
    std::uint32_t Value(const TCell& Cell) const;
    /// Its value text (ValueToText), as the editor's box shows it.
    std::string Text(const TCell& Cell) const;
    /// The record's list text (RecordName): Shift-JIS bytes, zero bytes left out.
    std::string Name(int Record) const;

    /// Checks Text for Cell as Apply does, changing nothing: an empty result
    /// when it is taken, else the message that refuses it.
    std::string Check(const TCell& Cell, const std::string& Text) const;

    /// Takes every text into its cell as one step, or none: when any text is
    /// refused, nothing changes and the result lists every refused cell in
    /// the order of Texts. A cell named twice takes its last text. When no
    /// cell's value changes, no step is made and OnChange is not called.
    std::vector<TCellRefusal> Apply(const std::vector<TCellText>& Texts);

    /// Apply of one Text into every cell of Cells (several cells set to one value).
    std::vector<TCellRefusal> ApplyToAll(const std::vector<TCell>& Cells, const std::string& Text);

    bool CanUndo() const;
    bool CanRedo() const;
    /// The document's undo: puts back the values of its last step in effect,
    /// whichever view made it; false (nothing changed) when there is none.
    bool Undo();
    /// The document's redo: applies again its last step undone; false when
    /// there is none. A new edit that changes something drops every step
    /// undone.
    bool Redo();

    /// Called after each step of the document (applied, undone or redone,
    /// by any view) that changed fields of this table, with the cells it
    /// changed.
    std::function<void(const std::vector<TCell>&)> OnChange;
    /// Called after the document loaded a file (every value may differ).
    std::function<void()> OnReload;

private:
    void CheckCell(const TCell& Cell) const;
    // The value Text stands for in Cell, or the message that refuses it.
    bool Convert(const TCell& Cell, const std::string& Text, std::int32_t& Value,
                 std::string& Message) const;

    const TTableInfo& FTable;
    TSaveDocument& FDocument;
    int FSubscription = 0;
};
