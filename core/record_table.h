#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/save_layout.h"

class TQevFileDump;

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

/// All records of one table of a loaded image as cells, with edits that are
/// undone and redone in steps: the logic of a table window, without a window.
///
/// The table works on a file image it does not own, which must outlive it;
/// every read and write goes through the save layout (ReadField, StoreField),
/// so that it sees what the editors see and they see what it stores. Reading
/// sets the image's Offset, as every access of the layout does.
///
/// A cell takes a text as the editor's box does: NarrowText (full-width
/// digits as an input method gives them), then TextToValue; a value outside
/// 0 to Field.MaxValue is refused with RangeMessage. A text whose value is
/// the one the cell holds is no edit: it passes whatever the range, and the
/// cell is not written, so a value the file holds beyond the range stays as
/// it is until another value is typed over it.
///
/// Every Apply that changes something is one step of the history, whatever
/// the number of cells; Undo and Redo replay steps. OnChange is called once
/// per step applied, undone or redone, never once per cell.
///
/// A record or column out of range throws std::out_of_range before anything
/// changes; no other failure throws.
class TRecordTable {
public:
    TRecordTable(const TTableInfo& Table, TQevFileDump& Image);

    const TTableInfo& Table() const { return FTable; }
    TQevFileDump& Image() const { return FImage; }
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

    bool CanUndo() const { return FDone > 0; }
    bool CanRedo() const { return FDone < FSteps.size(); }
    /// Puts back the values of the cells of the last step applied or redone;
    /// false (nothing changed) when there is none. A cell whose value is no
    /// longer the one the step left there (something else stored into the
    /// image since) keeps its value and is skipped; the other cells of the
    /// step are undone.
    bool Undo();
    /// Applies again the last step undone; false when there is none. A cell
    /// whose value is no longer the one the undo left there is skipped, as
    /// in Undo. A new Apply that changes something drops every step undone.
    bool Redo();
    /// Forgets every step: the image as it is now is where undoing stops (the
    /// save written or closed).
    void ClearHistory();

    /// Counts the changes this table made to the image (applied, undone or
    /// redone steps): another view of the image can tell that it must show
    /// the image anew.
    std::uint64_t Generation() const { return FGeneration; }

    /// Called after each step applied, undone or redone, with the cells whose
    /// values it changed (none when every cell of an undone or redone step
    /// was skipped).
    std::function<void(const std::vector<TCell>&)> OnChange;

private:
    struct TChange {
        TCell Cell;
        std::uint32_t Before;
        std::int32_t After;
    };
    using TStep = std::vector<TChange>;

    void CheckCell(const TCell& Cell) const;
    // The value Text stands for in Cell, or the message that refuses it.
    bool Convert(const TCell& Cell, const std::string& Text, std::int32_t& Value,
                 std::string& Message) const;
    void Replay(const TStep& Step, bool Forward);

    const TTableInfo& FTable;
    TQevFileDump& FImage;
    std::vector<TStep> FSteps;
    std::size_t FDone = 0; // steps of FSteps in effect; those after are undone
    std::uint64_t FGeneration = 0;
};
