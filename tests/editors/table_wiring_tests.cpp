// The table window beside each editor: opened from the editor once a save is
// loaded, one image shown by both, written through the editor's one write.
#include <tuple>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "editor_fixture.h"
#include "editors/table_form.h"
#include "platform/application.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Written = u"データを書き換えました。"_s;

class TableWiringTest : public EditorFixture, public testing::WithParamInterface<TEditorKind> {
protected:
    void SetUp() override { Open(GetParam()); }

    // Qt counts a window as active while a window it owns has the focus:
    // these wait for the window itself to have it.
    static bool Active(QWidget* Window) {
        return QTest::qWaitFor([Window] { return QApplication::activeWindow() == Window; });
    }
    static bool Activate(QWidget* Window) {
        Window->activateWindow();
        return Active(Window);
    }

    /// Ctrl+L in the editor, as the user presses it.
    TTableForm* OpenTable() {
        QTest::keyClick(Form.get(), Qt::Key_L, Qt::ControlModifier);
        TTableForm* Table = Form->TableForm1();
        if (Table) {
            EXPECT_TRUE(Active(Table));
        }
        return Table;
    }
    QModelIndex CellOf(TTableForm* Table, int Record, std::size_t Box) const {
        TRecordTableModel* Model = Table->Model();
        return Model->index(Model->View().RowOf(Record),
                            TRecordView::FirstField + static_cast<int>(Box));
    }
    QString TableText(TTableForm* Table, int Record, std::size_t Box) const {
        return Table->Model()->data(CellOf(Table, Record, Box)).toString();
    }
    /// Types Text into a cell of the table and takes it with Return.
    void TypeCell(TTableForm* Table, int Record, std::size_t Box, const QString& Text) {
        ASSERT_TRUE(Activate(Table));
        Table->Grid1->setFocus();
        Table->Grid1->setCurrentIndex(CellOf(Table, Record, Box));
        QTest::keyClick(Table->Grid1, Qt::Key_F2);
        QWidget* Editor = QApplication::focusWidget();
        ASSERT_NE(Editor, Table->Grid1);
        QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Editor, Text);
        QTest::keyClick(Editor, Qt::Key_Return);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QString Status() const { return Form->StatusBar1->PanelText(0); }
};

// Before a load there is nothing to list: no window, the menu entry off.
// After it, Ctrl+L and the menu entry show the one window of this editor.
TEST_P(TableWiringTest, OpensOnceASaveIsLoadedAndOnlyOnce) {
    EXPECT_EQ(Form->N2->text(), u"一覧で編集…"_s);
    EXPECT_FALSE(Form->N2->isEnabled());
    EXPECT_EQ(OpenTable(), nullptr);

    Load();
    EXPECT_TRUE(Form->N2->isEnabled());
    TTableForm* Table = OpenTable();
    ASSERT_NE(Table, nullptr);
    EXPECT_EQ(Table->Caption(), GetParam() == TEditorKind::Country
                                    ? u"Tavrokan～Miredal～ - 国データ一覧"_s
                                    : u"Tavrokan～Miredal～ - 武将データ一覧"_s);
    EXPECT_EQ(Table->Model()->rowCount(), Fact->Count);
    for (std::size_t Box = 0; Box < Fact->Boxes.size(); ++Box)
        EXPECT_EQ(Table->Model()
                      ->headerData(TRecordView::FirstField + static_cast<int>(Box), Qt::Horizontal)
                      .toString(),
                  Fact->Boxes[Box].Caption);

    // Closed and asked for again, by the key and by the menu: the same one.
    Table->close();
    ASSERT_TRUE(Activate(Form.get()));
    EXPECT_EQ(OpenTable(), Table);
    EXPECT_TRUE(Table->isVisible());
    Form->N2->trigger();
    EXPECT_EQ(Form->TableForm1(), Table);
    EXPECT_TRUE(Messages().empty());
}

