/*
 * Tests a grid-like view of a save's tables, which turns typed text into stored values through a
 * document that owns the image and the undo history. The fixture fills the document's image from
 * the sample save in memory, so no test loads a file. Edits go in through a table's Apply, are
 * checked as one block and reach the image together or not at all. The outcome is then read back
 * three ways: as cell values, as the whole image compared byte for byte with a snapshot, and as
 * the number and size of the change notices.
 */
#include "core/record_table.h"

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevfileio.h"
#include "core/save_document.h"
#include "examples/sample_save.h"
#include "row_name.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// The sample save in an image, without a file.
void Fill(TQevFileDump& Image, const TBytes& Bytes) {
    // With the offset at 0, byte i of the vector lands at position i of the image, which every
    // later comparison of the image with Original relies on.
    Image.Offset = 0;
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        Image.WriteByte(Bytes[i], static_cast<std::int32_t>(i));
}

// Returns a copy, so a snapshot taken between two edits stays as it was while the image goes on
// changing.
TBytes Bytes(const TQevFileDump& Image) {
    return TBytes(Image.Data(), Image.Data() + Image.GetSize());
}

class RecordTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        Original = MakeSampleSave();
        Fill(Image, Original);
        Countries.OnChange = [this](const std::vector<TCell>& Cells) {
            ++Notices;
            NoticeCells = Cells.size();
        };
    }
    TBytes Original;
    TSaveDocument Document;
    // Members are built in the order declared: Document must stay above this reference and above
    // both tables, which are constructed from it.
    TQevFileDump& Image = Document.Image();
    TRecordTable Countries{CountryTable, Document};
    TRecordTable Warlords{WarlordTable, Document};
    // Counts notices of the country table only, unless a test gives Warlords a handler of its own.
    int Notices = 0;
    std::size_t NoticeCells = 0;
};

// Country columns in screen order: 0 Gold (0-9999), 3 FloodControl (0-100).
constexpr int Gold = 0;
constexpr int FloodControl = 3;

// 12000 and 65535 lie beyond the 0 to 9999 that edits of these columns must keep to, yet are shown
// as stored: the range limits edits, not display.
TEST_F(RecordTableTest, ShowsTheFileValuesAndNames) {
    EXPECT_EQ(Countries.Text({0, Gold}), "12000");
    EXPECT_EQ(Countries.Text({1, 1}), "65535");
    EXPECT_EQ(Countries.Name(3), "ABC");
    EXPECT_EQ(Warlords.Text({0, 9}), "255");
    EXPECT_EQ(Warlords.ColumnCount(), 10);
    EXPECT_EQ(Warlords.RecordCount(), 255);
    EXPECT_EQ(Image.GetSize(), static_cast<std::int32_t>(Original.size()));
}

// Stored is compared only when Refusal is empty, so refused cases just put 0 there. Text is a
// std::string because one case holds a NUL byte, which a plain C string would end at.
struct TTypedCase {
    const char* Name;
    int Record;
    int Column;
    std::string Text;
    std::string Refusal; // "" when taken
    std::uint32_t Stored;
};

