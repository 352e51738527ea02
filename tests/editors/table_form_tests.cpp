/*
 * Drives the table window as a user does, with key presses, mouse clicks and the clipboard, and
 * checks the cells, the messages and the bytes of the save. The fixture fills a document with the
 * sample, opens the country table on it and gives the grid the focus. Input goes to the grid until
 * a key opens a cell editor, and then to whichever widget holds the focus. Commits and refusals
 * can arrive through queued events, so tests let the event loop run before they read the recorded
 * messages.
 */
#include "editors/table_form.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>

#include "components/qevfileio.h"
#include "core/save_document.h"
#include "examples/sample_save.h"
#include "recorder.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Returns a copy to compare with the sample; equality means that no byte of the save differs.
TBytes Bytes(const TQevFileDump& Image) {
    return TBytes(Image.Data(), Image.Data() + Image.GetSize());
}

// Country columns of the grid: 2 Gold (0 to 9999) ... 10 Castle.
constexpr int Gold = 2;

class TableFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Original = MakeSampleSave();
        Image.Offset = 0;
        for (std::size_t i = 0; i < Original.size(); ++i)
            Image.WriteByte(Original[i], static_cast<std::int32_t>(i));
        Form = std::make_unique<TTableForm>(nullptr, CountryTable, Document);
        Form->Model()->Reload();
        Form->show();
        // Key presses and the focus need a window that is really on screen; without it the test
        // stops here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        Form->Grid1->setFocus();
    }
    QString Cell(int Row, int Column) const {
        return Form->Model()->data(Form->Model()->index(Row, Column)).toString();
    }
    // Makes the top left cell current, then selects the block, corners included. The order
    // matters: moving the current cell can change the selection, so the block is set last and
    // replaces whatever that left.
    void Select(int Top, int Left, int Bottom, int Right) {
        auto* Model = Form->Model();
        Form->Grid1->setCurrentIndex(Model->index(Top, Left));
        Form->Grid1->selectionModel()->select(
            QItemSelection(Model->index(Top, Left), Model->index(Bottom, Right)),
            QItemSelectionModel::ClearAndSelect);
    }
    // Needs an open cell editor with the focus, since the keys go to the focused widget. The
    // modifiers apply to Return only, not to the text.
    void Type(const QString& Text, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        QWidget* Editor = QApplication::focusWidget();
        QTest::keyClicks(Editor, Text);
        QTest::keyClick(Editor, Qt::Key_Return, Modifiers);
        Settle();
    }
    // The editor's commit, then the report queued behind it.
    static void Settle() {
        // Several passes, because an event handled in one pass may queue another for the next.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    TRecorder Recorder;
    TBytes Original;
    TSaveDocument Document;
    TQevFileDump& Image = Document.Image();
    // Declared last so that it is destroyed first, while the document and the recorder still
    // exist.
    std::unique_ptr<TTableForm> Form;
};

TEST_F(TableFormTest, EditsWithF2AndReturnUndoesAndRedoes) {
    Select(5, Gold, 5, Gold);
    QTest::keyClick(Form->Grid1, Qt::Key_F2);
    // F2 opens the editor on the present value, so it is emptied first. Setting the property by
    // name avoids depending on the editor's class.
    QApplication::focusWidget()->setProperty("text", QString());
    Type(u"1234"_s);
    EXPECT_EQ(Cell(5, Gold), u"1234"_s);
    // Return went on to the cell below, as in a spreadsheet.
    EXPECT_EQ(Form->Grid1->currentIndex().row(), 6);
    // Back to the edited cell, because Return moved the current one to row 6.
    Select(5, Gold, 5, Gold);

    QTest::keyClick(Form->Grid1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bytes(Image), Original);
    QTest::keyClick(Form->Grid1, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Cell(5, Gold), u"1234"_s);

    // Escape drops what was typed.
    QTest::keyClick(Form->Grid1, Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), u"9"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(Cell(5, Gold), u"1234"_s);
    EXPECT_TRUE(Recorder.Messages().empty());
}

TEST_F(TableFormTest, ARefusedValueIsToldAndChangesNothing) {
    Select(5, Gold, 5, Gold);
    // This key both opens the editor and becomes its first character; with the 0000 that follows
    // the text is 10000, one above the limit.
    QTest::keyClick(Form->Grid1, Qt::Key_1);
    Type(u"0000"_s);
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    const TPromptCall Call = Recorder.Messages()[0];
    EXPECT_EQ(Call.Text, u"5 東 西\x1F 金: 値が無効です。有効値は（0～9999）です。"_s);
    EXPECT_EQ(Call.Caption, u"入力確認"_s);
    EXPECT_EQ(Call.Flags, static_cast<unsigned>(MB_ICONINFORMATION));
    EXPECT_EQ(Bytes(Image), Original);
}

