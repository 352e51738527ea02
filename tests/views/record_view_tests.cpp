/*
 * Tests the grid view that shows warlord records as rows which can be sorted, filtered, copied and
 * pasted over. The fixture loads a sample save into a document, with a table over the document and
 * the view over the table. Tests act through the view, then read values back by record number
 * through the table, or compare the whole image with the bytes first loaded. Two numberings meet
 * here: view cells count shown rows and columns, table cells count records and fields, and they
 * part as soon as a filter or sort is set.
 */
#include "views/record_view.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevfileio.h"
#include "core/save_document.h"
#include "examples/sample_save.h"
#include "row_name.h"
#include "text/name_match.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Returns a copy, so a snapshot stays as it was while later edits change the image.
TBytes Bytes(const TQevFileDump& Image) {
    return TBytes(Image.Data(), Image.Data() + Image.GetSize());
}

// Warlord columns of the view: 0 number, 1 name, 2 Age ... 11 Action.
constexpr int Age = TRecordView::FirstField;
// A view column less FirstField is the table's field index: Loyalty is column 7 here and field 5
// in Table.Value.
constexpr int Loyalty = TRecordView::FirstField + 5;

class RecordViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Original = MakeSampleSave();
        // Ages that sort apart as numbers and as texts: 9 before 10.
        PutValue(Original, static_cast<std::size_t>(RecordStart(WarlordTable, 7) + 16), 1, 10);
        // Record order and text order would both put warlord 7 first, so only a numeric sort puts
        // 8 before 7.
        PutValue(Original, static_cast<std::size_t>(RecordStart(WarlordTable, 8) + 16), 1, 9);
        // WriteByte counts from Offset, so with 0 the index i is a position in the whole file.
        Image.Offset = 0;
        for (std::size_t i = 0; i < Original.size(); ++i)
            Image.WriteByte(Original[i], static_cast<std::int32_t>(i));
        // The bytes went straight into the image after the view was built, so the view must read
        // its names again.
        View.Reload();
    }
    std::vector<int> Records() const {
        std::vector<int> Out;
        for (int Row = 0; Row < View.RowCount(); ++Row)
            Out.push_back(View.RecordAt(Row));
        return Out;
    }
    TBytes Original;
    TSaveDocument Document;
    // The order of these members matters: Image and Table refer to Document, and View to Table, so
    // each must be declared after what it uses.
    TQevFileDump& Image = Document.Image();
    TRecordTable Table{WarlordTable, Document};
    TRecordView View{Table};
};

TEST_F(RecordViewTest, ShowsNumberNameAndValuesUnderTheEditorsLabels) {
    EXPECT_EQ(View.RowCount(), 255);
    EXPECT_EQ(View.ColumnCount(), 12);
    EXPECT_EQ(View.HeaderText(0), "番号");
    EXPECT_EQ(View.HeaderText(1), "名前");
    EXPECT_EQ(View.HeaderText(Age), "年齢");
    EXPECT_EQ(View.HeaderText(11), "行動");
    EXPECT_EQ(View.Text({3, 0}), "3");
    EXPECT_EQ(View.Text({3, 1}), "ｶｹﾞﾛｳ");
    EXPECT_EQ(View.Text({4, 1}), "");
    EXPECT_EQ(View.Text({0, Age}), "255");
}

TEST_F(RecordViewTest, SortsNumbersAsNumbersStablyWithoutMovingData) {
    View.SetSort(Age, false);
    const std::vector<int> Sorted = Records();
    // Checking neighbours is enough: values never fall, and equal values keep rising record
    // numbers, which proves the sort stable.
    for (std::size_t i = 1; i < Sorted.size(); ++i) {
        const auto Before = Table.Value({Sorted[i - 1], 0});
        const auto After = Table.Value({Sorted[i], 0});
        ASSERT_LE(Before, After);
        if (Before == After) {
            ASSERT_LT(Sorted[i - 1], Sorted[i]) << "ties stay in record order";
        }
    }
    EXPECT_EQ(View.RowOf(8) + 1, View.RowOf(7)) << "9 before 10";
    EXPECT_EQ(View.Text({0, Age}), std::to_string(Table.Value({Sorted[0], 0})));
    EXPECT_EQ(Bytes(Image), Original);

    View.SetSort(Age, true);
    EXPECT_EQ(View.RecordAt(0), 0) << "255 first";
    EXPECT_LT(View.RowOf(7), View.RowOf(8));
}

