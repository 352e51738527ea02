#include "editors/table_form.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/record_editor.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The cell editor: notes Ctrl+Return, which takes the text into every
// selected cell, and hands the commit to the model's checks either way.
class TCellDelegate : public QStyledItemDelegate {
public:
    explicit TCellDelegate(TTableGrid* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}

    void setModelData(QWidget* Editor, QAbstractItemModel* Model,
                      const QModelIndex& Index) const override {
        auto* Line = qobject_cast<QLineEdit*>(Editor);
        if (!Line || !FGrid->TableModel() || Model != FGrid->TableModel()) {
            QStyledItemDelegate::setModelData(Editor, Model, Index);
            return;
        }
        const bool Fill = FGrid->FillSelection;
        FGrid->FillSelection = false;
        QModelIndexList Cells = FGrid->selectionModel()->selectedIndexes();
        if (Fill && Cells.size() > 1) {
            FGrid->TableModel()->SetAll(Cells, Line->text());
            return;
        }
        Model->setData(Index, Line->text(), Qt::EditRole);
    }

protected:
    bool eventFilter(QObject* Object, QEvent* Event) override {
        if (Event->type() == QEvent::KeyPress) {
            const auto* Key = static_cast<QKeyEvent*>(Event);
            if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
                FGrid->FillSelection = Key->modifiers().testFlag(Qt::ControlModifier);
                FGrid->MoveDown = !FGrid->FillSelection;
            }
        }
        return QStyledItemDelegate::eventFilter(Object, Event);
    }

private:
    TTableGrid* FGrid;
};

} // namespace

TTableGrid::TTableGrid(QWidget* Parent) : QTableView(Parent) {
    setItemDelegate(new TCellDelegate(this));
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(true);
    setSortingEnabled(false);
    verticalHeader()->hide();
}

void TTableGrid::SetTableModel(TRecordTableModel* Model) {
    FModel = Model;
    setModel(Model);
    // A click on a head sorts by it; the first click sorts ascending.
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSectionsClickable(true);
    setSortingEnabled(true);
    // Narrow value columns, so that every field of a warlord shows at once
    // at the window's first size.
    horizontalHeader()->setDefaultSectionSize(48);
    horizontalHeader()->resizeSection(TRecordView::NumberColumn, 40);
    horizontalHeader()->resizeSection(TRecordView::NameColumn, 112);
}

void TTableGrid::CopySelection() {
    if (!FModel)
        return;
    // With nothing selected (the filter hid the selection), the cell the
    // keyboard stands on, as Ctrl+V takes it.
    QModelIndexList Selection = selectionModel()->selectedIndexes();
    if (Selection.isEmpty() && currentIndex().isValid())
        Selection.push_back(currentIndex());
    const QString Text = FModel->Copy(Selection);
    if (!Text.isEmpty())
        QGuiApplication::clipboard()->setText(Text);
}

void TTableGrid::PasteClipboard() {
    if (!FModel)
        return;
    QModelIndexList Selection = selectionModel()->selectedIndexes();
    if (Selection.isEmpty() && currentIndex().isValid())
        Selection.push_back(currentIndex());
    FModel->Paste(Selection, QGuiApplication::clipboard()->text());
}

bool TTableGrid::FinishEdit() {
    if (state() != QAbstractItemView::EditingState || !FModel)
        return true;
    QWidget* Editor = indexWidget(currentIndex());
    if (!Editor)
        return true;
    commitData(Editor);
    closeEditor(Editor, QAbstractItemDelegate::NoHint);
    return FModel->LastRefusal().isEmpty();
}

void TTableGrid::closeEditor(QWidget* Editor, QAbstractItemDelegate::EndEditHint Hint) {
    const bool Down = MoveDown && Hint == QAbstractItemDelegate::SubmitModelCache;
    MoveDown = false;
    QTableView::closeEditor(Editor, Hint);
    const QModelIndex Current = currentIndex();
    if (!Down || !Current.isValid() || Current.row() + 1 >= model()->rowCount())
        return;
    setCurrentIndex(model()->index(Current.row() + 1, Current.column()));
}

void TTableGrid::keyPressEvent(QKeyEvent* Event) {
    if (Event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (Event->matches(QKeySequence::Paste)) {
        PasteClipboard();
        return;
    }
    if (FModel && Event->matches(QKeySequence::Undo)) {
        FModel->Undo();
        return;
    }
    // Ctrl+Y on every system, besides the system's own redo key.
    if (FModel && (Event->matches(QKeySequence::Redo) ||
                   (Event->key() == Qt::Key_Y && Event->modifiers() == Qt::ControlModifier))) {
        FModel->Redo();
        return;
    }
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState && currentIndex().isValid()) {
        edit(currentIndex());
        return;
    }
    QTableView::keyPressEvent(Event);
}

TTableForm::TTableForm(QWidget* Owner, const TTableInfo& Table, TSaveDocument& Document)
    : TForm(Owner), Edit1(new QLineEdit(this)), Grid1(new TTableGrid(this)),
      FModel(new TRecordTableModel(Table, Document, this)) {
    setObjectName(u"TableForm"_s);
    Edit1->setObjectName(u"Edit1"_s);
    Grid1->setObjectName(u"Grid1"_s);
    SetCaption(u"Tavrokan～Miredal～ - "_s + QString::fromUtf8(Table.DisplayName) + u"一覧"_s);
    SetClientSize(680, 480);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Edit1);
    Layout->addWidget(Grid1);
    Grid1->SetTableModel(FModel);
    setTabOrder(Edit1, Grid1);

    // The editor writes; the cell being typed into is part of what it writes.
    auto* Write = new QShortcut(QKeySequence::Save, this);
    connect(Write, &QShortcut::activated, this, [this] {
        Guarded([this] {
            // A refused cell is told (queued) and nothing is written.
            if (Grid1->FinishEdit() && OnWrite)
                OnWrite();
        });
    });
    auto* Help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(Help, &QShortcut::activated, this,
            [] { Guarded([] { Application->HelpContext(1); }); });

    connect(Edit1, &QLineEdit::textChanged, FModel, &TRecordTableModel::SetFilter);
    Edit1->setPlaceholderText(u"名前で絞り込み"_s);
    // Queued: a refusal arrives while the cell editor is closing, and a
    // message box then would take its focus and commit it a second time.
    connect(
        FModel, &TRecordTableModel::refused, this,
        [](const QString& Report) {
            Application->MessageBox(Report, QString::fromUtf8(RangeCaption), MB_ICONINFORMATION);
        },
        Qt::QueuedConnection);
}