TEST_F(TableFormTest, CtrlReturnSetsEverySelectedCell) {
    // Three rows by two columns. The 5 opens the editor in the current cell, the 0 makes it 50,
    // and Ctrl+Return puts 50 into all six cells.
    Select(5, Gold, 7, Gold + 1);
    QTest::keyClick(Form->Grid1, Qt::Key_5);
    Type(u"0"_s, Qt::ControlModifier);
    for (int Row = 5; Row <= 7; ++Row)
        for (int Column = Gold; Column <= Gold + 1; ++Column)
            EXPECT_EQ(Cell(Row, Column), u"50"_s);
    // A single undo must take back all six cells.
    QTest::keyClick(Form->Grid1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bytes(Image), Original);
}

TEST_F(TableFormTest, CopiesAndPastesThroughTheClipboard) {
    Select(2, Gold, 3, Gold + 1);
    QTest::keyClick(Form->Grid1, Qt::Key_C, Qt::ControlModifier);
    // Kept because the clipboard is overwritten below and this text is pasted later.
    const QString Copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(Copied, Cell(2, Gold) + u'\t' + Cell(2, Gold + 1) + u'\n' + Cell(3, Gold) + u'\t' +
                          Cell(3, Gold + 1) + u'\n');

    // Only the last of the four values is bad. Pasted at row 10, column 2, the x lands at row 11,
    // column 3, which is the cell the message names.
    QGuiApplication::clipboard()->setText(u"1\t2\r\n3\tx\r\n"_s);
    Select(10, Gold, 10, Gold);
    QTest::keyClick(Form->Grid1, Qt::Key_V, Qt::ControlModifier);
    Settle();
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    EXPECT_EQ(Recorder.Messages()[0].Text, u"11 国１１ 兵糧: 'x' は整数ではありません"_s);
    // The three good values must not be stored either: a paste is taken whole or not at all.
    EXPECT_EQ(Bytes(Image), Original);

    QGuiApplication::clipboard()->setText(Copied);
    // Row 10 is still selected after the refusal, so the copied block goes to rows 10 and 11.
    QTest::keyClick(Form->Grid1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Cell(10, Gold), Cell(2, Gold));
    EXPECT_EQ(Cell(11, Gold + 1), Cell(3, Gold + 1));
    EXPECT_EQ(Recorder.Messages().size(), 1u);
}

// A hostile paste: one 10 MB line is refused with a message that quotes its
// first characters only, and "5" followed by a NUL is no 5, as in mired-cli's
// data; nothing is stored either way.
TEST_F(TableFormTest, AHugeLineOrANulIsRefusedWithAShortMessage) {
    // The clipboard is shared beyond this test, so its text is put back at the end.
    const QString Copied = QGuiApplication::clipboard()->text();
    Select(10, Gold, 10, Gold);
    // 10 << 20 is 10,485,760 nines. The closing x makes the text no integer, and the message may
    // quote only the first 40 characters before the ellipsis.
    QGuiApplication::clipboard()->setText(QString(10 << 20, u'9') + u"x"_s);
    QTest::keyClick(Form->Grid1, Qt::Key_V, Qt::ControlModifier);
    Settle();
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    EXPECT_EQ(Recorder.Messages()[0].Text,
              u"10 国１０ 金: '"_s + QString(40, u'9') + u"…' は整数ではありません"_s);
    Recorder.Clear();
    QGuiApplication::clipboard()->setText(u"5"_s + QChar(u'\0'));
    QTest::keyClick(Form->Grid1, Qt::Key_V, Qt::ControlModifier);
    Settle();
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    // The NUL appears as the four visible characters \x00, so the message does not break off at
    // it.
    EXPECT_EQ(Recorder.Messages()[0].Text, u"10 国１０ 金: '5\\x00' は整数ではありません"_s);
    EXPECT_EQ(Bytes(Image), Original);
    QGuiApplication::clipboard()->setText(Copied);
}

// Tab goes on to the next cell, where typing replaces the value; Return on
// the last row takes the text and stays there.
TEST_F(TableFormTest, TabMovesOnAndReturnStaysOnTheLastRow) {
    // The sample has 38 countries, so row 37 is the last.
    Select(37, Gold, 37, Gold);
    QTest::keyClick(Form->Grid1, Qt::Key_Tab);
    EXPECT_EQ(Form->Grid1->currentIndex().column(), Gold + 1);
    QTest::keyClick(Form->Grid1, Qt::Key_8);
    Type(u"8"_s);
    EXPECT_EQ(Cell(37, Gold + 1), u"88"_s);
    EXPECT_EQ(Form->Grid1->currentIndex().row(), 37);
    EXPECT_EQ(Form->Grid1->currentIndex().column(), Gold + 1);
    EXPECT_TRUE(Recorder.Messages().empty());
}

// With no cell selected, Ctrl+C copies the cell the keyboard stands on.
TEST_F(TableFormTest, CtrlCWithoutASelectionCopiesTheCurrentCell) {
    Form->Grid1->setCurrentIndex(Form->Model()->index(6, Gold));
    // Making a cell current can also select it, so the selection is cleared afterwards; the
    // current cell stays.
    Form->Grid1->selectionModel()->clearSelection();
    QTest::keyClick(Form->Grid1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Cell(6, Gold) + u'\n');
}

