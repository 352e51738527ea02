#pragma once

#include <functional>

#include <QLineEdit>
#include <QTableView>

#include "editors/record_table_model.h"
#include "platform/platform.h"

class TSaveDocument;

/// The grid of a table window: a QTableView with the keys of a spreadsheet.
/// Arrows, Tab and Shift+Tab, Home/End (first and last cell of the row;
/// with Ctrl of the table), Page Up/Down move; typing, F2 or Return open
/// the cell for editing, Return takes the text and moves to the cell below,
/// Ctrl+Return takes it into every selected cell, Escape drops it. Ctrl+C copies the selection as
/// tab-separated text, Ctrl+V pastes the clipboard there, Ctrl+Z and Ctrl+Y
/// undo and redo.
class TTableGrid : public QTableView {
    Q_OBJECT

public:
    explicit TTableGrid(QWidget* Parent);

    /// The model the grid binds; set once, before the grid is shown.
    void SetTableModel(TRecordTableModel* Model);
    TRecordTableModel* TableModel() const { return FModel; }

    /// Ctrl+C: the selection (its smallest rectangle), else the current
    /// cell, onto the clipboard.
    void CopySelection();
    /// Ctrl+V: the clipboard's text into the selection (TRecordView::PasteInto).
    void PasteClipboard();
    /// Takes the text of the cell being edited, if any, as Return would
    /// (without moving on); a refused text leaves the cell as it was and is
    /// reported. False when it was refused.
    bool FinishEdit();

    /// Set by the cell editor for the commit that follows: Ctrl+Return.
    bool FillSelection = false;
    /// Set by the cell editor when Return closes it: the cell below is next.
    bool MoveDown = false;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) override;

private:
    TRecordTableModel* FModel = nullptr;
};

/// A window of all records of one table of a loaded image: a filter field
/// (Edit1, "名前で絞り込み") above the grid (Grid1). A refused edit or paste is shown in a
/// message box under "入力確認" with the information icon and the report
/// of every refused cell (TRecordView::RefusalReport); nothing changes.
/// Captioned "Tavrokan～Miredal～ - " and the table's display name (its
/// DisplayName in the save layout) followed by "一覧": "… - 国データ一覧",
/// "… - 武将データ一覧".
///
/// The window owns its model; the document must outlive it. It writes nothing
/// to disk: Ctrl+S takes the cell being edited and, unless its text is
/// refused, calls OnWrite, the write of the editor that opened it. F1 opens the help, as in every
/// window.
class TTableForm : public TForm {
    Q_OBJECT

public:
    TTableForm(QWidget* Owner, const TTableInfo& Table, TSaveDocument& Document);

    QLineEdit* Edit1;
    TTableGrid* Grid1;
    TRecordTableModel* Model() const { return FModel; }

    /// Ctrl+S (through the error report); nothing when unset.
    std::function<void()> OnWrite;

private:
    TRecordTableModel* FModel;
};
