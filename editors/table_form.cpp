#include "editors/table_form.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/record_editor.h"
#include "shell/placement_store.h"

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

    // The values are Latin digits, as in the editor's boxes: an input
    // method switches to direct input.
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        QWidget* Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (Editor)
            Editor->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhLatinOnly |
                                        Qt::ImhNoPredictiveText);
        return Editor;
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
    // A refused text keeps the cursor on its cell, ready to be typed again.
    const bool Down = MoveDown && Hint == QAbstractItemDelegate::SubmitModelCache &&
                      (!FModel || FModel->LastRefusal().isEmpty());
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
    // A screen reader reads the placeholder only while the field is empty.
    Edit1->setAccessibleName(u"名前で絞り込み"_s);
    Grid1->setAccessibleName(
        QString::fromUtf8(&Table == &CountryTable ? "国データ一覧" : "武将データ一覧"));
    // Queued: a refusal arrives while the cell editor is closing, and a
    // message box then would take its focus and commit it a second time.
    connect(
        FModel, &TRecordTableModel::refused, this,
        [this](const QString& Report) {
            Application->MessageBox(Report, QString::fromUtf8(RangeCaption), MB_ICONINFORMATION);
            ComeBack();
        },
        Qt::QueuedConnection);

    PlacementKey = &Table == &CountryTable ? u"CountryTable"_s : u"WarlordTable"_s;
    OnCreate = [this](TObject*) { PlaceFirst(); };
    OnClose = [this](TObject*, TCloseAction&) { StorePlacement(this, PlacementKey); };
}

TTableForm::~TTableForm() {
    // Closed with its editor: its place is kept as a close of its own keeps it.
    if (isVisible())
        StorePlacement(this, PlacementKey);
}

void TTableForm::ComeBack() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    Grid1->setFocus(Qt::OtherFocusReason);
}

void TTableForm::PlaceFirst() {
    // Where the user left it; the first time beside the editor that opens
    // it, on the editor's screen, rather than over the editor's list.
    SetPosition(poScreenCenter);
    RestorePlacement(this, PlacementKey);
    auto* Editor = qobject_cast<TForm*>(parentWidget());
    if (Position() == poDesigned || !Editor)
        return;
    SetPosition(poDesigned);
    const QScreen* Screen = Editor->screen();
    const QRect Area = Screen ? Screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Right of the editor, else left of it, else as far right as the screen
    // goes.
    int Left = Editor->Left() + Editor->Width();
    if (Left + Width() > Area.right() + 1)
        Left = Editor->Left() - Width() >= Area.left() ? Editor->Left() - Width()
                                                       : Area.right() + 1 - Width();
    SetLeft(std::max(Area.left(), Left));
    SetTop(
        std::clamp(Editor->Top(), Area.top(), std::max(Area.top(), Area.bottom() + 1 - Height())));
}