// Ctrl+S takes the cell being typed into, then asks the editor to write; a
// refused text is told and nothing is asked.
TEST_F(TableFormTest, CtrlSTakesTheOpenCellBeforeTheWrite) {
    std::vector<QString> Asked;
    // Reads the cell at the moment the write is asked for, so finding 77 in the list proves that
    // the open text was stored before the callback ran.
    Form->OnWrite = [this, &Asked] { Asked.push_back(Cell(3, Gold)); };
    Select(3, Gold, 3, Gold);
    // The first 7 goes to the grid and opens the editor; the second goes to the editor itself.
    QTest::keyClick(Form->Grid1, Qt::Key_7);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Asked, std::vector<QString>{u"77"_s});
    EXPECT_TRUE(Recorder.Messages().empty());

    QTest::keyClick(Form->Grid1, Qt::Key_F2);
    // Over the limit of 9999 whether it replaces the 77 or is added to it.
    QTest::keyClicks(QApplication::focusWidget(), u"99999"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    Settle();
    // Still the one request from before: the refused text stopped the write.
    EXPECT_EQ(Asked.size(), 1u);
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    EXPECT_EQ(Recorder.Messages()[0].Caption, u"入力確認"_s);
    EXPECT_EQ(Cell(3, Gold), u"77"_s);
}

TEST_F(TableFormTest, TheFilterFieldAndAHeadClickArrangeTheRows) {
    // As an input method commits its text.
    Form->Edit1->insert(u"みれ"_s);
    // The hiragana typed finds a name stored in half-width katakana.
    EXPECT_EQ(Form->Model()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 1), u"ﾐﾚﾀﾞﾙ"_s);
    Form->Edit1->clear();
    EXPECT_EQ(Form->Model()->rowCount(), 38);

    QHeaderView* Head = Form->Grid1->horizontalHeader();
    // The middle of the gold heading in viewport coordinates, which the click needs; a point near
    // a section's edge could start a resize instead.
    const QPoint Middle(Head->sectionViewportPosition(Gold) + Head->sectionSize(Gold) / 2,
                        Head->height() / 2);
    QTest::mouseClick(Head->viewport(), Qt::LeftButton, {}, Middle);
    const QString First = Cell(0, Gold);
    // The second click on the same heading reverses the order. The largest gold, 12000, must be on
    // top now and must not have been after the first click.
    QTest::mouseClick(Head->viewport(), Qt::LeftButton, {}, Middle);
    EXPECT_EQ(Cell(0, Gold), u"12000"_s);
    EXPECT_NE(First, u"12000"_s);
    // Filtering and sorting rearrange the view only; the save keeps its record order.
    EXPECT_EQ(Bytes(Image), Original);
}

} // namespace

namespace {

// A table the save does not have, described as the layout describes its own:
// the window needs nothing else to show and edit it.
const TFieldInfo ThirdFields[] = {
    {"Rank", "位", 8, 1, 9},
    {"Score", "点", 10, 2, 500},
};
// The 4 is the record count that the test reads back as the row count, and the 2 matches the two
// entries of ThirdFields, so a field added there has to be counted here.
const TTableInfo ThirdTable = {"third", 100, 16, 4, 8, ThirdFields, 2, "試験データ", "試験"};

} // namespace

TEST_F(TableFormTest, AThirdTableNeedsOnlyItsLayout) {
    EXPECT_EQ(Form->windowTitle(), u"Tavrokan～Miredal～ - 国データ一覧"_s);
    // Opened on the same document as the fixture's country window, which is what lets that window
    // undo an edit made here.
    TTableForm Third(nullptr, ThirdTable, Document);
    EXPECT_EQ(Third.windowTitle(), u"Tavrokan～Miredal～ - 試験データ一覧"_s);
    TRecordTableModel* Model = Third.Model();
    EXPECT_EQ(Model->rowCount(), 4);
    EXPECT_EQ(Model->headerData(2, Qt::Horizontal).toString(), u"位"_s);
    EXPECT_EQ(Model->headerData(3, Qt::Horizontal).toString(), u"点"_s);
    // Fields follow the number and name columns, so column 3 is the second field. Its limit of 500
    // admits 480, while 10 in column 2 exceeds the limit of 9.
    EXPECT_TRUE(Model->setData(Model->index(2, 3), u"480"_s));
    EXPECT_EQ(Model->data(Model->index(2, 3)).toString(), u"480"_s);
    EXPECT_FALSE(Model->setData(Model->index(2, 2), u"10"_s));
    // "番号 名前 ラベル: 理由"; the name is whatever the bytes there decode to.
    EXPECT_TRUE(Model->LastRefusal().startsWith(u"2 "_s));
    EXPECT_TRUE(Model->LastRefusal().endsWith(u" 位: 値が無効です。有効値は（0～9）です。"_s))
        << Model->LastRefusal().toStdString();
    // One history for both windows of the document.
    ASSERT_TRUE(Form->Model()->Undo());
    // The undo was asked of the country model, yet it took back the 480 entered through the third
    // table. The refused 10 left no step of its own.
    EXPECT_EQ(Bytes(Image), Original);
}