// A step of the table shows in the boxes of the shown record at once (a box
// typed into keeps its text), counts as unwritten, and the boxes' commit
// shows in the table.
TEST_P(TableWiringTest, TheTableAndTheBoxesShowOneImage) {
    Load();
    Pick(3);
    Type(1, u"7"_s);
    TTableForm* Table = OpenTable();
    ASSERT_NE(Table, nullptr);
    EXPECT_EQ(Status(), ShownPath().prepend(QString::fromUtf8(UnwrittenMark)));

    TypeCell(Table, 3, 0, u"42"_s);
    EXPECT_EQ(BoxTexts()[0], u"42"_s);
    EXPECT_EQ(BoxTexts()[1], u"7"_s);
    EXPECT_EQ(TableText(Table, 3, 1), QString::number(FieldOf(Original, 3, 1)));

    // The typed box goes into the image with the change of record.
    ASSERT_TRUE(Activate(Form.get()));
    Pick(4);
    EXPECT_EQ(TableText(Table, 3, 1), u"7"_s);
    EXPECT_EQ(TableText(Table, 3, 0), u"42"_s);

    // The boxes' commit is the last step: the table's undo takes it back
    // first, and its own edit stays unwritten.
    Table->Model()->Undo();
    EXPECT_EQ(TableText(Table, 3, 1), QString::number(FieldOf(Original, 3, 1)));
    EXPECT_EQ(TableText(Table, 3, 0), u"42"_s);
    EXPECT_EQ(Status(), ShownPath().prepend(QString::fromUtf8(UnwrittenMark)));
    Table->Model()->Undo();
    EXPECT_EQ(TableText(Table, 3, 0), QString::number(FieldOf(Original, 3, 0)));
    EXPECT_EQ(Status(), ShownPath());
    Table->Model()->Redo();
    EXPECT_EQ(Status(), ShownPath().prepend(QString::fromUtf8(UnwrittenMark)));

    // The close asks, and the table goes with the editor.
    Recorder.Clear();
    Recorder.Answers.push_back(IDNO);
    Form->Close();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              MessageLine(false, u"Tavrokan～Miredal～"_s, MB_YESNOCANCEL | MB_ICONQUESTION,
                          QString::fromUtf8(UnwrittenQuestion)));
    EXPECT_EQ(Form->TableForm1(), nullptr);
    EXPECT_EQ(OnDisk(), Original);
}

// The table's edit alone is unwritten: the question counts it.
TEST_P(TableWiringTest, ATableEditAloneIsAskedAbout) {
    Load();
    TTableForm* Table = OpenTable();
    ASSERT_NE(Table, nullptr);
    EXPECT_EQ(Status(), ShownPath());
    TypeCell(Table, 9, 2, u"55"_s);
    EXPECT_EQ(Status(), ShownPath().prepend(QString::fromUtf8(UnwrittenMark)));

    Recorder.Answers.push_back(IDYES);
    Form->Close();
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 9, 2, 55);
    EXPECT_EQ(OnDisk(), Expected);
    EXPECT_EQ(OnDisk(BackUpPath()), Original);
}

// Ctrl+S in the table is the editor's ファイル書き込み: the cell being typed
// into is taken, the file backed up and written, the notice shown; what was
// written can no longer be undone in the table.
TEST_P(TableWiringTest, CtrlSInTheTableWritesThroughTheEditor) {
    Load();
    TTableForm* Table = OpenTable();
    ASSERT_NE(Table, nullptr);
    TypeCell(Table, 2, 0, u"33"_s);
    // The next cell is left open with a text typed into it.
    Table->Grid1->setCurrentIndex(CellOf(Table, 4, 0));
    QTest::keyClick(Table->Grid1, Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), u"44"_s);
    Recorder.Clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);

    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(Written)});
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 2, 0, 33);
    SetField(Expected, 4, 0, 44);
    EXPECT_EQ(OnDisk(), Expected);
    EXPECT_EQ(OnDisk(BackUpPath()), Original);
    EXPECT_EQ(Status(), ShownPath());
    EXPECT_FALSE(Table->Model()->Table().CanUndo());
    QTest::keyClick(Table->Grid1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(TableText(Table, 2, 0), u"33"_s);
}

// The table's Ctrl+S takes the editor's range check with it: a box beyond
// its range is refused there, and nothing is written.
TEST_P(TableWiringTest, CtrlSInTheTableKeepsTheRangeCheckOfTheBoxes) {
    Load();
    Pick(2);
    Type(0, u"300000"_s);
    TTableForm* Table = OpenTable();
    ASSERT_NE(Table, nullptr);
    TypeCell(Table, 5, 0, u"12"_s);
    Recorder.Clear();
    QTest::keyClick(Table->Grid1, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Recorder.Messages()[0].Caption, u"入力確認"_s);
    EXPECT_TRUE(Recorder.Messages()[0].Text.startsWith(u"値が無効です。有効値は（0～"_s));
    EXPECT_EQ(OnDisk(), Original);
    EXPECT_TRUE(Table->Model()->Table().CanUndo());
}

