/*
 * Checks the table model over a sample save: headings, cell texts, edits, paste, undo, sorting and
 * filtering. The fixture copies the sample into one document, and the country and warlord models
 * both work on that document. Tests change cells through a model and then compare the document's
 * bytes with the untouched sample, so a refused edit or a complete undo must leave the image
 * identical. Rows are positions in the current view; they match record numbers only until a sort
 * or filter is applied.
 */
#include "editors/record_table_model.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest/qttestglobal.h>
// The Windows build of Qt leaves the model tester out.
#if QT_CONFIG(itemmodeltester)
#include <QAbstractItemModelTester>
#endif

#include "components/qevfileio.h"
#include "core/save_document.h"
#include "examples/sample_save.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Returns a copy, so the result stays as it was when the image is edited afterwards.
TBytes Bytes(const TQevFileDump& Image) {
    return TBytes(Image.Data(), Image.Data() + Image.GetSize());
}

class RecordTableModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Original = MakeSampleSave();
        Image.Offset = 0;
        for (std::size_t i = 0; i < Original.size(); ++i)
            Image.WriteByte(Original[i], static_cast<std::int32_t>(i));
        // The models were built with the fixture, before the sample bytes were in the image, so
        // they have to read it again here.
        Countries.Reload();
        Warlords.Reload();
    }
    // Both corners are inclusive and the cells come row by row. Rows are taken as the model shows
    // them at the time of the call.
    QModelIndexList Block(TRecordTableModel& Model, int Top, int Left, int Bottom, int Right) {
        QModelIndexList Cells;
        for (int Row = Top; Row <= Bottom; ++Row)
            for (int Column = Left; Column <= Right; ++Column)
                Cells.push_back(Model.index(Row, Column));
        return Cells;
    }
    TBytes Original;
    // Must stay above the image reference and the models: members are initialized in declaration
    // order and all three are built from it.
    TSaveDocument Document;
    TQevFileDump& Image = Document.Image();
    TRecordTableModel Countries{CountryTable, Document};
    TRecordTableModel Warlords{WarlordTable, Document};
};

