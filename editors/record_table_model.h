#pragma once

#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QModelIndexList>
#include <QString>

#include "core/record_table.h"
#include "views/record_view.h"

class TSaveDocument;

/// The Qt face of a table of all records of one save table (TRecordTable
/// with its TRecordView): row r shows the record the view puts there,
/// column 0 its number, column 1 its name, then one column per field under
/// the editor's own labels. A field cell is edited as the editor's box
/// (TRecordTable); the number and the name are not editable.
///
/// The model owns its table and view and is a view of a save document it does
/// not own, which must outlive it: it shows every change of the document's
/// values, whichever view made it, and reads the names anew when the document
/// loads a file. Sorting (sort, as a header click asks) and the
/// filter on the names rearrange rows without touching the image; the
/// persistent indexes (the selection, the current cell) follow their
/// records, and drop when the filter hides them.
///
/// An edit, a paste, several cells set at once, an undo or a redo changes
/// the image in one step of the document; every step of the document that
/// changes cells of the table (the boxes' commits too) emits one dataChanged
/// over them. A refused edit changes nothing and emits refused with the
/// report to show (TRecordView::RefusalReport).
class TRecordTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    TRecordTableModel(const TTableInfo& Table, TSaveDocument& Document, QObject* Parent = nullptr);

    TRecordTable& Table() { return FTable; }
    TRecordView& View() { return FView; }

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    /// Takes the text of an edit (Qt::EditRole) into its cell; false, with
    /// refused emitted, when the cell refuses it.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
    void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

    /// Keeps the rows whose name contains Typed (TRecordView::SetFilter).
    void SetFilter(const QString& Typed);

    /// Sets every cell of Cells to Text as one step; false when refused.
    bool SetAll(const QModelIndexList& Cells, const QString& Text);
    /// Pastes Clipboard into Selection (TRecordView::PasteInto); false when refused.
    bool Paste(const QModelIndexList& Selection, const QString& Clipboard);
    /// The smallest rectangle holding Cells as tab-separated text; empty for no cells.
    QString Copy(const QModelIndexList& Cells) const;

    bool Undo() { return FTable.Undo(); }
    bool Redo() { return FTable.Redo(); }

    /// The document holds another file now (called when it says so): names
    /// and values are read anew, sort and filter stay.
    void Reload();

    /// The report of the last refused edit or paste, "" when none was.
    const QString& LastRefusal() const { return FLastRefusal; }

Q_SIGNALS:
    void refused(const QString& Report);

private:
    void Rearrange(const std::function<void()>& Change);
    bool Report(const std::vector<TViewRefusal>& Refusals);
    std::vector<TViewCell> ViewCells(const QModelIndexList& Cells) const;
    void Changed(const std::vector<TCell>& Cells);

    TRecordTable FTable;
    TRecordView FView;
    QString FLastRefusal;
};