// Another load gives the table the new file and ends its undo.
TEST_P(TableWiringTest, ALoadShowsTheNewFileInTheTable) {
    Load();
    TTableForm* Table = OpenTable();
    ASSERT_NE(Table, nullptr);
    TypeCell(Table, 1, 0, u"21"_s);
    ASSERT_TRUE(Activate(Form.get()));
    Recorder.Answers.push_back(IDNO);
    Load();
    EXPECT_EQ(TableText(Table, 1, 0), QString::number(FieldOf(Original, 1, 0)));
    EXPECT_FALSE(Table->Model()->Table().CanUndo());
    EXPECT_EQ(Form->TableForm1(), Table);
}

// One history for every view: a box edit, a table edit and a paste are
// undone from the table in reverse order and redone, the boxes of the shown
// record following each step, the status bar with them.
TEST_P(TableWiringTest, UndoAndRedoInTheTableTakeEveryViewsStepsInReverse) {
    Load();
    for (const auto& [Record, Box, Value] :
         {std::tuple{3, 0, 55u}, {4, 1, 43u}, {4, 2, 11u}, {4, 3, 12u}})
        ASSERT_NE(FieldOf(Original, Record, static_cast<std::size_t>(Box)), Value);
    const QString Unwritten = ShownPath().prepend(QString::fromUtf8(UnwrittenMark));
    const auto Was = [this](int Record, std::size_t Box) {
        return QString::number(FieldOf(Original, Record, Box));
    };
    Pick(3);
    Type(0, u"55"_s);
    Pick(4); // the box's edit is committed: the first step
    TTableForm* Table = OpenTable();
    ASSERT_NE(Table, nullptr);
    TypeCell(Table, 4, 1, u"43"_s);
    EXPECT_EQ(BoxTexts()[1], u"43"_s);
    QGuiApplication::clipboard()->setText(u"11\t12\r\n"_s);
    Table->Grid1->setCurrentIndex(CellOf(Table, 4, 2));
    Table->Grid1->selectionModel()->select(CellOf(Table, 4, 2),
                                           QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(Table->Grid1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(BoxTexts()[2], u"11"_s);
    EXPECT_EQ(BoxTexts()[3], u"12"_s);
    EXPECT_EQ(TableText(Table, 3, 0), u"55"_s);

    const auto Undo = [&] { QTest::keyClick(Table->Grid1, Qt::Key_Z, Qt::ControlModifier); };
    const auto Redo = [&] { QTest::keyClick(Table->Grid1, Qt::Key_Y, Qt::ControlModifier); };
    Undo(); // the paste
    EXPECT_EQ(BoxTexts()[2], Was(4, 2));
    EXPECT_EQ(BoxTexts()[3], Was(4, 3));
    EXPECT_EQ(BoxTexts()[1], u"43"_s);
    Undo(); // the table's edit
    EXPECT_EQ(BoxTexts()[1], Was(4, 1));
    EXPECT_EQ(TableText(Table, 3, 0), u"55"_s);
    EXPECT_EQ(Status(), Unwritten);
    Undo(); // the box's edit
    EXPECT_EQ(TableText(Table, 3, 0), Was(3, 0));
    EXPECT_EQ(Status(), ShownPath());
    EXPECT_FALSE(Table->Model()->Table().CanUndo());

    Redo();
    EXPECT_EQ(TableText(Table, 3, 0), u"55"_s);
    EXPECT_EQ(Status(), Unwritten);
    Redo();
    EXPECT_EQ(BoxTexts()[1], u"43"_s);
    Redo();
    EXPECT_EQ(BoxTexts()[2], u"11"_s);
    EXPECT_EQ(BoxTexts()[3], u"12"_s);
    EXPECT_FALSE(Table->Model()->Table().CanRedo());

    // The boxes' commit is part of what is written.
    Recorder.Clear();
    ASSERT_TRUE(Form->WriteFile());
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 3, 0, 55);
    SetField(Expected, 4, 1, 43);
    SetField(Expected, 4, 2, 11);
    SetField(Expected, 4, 3, 12);
    EXPECT_EQ(OnDisk(), Expected);
}

INSTANTIATE_TEST_SUITE_P(Editors, TableWiringTest,
                         testing::Values(TEditorKind::Country, TEditorKind::Warlord),
                         [](const testing::TestParamInfo<TEditorKind>& Info) {
                             return KindName(Info.param);
                         });

} // namespace