TEST_F(RecordTableModelTest, HeadsTheColumnsWithTheEditorsLabels) {
    QStringList Heads;
    for (int Column = 0; Column < Countries.columnCount(); ++Column)
        Heads << Countries.headerData(Column, Qt::Horizontal).toString();
    EXPECT_EQ(Heads.join(u' '), u"番号 名前 金 兵糧 石高 治水 商業 文化 民忠 人口 城"_s);
    EXPECT_EQ(Warlords.headerData(11, Qt::Horizontal).toString(), u"行動"_s);
    EXPECT_EQ(Warlords.rowCount(), 255);
    // 12000 is above the 9999 that an edit of this column may enter, so a stored value is shown as
    // it is, not clamped.
    EXPECT_EQ(Countries.data(Countries.index(0, 2)).toString(), u"12000"_s);
    EXPECT_EQ(Countries.data(Countries.index(6, 1)).toString(), u"ﾐﾚﾀﾞﾙ"_s);
    EXPECT_FALSE(Countries.flags(Countries.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(Countries.flags(Countries.index(0, 2)) & Qt::ItemIsEditable);
}

#if QT_CONFIG(itemmodeltester)
// Qt's own checks of the model's contract, through every kind of change.
TEST_F(RecordTableModelTest, KeepsQtsModelContractThroughEveryChange) {
    // Static because the handler below has to be a plain function pointer and so cannot capture a
    // local. It outlives the test, hence the clear for repeated runs.
    static QStringList Faults;
    Faults.clear();
    // Takes every Qt message until the old handler is put back, so a warning from the view fails
    // the test as well as one from the tester.
    const QtMessageHandler Previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& Text) { Faults << Text; });
    // Warning mode sends a broken rule to the message handler as text; Fatal would abort the run.
    QAbstractItemModelTester Tester(&Warlords,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QTableView View;
    View.setModel(&Warlords);
    View.setSortingEnabled(true);
    View.sortByColumn(2, Qt::DescendingOrder);
    Warlords.SetFilter(u"かげ"_s);
    EXPECT_EQ(Warlords.rowCount(), 1);
    // Edits through the filtered view, where row 0 is the one record left.
    EXPECT_TRUE(Warlords.setData(Warlords.index(0, 2), u"20"_s));
    Warlords.SetFilter(QString());
    // One anchor cell is enough: the 2 by 2 text spreads over rows 0 and 1, columns 2 and 3.
    EXPECT_TRUE(Warlords.Paste({Warlords.index(0, 2)}, u"1\t2\n3\t4\n"_s));
    // Two steps bring everything back: first the whole paste, then the single edit to 20.
    EXPECT_TRUE(Warlords.Undo());
    EXPECT_TRUE(Warlords.Undo());
    Warlords.Reload();
    qInstallMessageHandler(Previous);
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
    EXPECT_EQ(Bytes(Image), Original);
}
#endif

TEST_F(RecordTableModelTest, ARefusedEditChangesNothingAndReportsWhy) {
    QSignalSpy Refused(&Countries, &TRecordTableModel::refused);
    QSignalSpy Changed(&Countries, &TRecordTableModel::dataChanged);
    // 10000 is one above the limit of 9999.
    EXPECT_FALSE(Countries.setData(Countries.index(5, 2), u"10000"_s));
    ASSERT_EQ(Refused.size(), 1);
    const QString Report = u"5 東 西\x1F 金: 値が無効です。有効値は（0～9999）です。"_s;
    EXPECT_EQ(Refused[0][0].toString(), Report);
    EXPECT_EQ(Countries.LastRefusal(), Report);
    EXPECT_EQ(Changed.size(), 0);
    EXPECT_EQ(Bytes(Image), Original);

    // Full-width digits are accepted and stored as the plain number; the success also empties the
    // last refusal.
    EXPECT_TRUE(Countries.setData(Countries.index(5, 2), u"９９９９"_s));
    EXPECT_EQ(Countries.data(Countries.index(5, 2)).toString(), u"9999"_s);
    EXPECT_TRUE(Countries.LastRefusal().isEmpty());
}

TEST_F(RecordTableModelTest, APasteOfEveryCellIsOneRedrawAndOneUndo) {
    // Rows 0 to 254 by columns 2 to 11, that is 255 × 10 = 2550 cells, matching the ten values on
    // each clipboard line.
    QModelIndexList All = Block(Warlords, 0, 2, 254, 11);
    QString Clipboard;
    for (int Row = 0; Row < 255; ++Row)
        Clipboard += u"7\t7\t7\t7\t7\t7\t7\t7\t7\t7\r\n"_s;
    QSignalSpy Changed(&Warlords, &TRecordTableModel::dataChanged);
    ASSERT_TRUE(Warlords.Paste({Warlords.index(0, 2)}, Clipboard));
    // One signal must cover all 2550 cells; the undo below adds exactly one more.
    EXPECT_EQ(Changed.size(), 1);
    for (const QModelIndex& Cell : All)
        ASSERT_EQ(Warlords.data(Cell).toString(), u"7"_s);
    ASSERT_TRUE(Warlords.Undo());
    EXPECT_EQ(Changed.size(), 2);
    EXPECT_EQ(Bytes(Image), Original);

    // One copied cell fills the selection.
    ASSERT_TRUE(Warlords.Paste(Block(Warlords, 10, 7, 12, 7), u"99\n"_s));
    // Each copied row ends in a newline, the last one too. The same trailing newline in the pasted
    // text did not count as a second row.
    EXPECT_EQ(Warlords.Copy(Block(Warlords, 10, 7, 12, 7)), u"99\n99\n99\n"_s);
}

TEST_F(RecordTableModelTest, TheSelectionFollowsItsRecordThroughSortAndFilter) {
    QTableView View;
    View.setModel(&Warlords);
    // Taken before the sort, while row 3 is still record 3. The model has to move persistent
    // indexes itself whenever it rearranges its rows.
    const QPersistentModelIndex Kagerou(Warlords.index(3, 5));
    const QPersistentModelIndex First(Warlords.index(0, 5));
    Warlords.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(Warlords.data(Warlords.index(Kagerou.row(), 1)).toString(), u"ｶｹﾞﾛｳ"_s);
    Warlords.SetFilter(u"ｶｹﾞ"_s);
    EXPECT_EQ(Kagerou.row(), 0);
    EXPECT_EQ(Kagerou.column(), 5);
    // Record 0 was filtered out, so its index must become invalid instead of pointing at whichever
    // record now fills the row.
    EXPECT_FALSE(First.isValid());
}

} // namespace