void PrintTo(const TTypedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class TypedCell : public RecordTableTest, public ::testing::WithParamInterface<TTypedCase> {};

// A cell takes what the editor's box takes, with the box's messages.
TEST_P(TypedCell, IsTakenOrRefusedAsTheBox) {
    const TTypedCase& Case = GetParam();
    const TCell Cell{Case.Record, Case.Column};
    const std::string Before = Countries.Text(Cell);
    const auto Refused = Countries.Apply({{Cell, Case.Text}});
    if (Case.Refusal.empty()) {
        EXPECT_TRUE(Refused.empty());
        EXPECT_EQ(Countries.Value(Cell), Case.Stored);
        // Nothing is asserted about undo or notices here, because a taken text may equal the value
        // already held and then makes no step.
        return;
    }
    ASSERT_EQ(Refused.size(), 1u);
    EXPECT_EQ(Refused[0].Cell, Cell);
    EXPECT_EQ(Refused[0].Message, Case.Refusal);
    EXPECT_EQ(Countries.Text(Cell), Before);
    EXPECT_EQ(Bytes(Image), Original);
    EXPECT_FALSE(Countries.CanUndo());
    EXPECT_EQ(Notices, 0);
}

// Worked values: "$1F" is 1 * 16 + 15 = 31. The ten-megabyte line is quoted back as its first 40
// characters and an ellipsis, so the message stays short. In SameBitsOtherValue, -1 cut to 16 bits
// is 65535, just what cell {1, 1} holds, so the comparison with the held value must come before
// the cut.
INSTANTIATE_TEST_SUITE_P(
    RecordTable, TypedCell,
    ::testing::Values(
        TTypedCase{"Plain", 5, Gold, "500", "", 500}, TTypedCase{"Trimmed", 5, Gold, " 7 ", "", 7},
        TTypedCase{"Hex", 5, Gold, "$1F", "", 31},
        TTypedCase{"FullWidthDigits", 5, Gold, "１２", "", 12},
        TTypedCase{"RangeTop", 5, Gold, "9999", "", 9999},
        TTypedCase{"AboveRange", 5, Gold, "10000", "値が無効です。有効値は（0～9999）です。", 0},
        TTypedCase{"Negative", 5, Gold, "-5", "値が無効です。有効値は（0～9999）です。", 0},
        TTypedCase{"ByteAboveRange", 5, FloodControl, "101",
                   "値が無効です。有効値は（0～100）です。", 0},
        TTypedCase{"NotANumber", 5, Gold, "abc", "'abc' は整数ではありません", 0},
        TTypedCase{"Empty", 5, Gold, "", "'' は整数ではありません", 0},
        // A paste is taken as mired-cli takes data: a NUL byte is no blank.
        TTypedCase{"NulAfterADigit", 5, Gold, std::string("5\0", 2),
                   "'5\\x00' は整数ではありません", 0},
        TTypedCase{"TenMegabyteLine", 5, Gold, std::string(10u << 20, '9') + "\u3042",
                   "'" + std::string(40, '9') + "…' は整数ではありません", 0},
        // The file's own value beyond the range is no edit.
        TTypedCase{"FileValueBeyondRange", 0, Gold, "12000", "", 12000},
        TTypedCase{"OtherValueBeyondRange", 0, Gold, "12001",
                   "値が無効です。有効値は（0～9999）です。", 0},
        // The same stored bits from another value are still checked.
        TTypedCase{"SameBitsOtherValue", 1, 1, "-1", "値が無効です。有効値は（0～9999）です。", 0}),
    RowName);

TEST_F(RecordTableTest, AValueBeyondTheRangeIsNeverRewrittenByOtherEdits) {
    // Gold is sent back with a leading blank: once trimmed it equals the held 12000, so it passes
    // the range check and does not get the block refused.
    ASSERT_TRUE(Countries.Apply({{{0, 1}, "10"}, {{0, 2}, "20"}, {{0, Gold}, " 12000"}}).empty());
    TBytes Expected = Original;
    // Only columns 1 and 2, two bytes each at 16 and 20 within the record, may differ from the
    // original image.
    PutValue(Expected, static_cast<std::size_t>(RecordStart(CountryTable, 0) + 16), 2, 10);
    PutValue(Expected, static_cast<std::size_t>(RecordStart(CountryTable, 0) + 20), 2, 20);
    EXPECT_EQ(Bytes(Image), Expected);
    ASSERT_TRUE(Countries.Undo());
    EXPECT_EQ(Bytes(Image), Original);
}

TEST_F(RecordTableTest, ABlockWithOneRefusedCellChangesNothingAndNamesEveryRefusal) {
    std::vector<TCellText> Texts;
    for (int Record = 0; Record < 38; ++Record)
        for (int Column = 0; Column < 9; ++Column)
            Texts.push_back({{Record, Column}, "5"});
    // The texts run record by record with 9 columns each, so index 40 is 4 * 9 + 4, cell {4, 4},
    // and index 102 is 11 * 9 + 3, the FloodControl of record 11, where 101 is one above the
    // range.
    Texts[40].Text = "x";
    Texts[102].Text = "101";
    const auto Refused = Countries.Apply(Texts);
    ASSERT_EQ(Refused.size(), 2u);
    EXPECT_EQ(Refused[0].Cell, (TCell{4, 4}));
    EXPECT_EQ(Refused[0].Message, "'x' は整数ではありません");
    EXPECT_EQ(Refused[1].Cell, (TCell{11, FloodControl}));
    EXPECT_EQ(Refused[1].Message, "値が無効です。有効値は（0～100）です。");
    EXPECT_EQ(Bytes(Image), Original);
    EXPECT_FALSE(Countries.CanUndo());
}

TEST_F(RecordTableTest, AWholeTableIsOneStepAndOneNotice) {
    std::vector<TCell> Cells;
    for (int Record = 0; Record < 255; ++Record)
        for (int Column = 0; Column < 10; ++Column)
            Cells.push_back({Record, Column});
    // The fixture listens to Countries only, so this test has to hook the warlord table itself.
    Warlords.OnChange = [this](const std::vector<TCell>& Changed) {
        ++Notices;
        NoticeCells = Changed.size();
    };
    ASSERT_TRUE(Warlords.ApplyToAll(Cells, "100").empty());
    EXPECT_EQ(Notices, 1);
    // Every warlord value but those already 100.
    EXPECT_GT(NoticeCells, 2000u);
    for (const TCell& Cell : Cells)
        ASSERT_EQ(Warlords.Value(Cell), 100u);

    // A single Undo must bring back all the cells of the 2550 that changed.
    ASSERT_TRUE(Warlords.Undo());
    EXPECT_EQ(Notices, 2);
    EXPECT_EQ(Bytes(Image), Original);
    EXPECT_FALSE(Warlords.CanUndo());
}

TEST_F(RecordTableTest, UndoAndRedoReplayStepsInOrder) {
    ASSERT_TRUE(Countries.Apply({{{5, Gold}, "1"}}).empty());
    const TBytes AfterFirst = Bytes(Image);
    ASSERT_TRUE(Countries.Apply({{{5, Gold}, "2"}, {{6, Gold}, "3"}}).empty());
    const TBytes AfterSecond = Bytes(Image);

    ASSERT_TRUE(Countries.Undo());
    EXPECT_EQ(Bytes(Image), AfterFirst);
    ASSERT_TRUE(Countries.Undo());
    EXPECT_EQ(Bytes(Image), Original);
    EXPECT_FALSE(Countries.Undo());
    ASSERT_TRUE(Countries.Redo());
    ASSERT_TRUE(Countries.Redo());
    EXPECT_EQ(Bytes(Image), AfterSecond);
    EXPECT_FALSE(Countries.Redo());

    // A new edit after an undo drops what was undone.
    ASSERT_TRUE(Countries.Undo());
    ASSERT_TRUE(Countries.Apply({{{7, Gold}, "4"}}).empty());
    EXPECT_FALSE(Countries.CanRedo());
    // Four edits and redos, three undos and the last edit make eight notices; the Undo and Redo
    // that returned false add none.
    EXPECT_EQ(Notices, 8);
}

// Both texts form one step for one cell. Undo must return to the value from before the step, not
// to the intermediate 1.
TEST_F(RecordTableTest, ACellNamedTwiceTakesItsLastTextAndUndoesToTheFile) {
    ASSERT_TRUE(Countries.Apply({{{5, Gold}, "1"}, {{5, Gold}, "2"}}).empty());
    EXPECT_EQ(Countries.Value({5, Gold}), 2u);
    EXPECT_EQ(NoticeCells, 1u);
    ASSERT_TRUE(Countries.Undo());
    EXPECT_EQ(Bytes(Image), Original);
}

// Every view of the document shares one history: the table undoes a step
// another view made (the editor's boxes, another table) as its own, in the
// order they were made, and hears of every step that touches its cells.
TEST_F(RecordTableTest, UndoAndRedoTakeEveryViewsStepsInTheOrderMade) {
    // Only the address serves, as an identity for the origin; the value 0 is never looked at.
    const int Boxes = 0; // the origin of the boxes' commits
    ASSERT_TRUE(Countries.Apply({{{5, Gold}, "1"}}).empty());
    ASSERT_TRUE(
        Document.Apply({{{&CountryTable, 5, Gold}, 77}, {{&CountryTable, 6, Gold}, 88}}, &Boxes));
    EXPECT_EQ(Notices, 2);
    EXPECT_EQ(NoticeCells, 2u);
    ASSERT_TRUE(Warlords.Apply({{{0, 0}, "201"}}).empty());
    EXPECT_EQ(Notices, 2); // no country cell changed
    const TBytes AfterAll = Bytes(Image);

    ASSERT_TRUE(Countries.Undo()); // the warlord's
    // Expected values are read from the untouched sample at absolute positions, here one byte,
    // independently of the table code under test.
    EXPECT_EQ(Warlords.Value({0, 0}), GetValue(Original, 2150 + 16, 1));
    EXPECT_EQ(Countries.Value({5, Gold}), 77u);
    ASSERT_TRUE(Countries.Undo()); // the boxes'
    EXPECT_EQ(Countries.Value({5, Gold}), 1u);
    // Record 6 starts 6 * 64 bytes after the first country at 13372, and its Gold is the two bytes
    // at 12 within it, so position 13768.
    EXPECT_EQ(Countries.Value({6, Gold}), GetValue(Original, 13372 + 6 * 64 + 12, 2));
    EXPECT_EQ(NoticeCells, 2u);
    ASSERT_TRUE(Countries.Undo()); // the table's own
    EXPECT_EQ(Bytes(Image), Original);
    EXPECT_FALSE(Warlords.CanUndo());

    // Redo is called on the warlord table for all three steps, although the first two touch only
    // countries.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Warlords.Redo());
    EXPECT_EQ(Bytes(Image), AfterAll);
    EXPECT_FALSE(Countries.CanRedo());
}

TEST_F(RecordTableTest, AnEditThatChangesNoValueMakesNoStep) {
    const std::string Held = Countries.Text({5, Gold});
    // The second cell holds a value beyond its range, and resending it is neither refused nor
    // recorded.
    ASSERT_TRUE(Countries.Apply({{{5, Gold}, Held}, {{0, Gold}, "12000"}}).empty());
    EXPECT_FALSE(Countries.CanUndo());
    EXPECT_EQ(Notices, 0);
}

// Clearing forgets the steps without reversing them, so the edited 1 stays in the image.
TEST_F(RecordTableTest, ClearedHistoryKeepsTheImage) {
    ASSERT_TRUE(Countries.Apply({{{5, Gold}, "1"}}).empty());
    ASSERT_TRUE(Countries.Undo());
    ASSERT_TRUE(Countries.Redo());
    Document.ClearHistory();
    EXPECT_FALSE(Countries.CanUndo());
    EXPECT_FALSE(Countries.CanRedo());
    EXPECT_EQ(Countries.Value({5, Gold}), 1u);
}

TEST_F(RecordTableTest, ACellOutsideTheTableThrowsBeforeAnythingChanges) {
    // Countries has records 0 to 37 and columns 0 to 8. The valid first cell must not be written
    // before the bad one is found. Unlike a refused text, which is returned in a list, a bad
    // position is an exception.
    EXPECT_THROW(Countries.Apply({{{5, Gold}, "1"}, {{38, Gold}, "1"}}), std::out_of_range);
    EXPECT_THROW(Countries.Apply({{{5, 9}, "1"}}), std::out_of_range);
    EXPECT_THROW(Countries.Value({-1, 0}), std::out_of_range);
    EXPECT_EQ(Bytes(Image), Original);
    EXPECT_FALSE(Countries.CanUndo());
}

} // namespace
