/*
 * Adapts a table of save records to Qt's model interface, so that a grid can show, edit, sort and
 * filter it. Reads go through FView, which maps visible rows to records. Edits go into FView and
 * come back as a list of refusals, which Report turns into a result, a stored text and a signal.
 * Repainting takes a separate path: FTable's OnChange leads to Changed, which translates records
 * back to visible rows, and OnReload leads to a full model reset.
 */
#include "editors/record_table_model.h"

#include <algorithm>
#include <climits>

TRecordTableModel::TRecordTableModel(const TTableInfo& Table, TSaveDocument& Document,
                                     QObject* Parent)
    : QAbstractTableModel(Parent), FTable(Table, Document), FView(FTable) {
    FTable.OnChange = [this](const std::vector<TCell>& Cells) { Changed(Cells); };
    FTable.OnReload = [this] { Reload(); };
}

int TRecordTableModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : FView.RowCount();
}

int TRecordTableModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : FView.ColumnCount();
}

QVariant TRecordTableModel::data(const QModelIndex& Index, int Role) const {
    // An index kept from before a filter can point past the last row now shown.
    if (!Index.isValid() || Index.row() >= FView.RowCount() ||
        Index.column() >= FView.ColumnCount())
        return {};
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(FView.Text({Index.row(), Index.column()}));
    case Qt::TextAlignmentRole:
        if (Index.column() == TRecordView::NameColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant TRecordTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    // The vertical header falls to the base class, which numbers the rows from 1.
    if (Role != Qt::DisplayRole || Orientation == Qt::Vertical)
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    if (Section < 0 || Section >= FView.ColumnCount())
        return {};
    return QString::fromStdString(FView.HeaderText(Section));
}

Qt::ItemFlags TRecordTableModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags Flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (FView.IsField(Index.column()))
        Flags |= Qt::ItemIsEditable;
    return Flags;
}

bool TRecordTableModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::EditRole || !Index.isValid() || !FView.IsField(Index.column()))
        return false;
    // No dataChanged is emitted here; the cells to repaint arrive through Changed.
    return Report(FView.SetText({Index.row(), Index.column()}, Value.toString().toStdString()));
}

void TRecordTableModel::Rearrange(const std::function<void()>& Change) {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read only after layoutAboutToBeChanged, because selection models turn their ranges into
    // persistent indexes while handling that signal.
    const QModelIndexList Before = persistentIndexList();
    std::vector<int> Records;
    Records.reserve(static_cast<std::size_t>(Before.size()));
    // Rows lose their meaning once Change runs, so each index is remembered by its record; -1
    // stands for a row already out of range.
    for (const QModelIndex& Index : Before)
        Records.push_back(Index.row() < FView.RowCount() ? FView.RecordAt(Index.row()) : -1);
    Change();
    QModelIndexList After;
    After.reserve(Before.size());
    for (qsizetype i = 0; i < Before.size(); ++i) {
        const int Row = FView.RowOf(Records[static_cast<std::size_t>(i)]);
        // A hidden record still gets an entry, an invalid index, because Before and After are
        // paired by position.
        After.push_back(Row < 0 ? QModelIndex() : index(Row, Before[i].column()));
    }
    changePersistentIndexList(Before, After);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TRecordTableModel::sort(int Column, Qt::SortOrder Order) {
    // Column goes on unchecked; -1 can arrive, as the grid's sort indicator starts there.
    Rearrange([&] { FView.SetSort(Column, Order == Qt::DescendingOrder); });
}

void TRecordTableModel::SetFilter(const QString& Typed) {
    Rearrange([&] { FView.SetFilter(Typed.toStdString()); });
}

std::vector<TViewCell> TRecordTableModel::ViewCells(const QModelIndexList& Cells) const {
    std::vector<TViewCell> Out;
    Out.reserve(static_cast<std::size_t>(Cells.size()));
    for (const QModelIndex& Index : Cells)
        if (Index.isValid() && Index.model() == this)
            Out.push_back({Index.row(), Index.column()});
    return Out;
}

bool TRecordTableModel::SetAll(const QModelIndexList& Cells, const QString& Text) {
    return Report(FView.SetAll(ViewCells(Cells), Text.toStdString()));
}

bool TRecordTableModel::Paste(const QModelIndexList& Selection, const QString& Clipboard) {
    return Report(FView.PasteInto(ViewCells(Selection), Clipboard.toStdString()));
}

QString TRecordTableModel::Copy(const QModelIndexList& Cells) const {
    const std::vector<TViewCell> View = ViewCells(Cells);
    // Without this the untouched bounds, INT_MAX down to -1, would reach the view.
    if (View.empty())
        return {};
    // Cells (2, 3) and (5, 1) give rows 2 to 5 and columns 1 to 3, so unselected cells in between
    // are copied too.
    int Top = INT_MAX, Left = INT_MAX, Bottom = -1, Right = -1;
    for (const TViewCell& Cell : View) {
        Top = std::min(Top, Cell.Row);
        Left = std::min(Left, Cell.Column);
        Bottom = std::max(Bottom, Cell.Row);
        Right = std::max(Right, Cell.Column);
    }
    return QString::fromStdString(FView.Copy(Top, Left, Bottom, Right));
}

// Success clears the stored text, since TTableGrid::FinishEdit judges its commit by LastRefusal
// being empty. On refusal the text is stored before the signal, so a directly connected slot
// already reads the new one.
bool TRecordTableModel::Report(const std::vector<TViewRefusal>& Refusals) {
    if (Refusals.empty()) {
        FLastRefusal.clear();
        return true;
    }
    FLastRefusal = QString::fromStdString(FView.RefusalReport(Refusals));
    Q_EMIT refused(FLastRefusal);
    return false;
}

void TRecordTableModel::Changed(const std::vector<TCell>& Cells) {
    // One notice for the whole step: a paste of every cell is one redraw.
    int Top = INT_MAX, Left = INT_MAX, Bottom = -1, Right = -1;
    for (const TCell& Cell : Cells) {
        const int Row = FView.RowOf(Cell.Record);
        // A record hidden by the filter has no row to repaint.
        if (Row < 0)
            continue;
        const int Column = Cell.Column + TRecordView::FirstField;
        Top = std::min(Top, Row);
        Left = std::min(Left, Column);
        Bottom = std::max(Bottom, Row);
        Right = std::max(Right, Column);
    }
    // Bottom is still -1 when every changed record is hidden, and then nothing is emitted.
    if (Bottom >= 0)
        Q_EMIT dataChanged(index(Top, Left), index(Bottom, Right), {Qt::DisplayRole, Qt::EditRole});
}

void TRecordTableModel::Reload() {
    beginResetModel();
    // The view rereads between the two reset calls, as its row count may change; the reset also
    // invalidates persistent indexes, unlike Rearrange.
    FView.Reload();
    FLastRefusal.clear();
    endResetModel();
}