TEST_F(RecordViewTest, SortsNamesAsTheFilterReadsThemTiesInRecordOrder) {
    View.SetSort(TRecordView::NameColumn, false);
    const std::vector<int> Up = Records();
    ASSERT_EQ(Up.size(), 255u);
    // Guards the loop below, which would prove little if the sample's names were already in order.
    EXPECT_NE(Up.front(), 0) << "a click on 名前 rearranges the rows";
    for (std::size_t i = 1; i < Up.size(); ++i) {
        const std::string Before = FoldName(View.DisplayName(Up[i - 1]));
        const std::string After = FoldName(View.DisplayName(Up[i]));
        ASSERT_LE(Before, After) << Up[i - 1] << " before " << Up[i];
        if (Before == After) {
            ASSERT_LT(Up[i - 1], Up[i]) << "ties stay in record order";
        }
    }
    View.SetSort(TRecordView::NameColumn, true);
    // Names are compared, not record numbers: among equal names the ascending order ends with the
    // highest record, while the descending one may start with another.
    EXPECT_EQ(FoldName(View.DisplayName(View.RecordAt(0))), FoldName(View.DisplayName(Up.back())));
    EXPECT_EQ(View.Text({0, TRecordView::NameColumn}), View.DisplayName(View.RecordAt(0)));
    // Column -1 takes the sort away; the descending flag passed with it is dropped.
    View.SetSort(-1, true);
    EXPECT_EQ(View.RecordAt(0), 0);
    EXPECT_FALSE(View.SortDescending());
    EXPECT_EQ(Bytes(Image), Original);
}

TEST_F(RecordViewTest, FiltersByNameAsAnInputMethodGivesIt) {
    // Hiragana finds the half-width katakana name of record 3, ｶｹﾞﾛｳ, and a part of the name is
    // enough.
    View.SetFilter("かげ");
    EXPECT_EQ(Records(), std::vector<int>{3});
    EXPECT_EQ(View.RowOf(0), -1);
    View.SetFilter("武将２５");
    EXPECT_EQ(Records(), (std::vector<int>{250, 251, 252, 253, 254}));
    View.SetSort(Age, true);
    EXPECT_EQ(View.RowCount(), 5);
    View.SetFilter("");
    EXPECT_EQ(View.RowCount(), 255);
}

TEST_F(RecordViewTest, APasteWithOneBadCellChangesNothingAndSaysWhere) {
    View.SetFilter("武将２５");
    // Rows 0 and 1 are warlords 250 and 251, as an Excel clipboard gives them.
    const auto Refused = View.Paste({0, Age}, "1\t2\r\n3\t\"x\"\r\n");
    ASSERT_EQ(Refused.size(), 1u);
    // The refusal gives view coordinates: the second line and second cell of a block pasted at row
    // 0, column Age. RefusalReport turns them into record number, name and column label.
    EXPECT_EQ(Refused[0].Cell.Row, 1);
    EXPECT_EQ(Refused[0].Cell.Column, Age + 1);
    EXPECT_EQ(Refused[0].Message, "'x' は整数ではありません");
    EXPECT_EQ(View.RefusalReport(Refused), "251 武将２５１ 政治: 'x' は整数ではありません");
    EXPECT_EQ(Bytes(Image), Original);
    // The three valid cells were not written either, so there is no step to undo.
    EXPECT_FALSE(Table.CanUndo());
}

TEST_F(RecordViewTest, APasteGoesOverTheRowsShownAsOneStep) {
    View.SetFilter("武将２５");
    int Notices = 0;
    Table.OnChange = [&Notices](const std::vector<TCell>&) { ++Notices; };
    ASSERT_TRUE(View.Paste({0, Age}, "1\t2\n3\t4\n").empty());
    EXPECT_EQ(Table.Value({250, 0}), 1u);
    EXPECT_EQ(Table.Value({250, 1}), 2u);
    EXPECT_EQ(Table.Value({251, 0}), 3u);
    EXPECT_EQ(Table.Value({251, 1}), 4u);
    // Four values changed, but listeners hear of it once, and a single Undo takes the whole block
    // back.
    EXPECT_EQ(Notices, 1);
    ASSERT_TRUE(Table.Undo());
    EXPECT_EQ(Bytes(Image), Original);
}

// A spreadsheet's block with gaps: an empty cell sets nothing, as in
// mired-cli's import, and a lone empty cell pasted into a selection too.
TEST_F(RecordViewTest, AnEmptyPastedCellSetsNothing) {
    View.SetFilter("武将２５");
    const std::uint32_t Kept250 = Table.Value({250, 1});
    const std::uint32_t Kept251 = Table.Value({251, 0});
    ASSERT_TRUE(View.Paste({0, Age}, "1\t\t3\r\n\t5\r\n").empty());
    EXPECT_EQ(Table.Value({250, 0}), 1u);
    EXPECT_EQ(Table.Value({250, 1}), Kept250);
    EXPECT_EQ(Table.Value({250, 2}), 3u);
    EXPECT_EQ(Table.Value({251, 0}), Kept251);
    EXPECT_EQ(Table.Value({251, 1}), 5u);
    // Over the number and the name too.
    ASSERT_TRUE(View.Paste({0, 0}, "\t\t7\r\n").empty());
    // The two empty cells fall on the number and name, which cannot be edited, yet cause no
    // refusal; the 7 lands in column 2, Age.
    EXPECT_EQ(Table.Value({250, 0}), 7u);
    const TBytes Pasted = Bytes(Image);
    EXPECT_TRUE(View.PasteInto({{0, Age}, {1, Age}}, "\r\n").empty());
    EXPECT_EQ(Bytes(Image), Pasted);
}

TEST_F(RecordViewTest, ACopiedBlockPastesBackOverItsNumbersAndNames) {
    // The last row and column are included: 255 rows of 12 columns.
    const std::string Block = View.Copy(0, 0, 254, 11);
    EXPECT_EQ(Block.substr(0, Block.find('\n')),
              "0\t鳴海ソウ\t255\t255\t255\t255\t255\t255\t255\t255\t255\t255");
    EXPECT_TRUE(View.Paste({0, 0}, Block).empty());
    // Numbers and names equal to those shown are accepted, and writing the values already there
    // leaves no undo step.
    EXPECT_FALSE(Table.CanUndo());
    EXPECT_EQ(Bytes(Image), Original);
}

struct TFixedCase {
    const char* Name;
    std::string Clipboard;
    std::string Report;
};

void PrintTo(const TFixedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// RecordViewTest is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PasteRefused : public RecordViewTest, public ::testing::WithParamInterface<TFixedCase> {};

// Pasted at row 1, column 0 (warlord 1, 表木能之介, every value 0).
TEST_P(PasteRefused, ChangesNothingAndReports) {
    const auto Refused = View.Paste({1, 0}, GetParam().Clipboard);
    // The 2 limits the refusals written out. In EveryRefusal 256, -1 and 300 are all refused: two
    // get a line, and ほか 1 件 counts the third.
    EXPECT_EQ(View.RefusalReport(Refused, 2), GetParam().Report);
    EXPECT_EQ(Bytes(Image), Original);
}

INSTANTIATE_TEST_SUITE_P(
    RecordView, PasteRefused,
    ::testing::Values(
        TFixedCase{"OtherNumber", "2\t表木能之介\t5\n",
                   "1 表木能之介 番号: 番号は変更できません。"},
        TFixedCase{"OtherName", "1\t表木\t5\n", "1 表木能之介 名前: 名前は変更できません。"},
        TFixedCase{"PastTheLastColumn", "1\t表木能之介\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\n",
                   "貼り付ける範囲が表からはみ出します。"},
        TFixedCase{"EveryRefusal", "1\t表木能之介\t256\t-1\t300\n",
                   "1 表木能之介 年齢: 値が無効です。有効値は（0～255）です。\n"
                   "1 表木能之介 政治: 値が無効です。有効値は（0～255）です。\n"
                   "ほか 1 件"}),
    RowName);

TEST_F(RecordViewTest, APastePastTheLastRowIsRefused) {
    View.SetFilter("武将２５");
    // Five rows are shown, so the 1 fits in row 4 while the 2 and 3 fall outside; only the first
    // cell outside is reported, and the 1 is not written.
    const auto Refused = View.Paste({4, Age}, "1\n2\n3\n");
    ASSERT_EQ(Refused.size(), 1u);
    EXPECT_EQ(Refused[0].Cell.Row, 5);
    EXPECT_EQ(Refused[0].Message, "貼り付ける範囲が表からはみ出します。");
    EXPECT_EQ(Bytes(Image), Original);
}

TEST_F(RecordViewTest, ABlockLargerThanTheTableIsRefusedOnce) {
    std::string Huge;
    // Each line holds 21 empty cells. From column 2 ten of them fit, so column 12 of row 0 is the
    // first outside. Of the 6300 cells 3750 lie outside, yet one refusal stands for them.
    for (int Row = 0; Row < 300; ++Row)
        Huge += std::string(20, '\t') + "\n";
    const auto Refused = View.Paste({0, Age}, Huge);
    ASSERT_FALSE(Refused.empty());
    // The number and name columns are not reached; the empty cells set nothing.
    const auto Outside = std::find_if(Refused.begin(), Refused.end(), [](const auto& Refusal) {
        return Refusal.Message == TRecordView::OutsideRefusal;
    });
    ASSERT_NE(Outside, Refused.end());
    EXPECT_EQ(Outside->Cell.Row, 0);
    EXPECT_EQ(Outside->Cell.Column, 12);
    EXPECT_EQ(std::count_if(Refused.begin(), Refused.end(),
                            [](const auto& Refusal) {
                                return Refusal.Message == TRecordView::OutsideRefusal;
                            }),
              1);
    EXPECT_EQ(Bytes(Image), Original);
}

TEST_F(RecordViewTest, OneCopiedCellFillsTheSelection) {
    const std::vector<TViewCell> Selection{{5, Loyalty}, {6, Loyalty}, {7, Loyalty}};
    ASSERT_TRUE(View.PasteInto(Selection, "100\r\n").empty());
    for (const int Record : {5, 6, 7})
        EXPECT_EQ(Table.Value({Record, 5}), 100u);
    ASSERT_TRUE(Table.Undo());
    EXPECT_EQ(Bytes(Image), Original);

    // A larger block goes to the selection's top left.
    ASSERT_TRUE(View.PasteInto(Selection, "1\n2\n").empty());
    EXPECT_EQ(Table.Value({5, 5}), 1u);
    EXPECT_EQ(Table.Value({6, 5}), 2u);
    // Two values do not fill three selected cells, so row 7 keeps its loaded Loyalty, the byte at
    // offset 36 of its record.
    EXPECT_EQ(Table.Value({7, 5}),
              Original[static_cast<std::size_t>(RecordStart(WarlordTable, 7) + 36)]);
}

TEST_F(RecordViewTest, SeveralCellsSetToOneRefusedValueChangeNothing) {
    // Each cell is checked by its own rule, and the check goes on after the first refusal so that
    // both are reported.
    const auto Refused = View.SetAll({{5, Loyalty}, {6, TRecordView::NameColumn}}, "300");
    ASSERT_EQ(Refused.size(), 2u);
    EXPECT_EQ(Refused[0].Message, "値が無効です。有効値は（0～255）です。");
    EXPECT_EQ(Refused[1].Message, "名前は変更できません。");
    EXPECT_EQ(Bytes(Image), Original);
}

TEST_F(RecordViewTest, ReloadReadsTheNamesOfAnotherFile) {
    // The filter is set before a matching name exists and stays set, so Reload must apply it to
    // the new names.
    View.SetFilter("ﾐﾚﾀﾞﾙ");
    EXPECT_EQ(View.RowCount(), 0);
    // Moves the base to record 9, whose name field starts the record; i then counts within the
    // name.
    Image.Offset = RecordStart(WarlordTable, 9);
    const std::string Name("\xD0\xDA\xC0\xDE\xD9", 5);
    // Zeros fill the rest of the 14 bytes, so nothing of the former name remains behind the five
    // new ones.
    for (int i = 0; i < 14; ++i)
        Image.WriteByte(i < 5 ? static_cast<std::uint8_t>(Name[static_cast<std::size_t>(i)]) : 0,
                        i);
    View.Reload();
    EXPECT_EQ(Records(), std::vector<int>{9});
}

} // namespace
