#include "core/record_editor.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "components/save_lock.h"
#include "core/exception.h"
#include "core/save_document.h"
#include "core/value_text.h"
#include "examples/sample_save.h"
#include "row_name.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;
using TTexts = std::vector<std::string>;

// Pairs field names with typed texts for a failure message. The loop ends at the shorter of the
// two counts, so a text list of the wrong length can still be printed.
std::string FieldsText(const TTableInfo& Table, const TTexts& Texts) {
    std::string Out;
    for (std::size_t i = 0; i < Texts.size() && i < Table.FieldCount; ++i)
        Out += std::string(Table.Fields[i].Name) + "=" + Texts[i] + " ";
    return Out;
}

/// The sample save in a private folder, and one editor window's components
/// for each table.
class EditorTest : public ::testing::Test {
protected:
    // Gives each test a fresh file. A fatal failure here keeps the test body from running on a
    // save that was not written.
    void SetUp() override {
        SavePath = (Dir / "savedat.tvk").string();
        BackUpPath = (Dir / "savedat.BAK").string();
        Original = MakeSampleSave();
        ASSERT_TRUE(WriteBytesToFile(SavePath, Original));
    }
    // A file that cannot be read comes back as no bytes, so a comparison with a filled save fails
    // as an ordinary mismatch instead of dereferencing an empty optional.
    static TBytes Disk(const std::string& Path) {
        const std::optional<TBytes> Bytes = ReadBytesFromFile(Path);
        return Bytes ? *Bytes : TBytes{};
    }
    // Copies the image, so the result still holds the earlier state after a later commit has
    // changed the image.
    static TBytes Bytes(const TQevFileDump& Image) {
        return TBytes(Image.Data(), Image.Data() + Image.GetSize());
    }
    /// The value of Field of record Index in Save, as the file holds it.
    static std::uint32_t Stored(const TBytes& Save, const TTableInfo& Table, int Index,
                                const TFieldInfo& Field) {
        return GetValue(Save, static_cast<std::size_t>(RecordStart(Table, Index) + Field.Offset),
                        Field.Width);
    }

    // Members are built in the order declared: the folder before the path taken from it, and each
    // image and backup before the editor that is given them. Keep that order when adding members.
    const TTempDir Temp{"mired-editor"};
    const fs::path Dir = Temp.Path();
    std::string SavePath;
    std::string BackUpPath;
    TBytes Original;

    TSaveDocument CountryDocument;
    TQevFileDump& CountryImage = CountryDocument.Image();
    TQevBackUpFile& CountryBackUp = CountryDocument.BackUpFile();
    TRecordEditor Countries{CountryTable, CountryDocument};
    TSaveDocument WarlordDocument;
    TQevFileDump& WarlordImage = WarlordDocument.Image();
    TQevBackUpFile& WarlordBackUp = WarlordDocument.BackUpFile();
    TRecordEditor Warlords{WarlordTable, WarlordDocument};
};

TEST_F(EditorTest, LoadListsEveryRecordInTableOrder) {
    // Set to a value other than -1 beforehand, so that the check below proves the load resets the
    // selection and not that it merely started unselected.
    Countries.CurrentIndex = 5;
    ASSERT_TRUE(Countries.Load(SavePath));
    EXPECT_TRUE(Countries.IsLoaded());
    EXPECT_EQ(Countries.CurrentIndex, -1);
    EXPECT_EQ(Countries.LoadedFileName(), SavePath);

    // Names are compared as raw Shift_JIS bytes. The first one has 5C as the second byte of a
    // character, the same value as an ASCII backslash, and it must come through unchanged.
    const TTexts Names = Countries.ListNames();
    ASSERT_EQ(Names.size(), 38u);
    EXPECT_EQ(Names[0], "\x95\x5C\x90\xEC");                 // 表川
    EXPECT_EQ(Names[3], "ABC");                              // 41 42 00 43
    EXPECT_EQ(Names[4], "");                                 // all zero, still listed
    EXPECT_EQ(Names[5], "\x93\x8C \x90\xBC\x1F");            // 東 西 and 1F, untrimmed
    EXPECT_EQ(Names[6], "\xD0\xDA\xC0\xDE\xD9");             // ﾐﾚﾀﾞﾙ
    EXPECT_EQ(Names[7], "\x93\x8C\x90\xBC\x93\xEC\x96\x6B"); // 東西南北, the whole field
    EXPECT_EQ(Names[37], "\x8D\x91\x82\x52\x82\x56");        // 国３７

    ASSERT_TRUE(Warlords.Load(SavePath));
    const TTexts WarlordNames = Warlords.ListNames();
    ASSERT_EQ(WarlordNames.size(), 255u);
    EXPECT_EQ(WarlordNames[2], "\x89\xE0\x83\x6D\x96\xEC\x8C\x8E\x8A\xDB\x94\x56\x8F\x95");
    EXPECT_EQ(WarlordNames[4], "");
    EXPECT_EQ(WarlordNames[5], "\x93\x8C\x90\xBC");                           // 東 00 西
    EXPECT_EQ(WarlordNames[254], "\x95\x90\x8F\xAB\x82\x51\x82\x54\x82\x53"); // 武将２５４
}

TEST_F(EditorTest, ShowRecordReadsTheFieldsInBoxOrder) {
    ASSERT_TRUE(Countries.Load(SavePath));
    ASSERT_TRUE(Warlords.Load(SavePath));
    // Positions are written out as numbers instead of being computed with RecordStart, so an error
    // in the table layout cannot cancel itself out. For example, country 37 starts at 13372 + 37 *
    // 64 = 15740, and its first box at +12 is 15752.
    struct TPlace {
        std::size_t Position;
        int Width;
    };
    // The last record of each table, by file position: the seventh country box
    // is PeopleLoyalty at +40, the eighth Population at +36; the last warlord
    // box is Action at +25.
    const std::vector<TPlace> Country37 = {{15752, 2}, {15756, 2}, {15760, 2},
                                           {15764, 1}, {15768, 2}, {15772, 2},
                                           {15780, 1}, {15776, 2}, {15784, 2}};
    const std::vector<TPlace> Warlord254 = {{13342, 1}, {13344, 1}, {13345, 1}, {13346, 1},
                                            {13347, 1}, {13362, 1}, {13363, 1}, {13364, 1},
                                            {13365, 1}, {13351, 1}};
    // Expected texts are made from the bytes in memory, in box order. Country box 7 reads 15780
    // and box 8 reads 15776, so a reader that followed file order would swap the two.
    TTexts Expected;
    for (const TPlace& P : Country37)
        Expected.push_back(ValueToText(GetValue(Original, P.Position, P.Width)));
    EXPECT_EQ(Countries.ShowRecord(37), Expected);
    Expected.clear();
    for (const TPlace& P : Warlord254)
        Expected.push_back(ValueToText(GetValue(Original, P.Position, P.Width)));
    EXPECT_EQ(Warlords.ShowRecord(254), Expected);

    // Values at their limits, and one above the editor's range, shown as stored.
    EXPECT_EQ(Countries.ShowRecord(0)[0], "12000");
    EXPECT_EQ(Countries.ShowRecord(1)[1], "65535");
    EXPECT_EQ(Countries.ShowRecord(1)[3], "255");
    EXPECT_EQ(Countries.ShowRecord(2)[0], "9999");
    // Warlords 0 and 1 hold the two ends of a byte in all ten boxes, which shows that the bytes
    // are read as unsigned: 255 must not appear as -1.
    EXPECT_EQ(Warlords.ShowRecord(0), TTexts(10, "255"));
    EXPECT_EQ(Warlords.ShowRecord(1), TTexts(10, "0"));
    // Showing a record does not select it. If it did, the next selection change would store boxes
    // into a record the user never picked.
    EXPECT_EQ(Countries.CurrentIndex, -1);
    EXPECT_EQ(Bytes(CountryImage), Original);
}

// One typed text with the bytes it must leave in the field and the text read back from them. The
// two differ whenever the value is cut to the field's width.
struct TStoreCase {
    const char* Name;
    // True takes the country editor, false the warlord editor.
    bool Country;
    // The caption by which the field, and from it the box number, is looked up in the table.
    const char* Label;
    const char* Text;
    TBytes Stored;     ///< the field's bytes afterwards
    const char* Shown; ///< what ShowRecord gives back
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TStoreCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Joins the editor fixture with the row, so every row gets its own folder, save file and editors.
class CommitStores : public EditorTest, public ::testing::WithParamInterface<TStoreCase> {};

// Changes one box of record 3, commits the whole record and compares the entire image. The other
// boxes are stored again with their shown texts, so this also proves that showing and storing a
// value returns the same bytes.
TEST_P(CommitStores, TheLowBitsAndNothingElse) {
    const TStoreCase& Case = GetParam();
    TRecordEditor& Editor = Case.Country ? Countries : Warlords;
    const TQevFileDump& Image = Case.Country ? CountryImage : WarlordImage;
    const TTableInfo& Table = Editor.Table();
    const TFieldInfo* Field = FindField(Table, Case.Label);
    ASSERT_NE(Field, nullptr);
    // The distance from the start of the field array is the box number. This holds because texts
    // are listed in the order of Table.Fields, and it needs a pointer into that very array.
    const auto Box = static_cast<std::size_t>(Field - Table.Fields);
    const int Index = 3;
    ASSERT_TRUE(Editor.Load(SavePath));

    TTexts Texts = Editor.ShowRecord(Index);
    Texts[Box] = Case.Text;
    Editor.CommitRecord(Index, Texts);

    // Built from the bytes in memory with just the one field replaced, so a commit that spills
    // into a neighbouring byte is caught.
    TBytes Expected = Original;
    PutBytes(Expected, static_cast<std::size_t>(RecordStart(Table, Index) + Field->Offset),
             Case.Stored);
    EXPECT_EQ(Bytes(Image), Expected);
    EXPECT_EQ(Editor.ShowRecord(Index)[Box], Case.Shown);
}

// Values are cut to the field's width and stored low byte first. 70000 is 0x11170, a word keeps
// 0x1170, which is 4464, and the file holds 70 11. 300 is 0x12C, and a byte keeps 2C, which is 44.
// The row with 10000 shows that a commit applies no range limit; the limits belong to the write.
INSTANTIATE_TEST_SUITE_P(
    RecordEditor, CommitStores,
    ::testing::Values(TStoreCase{"WordMinusOne", true, "金", "-1", {0xFF, 0xFF}, "65535"},
                      TStoreCase{"Word70000", true, "金", "70000", {0x70, 0x11}, "4464"},
                      TStoreCase{"WordPadded", true, "金", " 12 ", {0x0C, 0x00}, "12"},
                      TStoreCase{"WordDollar", true, "金", "$1F", {0x1F, 0x00}, "31"},
                      TStoreCase{"WordZeroX", true, "金", "0x10", {0x10, 0x00}, "16"},
                      TStoreCase{"WordHexAllOnes", true, "金", "$FFFFFFFF", {0xFF, 0xFF}, "65535"},
                      TStoreCase{"WordNoRangeTest", true, "城", "10000", {0x10, 0x27}, "10000"},
                      TStoreCase{"WordLeadingZeros", true, "人口", " 007", {0x07, 0x00}, "7"},
                      TStoreCase{"CountryByte300", true, "治水", "300", {0x2C}, "44"},
                      TStoreCase{"CountryByteMinusOne", true, "民忠", "-1", {0xFF}, "255"},
                      TStoreCase{"Byte300", false, "兵士", "300", {0x2C}, "44"},
                      TStoreCase{"ByteMinusOne", false, "兵士", "-1", {0xFF}, "255"},
                      TStoreCase{"BytePadded", false, "兵士", " 7 ", {0x07}, "7"},
                      TStoreCase{"ByteDollarTen", false, "兵士", "$10", {0x10}, "16"},
                      TStoreCase{"ByteLastBox", false, "行動", "256", {0x00}, "0"}),
    RowName);

// Puts the bad text in each box in turn, for both tables. Boxes are stored one by one in order and
// are not rolled back: those before the bad box keep their new values, while the bad one and those
// after it keep the old.
TEST_F(EditorTest, CommitStopsAtTheFirstBoxThatDoesNotConvert) {
    const int Index = 3;
    for (TRecordEditor* Editor : {&Countries, &Warlords}) {
        const TTableInfo& Table = Editor->Table();
        const TQevFileDump& Image = Editor == &Countries ? CountryImage : WarlordImage;
        for (std::size_t Bad = 0; Bad < Table.FieldCount; ++Bad) {
            SCOPED_TRACE(std::string(Table.Name) + " box " + std::to_string(Bad + 1));
            // Loaded anew for each round, because the failed commit of the round before left some
            // of its values in the image.
            ASSERT_TRUE(Editor->Load(SavePath));
            TTexts Texts;
            for (std::size_t i = 0; i < Table.FieldCount; ++i) {
                // 200 + i stays at 209 or less for the ten warlord boxes, so it fits a one-byte
                // field and differs from box to box.
                Texts.push_back(std::to_string(200 + i));
                // The new value must differ from the one held, or a stored box could not be told
                // from one that was skipped.
                ASSERT_NE(Stored(Original, Table, Index, Table.Fields[i]), 200 + i);
            }
            Texts[Bad] = "x";
            EXPECT_THROW(Editor->CommitRecord(Index, Texts), EConvertError);
            const TBytes After = Bytes(Image);
            for (std::size_t i = 0; i < Table.FieldCount; ++i) {
                const TFieldInfo& Field = Table.Fields[i];
                EXPECT_EQ(Stored(After, Table, Index, Field),
                          i < Bad ? 200 + i : Stored(Original, Table, Index, Field))
                    << Field.Name << "; " << FieldsText(Table, Texts);
            }
        }
    }
}

TEST_F(EditorTest, SelectionChangeCommitsThePreviousRecordFirst) {
    ASSERT_TRUE(Countries.Load(SavePath));
    const TFieldInfo& Gold = CountryTable.Fields[0];

    // Nothing is selected after a load, so the boxes belong to no record and an empty text list is
    // accepted.
    std::optional<TTexts> Shown = Countries.ChangeSelection(3, {});
    ASSERT_TRUE(Shown);
    EXPECT_EQ(*Shown, Countries.ShowRecord(3));
    EXPECT_EQ(Countries.CurrentIndex, 3);

    TTexts Texts = *Shown;
    Texts[0] = "500";
    // The texts belong to record 3, which is still current, and are stored there before record 4
    // is read. With the order reversed, 500 would land in the wrong record.
    Shown = Countries.ChangeSelection(4, Texts);
    ASSERT_TRUE(Shown);
    EXPECT_EQ(Countries.CurrentIndex, 4);
    EXPECT_EQ(Stored(Bytes(CountryImage), CountryTable, 3, Gold), 500u);
    EXPECT_EQ(*Shown, Countries.ShowRecord(4));

    // The same record again: stored, then shown as re-read.
    Texts = *Shown;
    Texts[0] = " 007";
    Shown = Countries.ChangeSelection(4, Texts);
    ASSERT_TRUE(Shown);
    EXPECT_EQ((*Shown)[0], "7");

    // No entry selected: stored, and the boxes belong to no record afterwards.
    Texts = *Shown;
    Texts[0] = "8";
    EXPECT_EQ(Countries.ChangeSelection(-1, Texts), std::nullopt);
    EXPECT_EQ(Countries.CurrentIndex, -1);
    EXPECT_EQ(Stored(Bytes(CountryImage), CountryTable, 4, Gold), 8u);
    const TBytes Before = Bytes(CountryImage);
    // This text would raise a conversion error if it were stored. That the call succeeds shows
    // that with no record selected the boxes are not even converted.
    Texts[0] = "not stored";
    Shown = Countries.ChangeSelection(5, Texts);
    EXPECT_EQ(Bytes(CountryImage), Before);
    EXPECT_EQ(Countries.CurrentIndex, 5);
}

// A failed change has to leave the selection where it was, since the boxes on screen still show
// the old record. If the index moved on first, the corrected texts would overwrite another record.
TEST_F(EditorTest, ConversionErrorInASelectionChangeKeepsThePreviousRecord) {
    ASSERT_TRUE(Countries.Load(SavePath));
    TTexts Texts = *Countries.ChangeSelection(3, {});
    Texts[0] = "600";
    // Box 3 fails to convert. Box 0 has been stored by then, and box 4 is not reached, as the
    // checks below confirm.
    Texts[3] = "";
    try {
        Countries.ChangeSelection(4, Texts);
        FAIL() << "no conversion error";
    } catch (const EConvertError& Error) {
        EXPECT_EQ(Error.Message(), "'' は整数ではありません");
    }
    EXPECT_EQ(Countries.CurrentIndex, 3);
    const TBytes After = Bytes(CountryImage);
    EXPECT_EQ(Stored(After, CountryTable, 3, CountryTable.Fields[0]), 600u);
    EXPECT_EQ(Stored(After, CountryTable, 3, CountryTable.Fields[4]),
              Stored(Original, CountryTable, 3, CountryTable.Fields[4]));

    // Corrected, the boxes go to the record they were shown for, not to the
    // entry picked when the error came.
    Texts[3] = "50";
    ASSERT_TRUE(Countries.ChangeSelection(5, Texts));
    EXPECT_EQ(Countries.CurrentIndex, 5);
    TBytes Expected = Original;
    // Record 3 starts at 13372 + 3 * 64 = 13564, so the two patched fields lie at 13576 and 13588.
    // Record 4 and record 5 must show no change.
    PutValue(Expected, 13372 + 3 * 64 + 12, 2, 600);
    PutValue(Expected, 13372 + 3 * 64 + 24, 1, 50);
    EXPECT_EQ(Bytes(CountryImage), Expected);
}

TEST_F(EditorTest, ALoadDropsTheBoxesOfTheRecordShownBefore) {
    ASSERT_TRUE(Warlords.Load(SavePath));
    // Texts of record 3 with one box edited but not stored. The second load deselects the record,
    // so handing them to the next selection change must not write 99 anywhere.
    TTexts Stale = *Warlords.ChangeSelection(3, {});
    Stale[6] = "99";
    ASSERT_TRUE(Warlords.Load(SavePath));
    EXPECT_EQ(Warlords.CurrentIndex, -1);
    ASSERT_TRUE(Warlords.ChangeSelection(4, Stale));
    EXPECT_EQ(Bytes(WarlordImage), Original);
}

// A load that fails keeps the image, its file name and the selection, and changes only the error
// message. The user can go on editing and writing the file opened before.
TEST_F(EditorTest, AFailedLoadKeepsTheFileLoadedBefore) {
    ASSERT_TRUE(Countries.Load(SavePath));
    TTexts Texts = *Countries.ChangeSelection(2, {});
    const std::string Missing = (Dir / "missing.tvk").string();

    EXPECT_FALSE(Countries.Load(Missing));
    EXPECT_EQ(CountryImage.ErrMsg, "ﾌｧｲﾙ " + Missing + " は開けません");
    EXPECT_FALSE(Countries.Load("")); // the open dialog cancelled
    EXPECT_EQ(CountryImage.ErrMsg, "ﾌｧｲﾙ  は開けません");
    EXPECT_EQ(Countries.CurrentIndex, 2);
    EXPECT_EQ(Countries.LoadedFileName(), SavePath);
    EXPECT_EQ(Bytes(CountryImage), Original);

    // The write goes to the file the image came from, never to the name that failed.
    Texts[0] = "1234";
    const TWriteResult Result = Countries.Write(Texts);
    EXPECT_TRUE(Result.Saved);
    EXPECT_EQ(Result.Message, "データを書き換えました。");
    EXPECT_FALSE(fs::exists(Missing));
    // The backup holds the file as it was just before the write, not the new contents.
    EXPECT_EQ(Disk(BackUpPath), Original);
    TBytes Expected = Original;
    PutValue(Expected, 13372 + 2 * 64 + 12, 2, 1234);
    EXPECT_EQ(Disk(SavePath), Expected);
}

// With no file name to write to, the write has to fail with the image's own message, and must not
// create the file whose load failed.
TEST_F(EditorTest, AWriteBeforeAnySuccessfulLoadSavesNothing) {
    const std::string Missing = (Dir / "missing.tvk").string();
    EXPECT_FALSE(Warlords.Load(Missing));
    EXPECT_FALSE(Warlords.IsLoaded());
    EXPECT_EQ(Warlords.LoadedFileName(), "");

    const TWriteResult Result = Warlords.Write({});
    EXPECT_FALSE(Result.Saved);
    EXPECT_FALSE(Result.Message.empty());
    EXPECT_EQ(Result.Message, WarlordImage.ErrMsg);
    EXPECT_FALSE(fs::exists(Missing));
    EXPECT_EQ(Disk(SavePath), Original);
}

// When the image equals the file, the write reports success with the usual message but leaves the
// backup alone. Otherwise a second press of the write button would replace the older backup with a
// copy of the current save.
TEST_F(EditorTest, AWriteOfAnImageEqualToTheFileMakesNoBackup) {
    ASSERT_TRUE(Countries.Load(SavePath));
    const TWriteResult Result = Countries.Write({});
    EXPECT_TRUE(Result.Saved);
    EXPECT_FALSE(Result.BackedUp);
    EXPECT_EQ(Result.Message, WrittenMessage);
    EXPECT_EQ(Disk(SavePath), Original);
    EXPECT_FALSE(fs::exists(BackUpPath));
    EXPECT_EQ(Countries.CurrentIndex, -1);
}

// Unwritten: what the image holds beyond the file as loaded or last written,
// and what the boxes would store; a write makes the file the reference again.
TEST_F(EditorTest, UnwrittenChangesCountTheBoxesAndEndWithTheWrite) {
    EXPECT_FALSE(Countries.HasUnwrittenChanges({}));
    ASSERT_TRUE(Countries.Load(SavePath));
    EXPECT_FALSE(Countries.HasUnwrittenChanges({}));
    TTexts Shown = *Countries.ChangeSelection(0, {});
    EXPECT_FALSE(Countries.HasUnwrittenChanges(Shown));
    TTexts Typed = Shown;
    Typed[0] = " 12000 ";
    EXPECT_FALSE(Countries.HasUnwrittenChanges(Typed)) << "the same value, as stored";
    Typed[0] = "$2EE0"; // 12000 again
    EXPECT_FALSE(Countries.HasUnwrittenChanges(Typed));
    Typed[0] = "77536"; // 12000 + 65536: the same low 16 bits
    EXPECT_FALSE(Countries.HasUnwrittenChanges(Typed));
    Typed[0] = "5";
    EXPECT_TRUE(Countries.HasUnwrittenChanges(Typed));
    Typed[0] = "abc";
    EXPECT_TRUE(Countries.HasUnwrittenChanges(Typed)) << "no value is unwritten too";
    EXPECT_EQ(Bytes(CountryImage), Original) << "asking changes nothing";

    Typed[0] = "5";
    Countries.ChangeSelection(-1, Typed);
    EXPECT_TRUE(Countries.HasUnwrittenChanges({})) << "committed into the image";
    EXPECT_FALSE(CountryDocument.ChangedOnDisk());
    ASSERT_TRUE(Countries.Write({}).Saved);
    EXPECT_FALSE(Countries.HasUnwrittenChanges({}));
    EXPECT_FALSE(CountryDocument.ChangedOnDisk()) << "the write is the editor's own";
    EXPECT_EQ(Disk(SavePath), Bytes(CountryImage));
}

TEST_F(EditorTest, ChangedOnDiskSeesAnotherWriter) {
    ASSERT_TRUE(Warlords.Load(SavePath));
    EXPECT_FALSE(WarlordDocument.ChangedOnDisk());
    TBytes Game = Original;
    Game.push_back(0);
    ASSERT_TRUE(WriteBytesToFile(SavePath, Game));
    EXPECT_TRUE(WarlordDocument.ChangedOnDisk());
    EXPECT_NE(Disk(SavePath), Bytes(WarlordImage));
    fs::remove(SavePath);
    EXPECT_TRUE(WarlordDocument.ChangedOnDisk());
    EXPECT_NE(Disk(SavePath), Bytes(WarlordImage));
}

TEST(RecordEditor, ShortFileMessageNamesBothLengths) {
    // The end is the start plus the record count times the record size: 13372 + 38 * 64 = 15804
    // for countries, 2150 + 255 * 44 = 13370 for warlords.
    EXPECT_EQ(TableEnd(CountryTable), 15804);
    EXPECT_EQ(TableEnd(WarlordTable), 13370);
    EXPECT_EQ(ShortFileMessage(CountryTable, 100),
              "このファイルは 100 バイトです。セーブデータには 15804 バイトが必要です。"
              "セーブデータではないかもしれません。");
    // One byte short of the table's end. Searching backwards from position 0 can match only at the
    // start, so this is a prefix test.
    EXPECT_EQ(ShortFileMessage(WarlordTable, 13369).rfind("このファイルは 13369 バイトです。", 0),
              0u);
    // An empty message means the file is long enough. The exact length passes, and so does a
    // longer file.
    EXPECT_EQ(ShortFileMessage(WarlordTable, 13370), "");
    EXPECT_EQ(ShortFileMessage(CountryTable, 16384), "");
}

TEST_F(EditorTest, AWriteChangesTheEditedFieldsAndNoOtherByte) {
    TBytes Expected = Original;

    ASSERT_TRUE(Countries.Load(SavePath));
    TTexts Texts = *Countries.ChangeSelection(0, {});
    Texts[0] = "9999"; // Gold, from 12000
    Texts[6] = "1";    // PeopleLoyalty, +40
    PutValue(Expected, 13372 + 12, 2, 9999);
    PutValue(Expected, 13372 + 40, 1, 1);
    // Moving to record 37 stores the two edits of record 0; the write further down stores those of
    // record 37. One write thus carries edits to several records.
    Texts = *Countries.ChangeSelection(37, Texts);
    Texts[7] = "4321"; // Population, +36
    Texts[8] = "999";  // Castle, +44
    PutValue(Expected, 15740 + 36, 2, 4321);
    PutValue(Expected, 15784, 2, 999);
    ASSERT_TRUE(Countries.Write(Texts).Saved);
    EXPECT_EQ(Countries.CurrentIndex, 37);
    EXPECT_EQ(Disk(SavePath), Expected);
    EXPECT_EQ(Disk(BackUpPath), Original);

    // Then the warlord editor, on the file as the country editor left it.
    const TBytes AfterCountries = Expected;
    // The load must come after the country write, because this image has to contain those changes
    // for the final file to match.
    ASSERT_TRUE(Warlords.Load(SavePath));
    Texts = *Warlords.ChangeSelection(254, {});
    // Leaving a record through a selection change applies no range test, so 300 is cut to 300 -
    // 256 = 44. The later write checks only the record shown then, which is record 0.
    Texts[8] = "300"; // Armament, 13365
    Texts[9] = "12";  // Action, +25
    PutValue(Expected, 13365, 1, 44);
    PutValue(Expected, 13326 + 25, 1, 12);
    Texts = *Warlords.ChangeSelection(0, Texts);
    Texts[0] = "0"; // Age, +16
    PutValue(Expected, 2150 + 16, 1, 0);
    ASSERT_TRUE(Warlords.Write(Texts).Saved);
    EXPECT_EQ(Disk(SavePath), Expected);
    // The second write replaces the backup of the first, so it now holds the save with the country
    // edits.
    EXPECT_EQ(Disk(BackUpPath), AfterCountries);
}

// A text that is no number ends the write with an exception before the file or backup is touched.
// Unlike a value out of range, it does not keep the earlier boxes out of the image.
TEST_F(EditorTest, AConversionErrorAbandonsTheWrite) {
    ASSERT_TRUE(Countries.Load(SavePath));
    TTexts Texts = *Countries.ChangeSelection(3, {});
    Texts[0] = "700";
    Texts[4] = "1.5";
    EXPECT_THROW(Countries.Write(Texts), EConvertError);
    EXPECT_EQ(Countries.CurrentIndex, 3);
    EXPECT_FALSE(fs::exists(BackUpPath));
    EXPECT_EQ(Disk(SavePath), Original);
    // The boxes before the bad one are in the image, for the next write.
    EXPECT_EQ(Stored(Bytes(CountryImage), CountryTable, 3, CountryTable.Fields[0]), 700u);
}

// Edits to one record and the outcome of writing them. Boxes not listed keep the texts shown, so a
// row names only what the user typed.
struct TRefusalRow {
    const char* Name;
    bool Countries;
    int Record;
    std::vector<std::pair<std::size_t, std::string>> Typed; ///< box, text
    int Refused;                                            ///< box, -1 for a write
    // Compared only when a box is refused; rows that expect a write leave it empty.
    const char* Message;
};

void PrintTo(const TRefusalRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class WriteRangeTest : public EditorTest, public ::testing::WithParamInterface<TRefusalRow> {};

// The write checks the shown record before it stores anything: a refused
// value leaves the image, the file and the backup as they were, and names the
// first box refused; what the file holds beyond the range passes unchanged.
TEST_P(WriteRangeTest, ARefusedValueStopsTheWriteBeforeAnyCommit) {
    const TRefusalRow& Row = GetParam();
    TRecordEditor& Editor = Row.Countries ? Countries : Warlords;
    TQevFileDump& Image = Row.Countries ? CountryImage : WarlordImage;
    ASSERT_TRUE(Editor.Load(SavePath));
    TTexts Texts = *Editor.ChangeSelection(Row.Record, {});
    for (const auto& [Box, Text] : Row.Typed)
        Texts[Box] = Text;

    bool Asked = false;
    // The callback records that it was called and answers yes. It must stay silent here, since the
    // question is meant for a file that someone else changed after the load.
    const TWriteResult Result = Editor.Write(Texts, [&Asked] { return Asked = true; });
    EXPECT_FALSE(Asked) << "the file did not change on disk";
    EXPECT_EQ(Result.RefusedBox, Row.Refused);
    if (Row.Refused < 0) {
        EXPECT_TRUE(Result.Saved);
        // After an accepted write each box is read back from the disk and compared with its typed
        // value cut to the field's width.
        for (std::size_t i = 0; i < Texts.size(); ++i)
            EXPECT_EQ(Stored(Disk(SavePath), Editor.Table(), Row.Record, Editor.Table().Fields[i]),
                      StoredValue(Editor.Table().Fields[i], TextToValue(Texts[i])));
        return;
    }
    EXPECT_FALSE(Result.Saved);
    EXPECT_EQ(Result.Message, Row.Message);
    // Holds even when a good box comes before the refused one, as with 22 in box 1 and 10000 in
    // box 7: checking is finished before storing begins.
    EXPECT_EQ(Bytes(Image), Original);
    EXPECT_EQ(Disk(SavePath), Original);
    EXPECT_FALSE(fs::exists(BackUpPath));
    EXPECT_EQ(Editor.CurrentIndex, Row.Record);
    EXPECT_TRUE(Editor.HasUnwrittenChanges(Texts));
}

// The refused box is the lowest by number, not the first typed: one row lists box 8 before box 3,
// and 3 is reported. A held 12000 passes although the limit is 9999, but 12001 in the same box
// does not.
INSTANTIATE_TEST_SUITE_P(
    RecordEditor, WriteRangeTest,
    ::testing::Values(
        TRefusalRow{"WarlordCombat300",
                    false,
                    5,
                    {{2, "300"}},
                    2,
                    "値が無効です。有効値は（0～255）です。"},
        TRefusalRow{
            "WarlordAgeMinus1", false, 5, {{0, "-1"}}, 0, "値が無効です。有効値は（0～255）です。"},
        TRefusalRow{"CountryPopulationAfterAGoodBox",
                    true,
                    3,
                    {{1, "22"}, {7, "10000"}},
                    7,
                    "値が無効です。有効値は（0～9999）です。"},
        TRefusalRow{"CountryFirstRefusedBoxIsNamed",
                    true,
                    3,
                    {{8, "1000"}, {3, "101"}},
                    3,
                    "値が無効です。有効値は（0～100）です。"},
        // Country 0 holds a Gold of 12000.
        TRefusalRow{"CountryHeldGoldPassesUntouched", true, 0, {{1, "5"}}, -1, ""},
        TRefusalRow{"CountryHeldGoldPassesRetyped", true, 0, {{0, " 12000 "}, {1, "5"}}, -1, ""},
        TRefusalRow{"CountryOtherGoldAboveTheRange",
                    true,
                    0,
                    {{0, "12001"}},
                    0,
                    "値が無効です。有効値は（0～9999）です。"}),
    RowName);

// The game saved since the load: the write asks, and no leaves its file alone.
TEST_F(EditorTest, AWriteOverAFileChangedOnDiskAsksFirst) {
    ASSERT_TRUE(Warlords.Load(SavePath));
    TTexts Texts = *Warlords.ChangeSelection(3, {});
    Texts[0] = "40";
    TBytes Game = Original;
    // Byte 10 lies before both tables, which start at 2150 and 13372, so a change outside the
    // edited records must also raise the question.
    Game[10] ^= 0xFF;
    ASSERT_TRUE(WriteBytesToFile(SavePath, Game));

    int Asked = 0;
    // The counter makes the first answer no (1 > 1) and the second yes (2 > 1), while also proving
    // that each write asks once.
    TWriteResult Result = Warlords.Write(Texts, [&Asked] { return ++Asked > 1; });
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(Result.Declined);
    EXPECT_FALSE(Result.Saved);
    // Declining is the user's choice and not an error, so there is no message to display.
    EXPECT_EQ(Result.Message, "");
    EXPECT_EQ(Disk(SavePath), Game);
    EXPECT_FALSE(fs::exists(BackUpPath));

    Result = Warlords.Write(Texts, [&Asked] { return ++Asked > 1; });
    EXPECT_EQ(Asked, 2);
    EXPECT_TRUE(Result.Saved);
    // The backup is taken from the disk at the time of the write, so the other program's save is
    // kept and not the older one this editor loaded.
    EXPECT_EQ(Disk(BackUpPath), Game);
    EXPECT_EQ(Stored(Disk(SavePath), WarlordTable, 3, WarlordTable.Fields[0]), 40u);
}

// Every write holds the save's lock: the step takes it itself when its
// caller does not, and one held by another program stops the write before
// the history, the backup or the file is touched; a caller that holds it
// (mired-cli, the restore, the editor's Write) is not made to wait for itself.
TEST_F(EditorTest, TheWriteStepTakesTheSavesLockUnlessItsCallerHoldsIt) {
    CountryImage.FileName = SavePath;
    ASSERT_TRUE(CountryImage.LoadFile());
    CountryImage.Offset = 0;
    CountryImage.WriteByte(static_cast<std::uint8_t>(Original[20] ^ 0xFF), 20);
    {
        TFileLock Other;
        ASSERT_TRUE(Other.AcquireFile(SavePath, 0)) << Other.ErrMsg;
        const TWriteResult Result =
            BackUpAndSave(CountryImage, CountryBackUp, SavePath, TBackUpPolicy::GoOn, 0);
        EXPECT_TRUE(Result.LockedOut);
        EXPECT_FALSE(Result.Saved);
        EXPECT_FALSE(Result.BackedUp);
        EXPECT_EQ(Result.Message.rfind(SavePath + " is locked by another program", 0), 0u)
            << Result.Message;
        EXPECT_EQ(Disk(SavePath), Original);
        EXPECT_FALSE(fs::exists(BackUpPath));
        // The editor's Write waits briefly, then says the same.
        Countries.LockTimeoutMs = 0;
        ASSERT_TRUE(Countries.Load(SavePath));
        TTexts Texts = *Countries.ChangeSelection(2, {});
        Texts[0] = "41";
        const TWriteResult Written = Countries.Write(Texts);
        EXPECT_TRUE(Written.LockedOut);
        EXPECT_EQ(Disk(SavePath), Original);
        EXPECT_TRUE(Countries.HasUnwrittenChanges(Texts));
    }
    TSaveLock Mine;
    ASSERT_TRUE(Mine.Acquire(SavePath, 0));
    EXPECT_TRUE(TSaveLock::HeldHere(SavePath));
    const TWriteResult Result =
        BackUpAndSave(CountryImage, CountryBackUp, SavePath, TBackUpPolicy::GoOn, 0);
    EXPECT_TRUE(Result.Saved) << Result.Message;
    EXPECT_EQ(Disk(SavePath), Bytes(CountryImage));
    EXPECT_EQ(Disk(BackUpPath), Original);
    Mine.Release();
    EXPECT_FALSE(TSaveLock::HeldHere(SavePath));
}

// The write step reads, copies and replaces the save through its lock's
// descriptor; a program that does not lock (the game) may rename another
// file into the save's place meanwhile. That file, not the one the lock
// holds, is what goes into the history and the backup: nothing it wrote is
// lost to the write. (Under Wine a rename over a file held open, the lock's
// handle among them, is refused, so the case cannot be made there; on
// Windows only the history's copy reads through the handle, and it checks
// the name the same way.)
#ifndef _WIN32
TEST_F(EditorTest, AFileRenamedIntoThePlaceOfTheLockedSaveIsKeptAndBackedUp) {
    CountryImage.FileName = SavePath;
    ASSERT_TRUE(CountryImage.LoadFile());
    CountryImage.Offset = 0;
    CountryImage.WriteByte(static_cast<std::uint8_t>(Original[20] ^ 0xFF), 20);
    TSaveLock Mine;
    ASSERT_TRUE(Mine.Acquire(SavePath, 0)) << Mine.ErrMsg;
    TBytes Theirs = Original;
    Theirs[30] = static_cast<std::uint8_t>(Theirs[30] ^ 0x55);
    const std::string Written = (Dir / "theirs.tmp").string();
    ASSERT_TRUE(WriteBytesToFile(Written, Theirs));
    fs::rename(Written, SavePath);

    const TWriteResult Result =
        BackUpAndSave(CountryImage, CountryBackUp, SavePath, TBackUpPolicy::GoOn, 0);
    ASSERT_TRUE(Result.Saved) << Result.Message;
    EXPECT_TRUE(Result.BackedUp) << Result.BackUpError;
    EXPECT_EQ(Result.HistoryWarning, "");
    EXPECT_EQ(Disk(SavePath), Bytes(CountryImage));
    EXPECT_EQ(Disk(BackUpPath), Theirs);
    const std::vector<THistory::TVersion> Versions = THistory::Current().Versions(SavePath);
    ASSERT_FALSE(Versions.empty());
    std::vector<std::uint8_t> Kept;
    std::string Error;
    ASSERT_TRUE(THistory::Current().ReadVersion(SavePath, Versions[0], Kept, Error)) << Error;
    EXPECT_EQ(TBytes(Kept.begin(), Kept.end()), Theirs);
}
#endif

TEST_F(EditorTest, AFailedSaveReportsTheImagesMessage) {
    ASSERT_TRUE(Countries.Load(SavePath));
    // The save file has been replaced by a folder of that name: nothing can
    // replace it with a file.
    fs::remove(SavePath);
    fs::create_directory(SavePath);
    const TWriteResult Result = Countries.Write({});
    EXPECT_FALSE(Result.Saved);
    EXPECT_FALSE(Result.Message.empty());
    EXPECT_EQ(Result.Message, CountryImage.ErrMsg);
    EXPECT_TRUE(fs::is_directory(SavePath));
}

// Indexes and the number of texts are checked before anything is stored. The valid edit in box 0
// must therefore not reach record 3 when the target index is bad.
TEST_F(EditorTest, WrongIndexOrTextCountChangesNothing) {
    ASSERT_TRUE(Countries.Load(SavePath));
    TTexts Texts = *Countries.ChangeSelection(3, {});
    Texts[0] = "1";
    // Countries run from 0 to 37, so 38 is the first index past the end.
    EXPECT_THROW(Countries.ChangeSelection(38, Texts), std::out_of_range);
    EXPECT_EQ(Countries.CurrentIndex, 3);
    // A country has nine boxes; eight texts are one too few, and none of them may be stored.
    EXPECT_THROW(Countries.CommitRecord(3, TTexts(8, "1")), std::invalid_argument);
    EXPECT_THROW(Countries.ShowRecord(-1), std::out_of_range);
    EXPECT_THROW(Warlords.ShowRecord(255), std::out_of_range);
    EXPECT_EQ(Bytes(CountryImage), Original);
}

// A typed text tested against a field's upper limit and the value it holds now.
struct TRangeCase {
    const char* Name;
    const char* Text;
    std::int32_t Max;
    std::uint32_t Held; ///< what the field holds
    bool Stored;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TRangeCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class RangeRule : public ::testing::TestWithParam<TRangeCase> {};

// A field of the given range, as the save layout declares them.
TFieldInfo FieldOfRange(std::int32_t Max) {
    // Two bytes wide, so held values up to 65535 are possible even though the permitted maximum is
    // smaller.
    return {"Field", "欄", 0, 2, Max};
}

// A value may be stored if it lies between 0 and the maximum, or if it equals the value already
// held. The second part lets a record with an unusual value be written again after an edit to
// another box.
TEST_P(RangeRule, ChangesMustLieInTheRange) {
    const TRangeCase& Case = GetParam();
    EXPECT_EQ(MayStore(FieldOfRange(Case.Max), TextToValue(Case.Text), Case.Held), Case.Stored);
}

// The limits are tested on both sides: 9999 passes and 10000 fails, 100 passes and 101 fails. $3E7
// is 999, exactly the limit of its row.
INSTANTIATE_TEST_SUITE_P(
    RecordEditor, RangeRule,
    ::testing::Values(TRangeCase{"Zero", "0", 9999, 5, true},
                      TRangeCase{"Maximum", "9999", 9999, 5, true},
                      TRangeCase{"AboveMaximum", "10000", 9999, 5, false},
                      TRangeCase{"Negative", "-5", 9999, 5, false},
                      TRangeCase{"HexMinusOne", "$FFFFFFFF", 9999, 5, false},
                      TRangeCase{"PaddedHex", " $3E7 ", 999, 5, true},
                      TRangeCase{"AboveThreeDigits", "1000", 999, 5, false},
                      TRangeCase{"Percent", "100", 100, 5, true},
                      TRangeCase{"AbovePercent", "101", 100, 5, false},
                      // What the file holds beyond the range passes unchanged.
                      TRangeCase{"HeldAboveRange", "12000", 9999, 12000, true},
                      TRangeCase{"OtherAboveRangeThanHeld", "12001", 9999, 12000, false},
                      // -1 stores 65535, but is not the value held.
                      TRangeCase{"MinusOneIsNotTheHeld65535", "-1", 9999, 65535, false}),
    RowName);

TEST(RecordEditor, RangeMessages) {
    // The upper number is the field's own maximum; the lower is 0 in each case.
    EXPECT_EQ(RangeMessage(FieldOfRange(9999)), "値が無効です。有効値は（0～9999）です。");
    EXPECT_EQ(RangeMessage(FieldOfRange(999)), "値が無効です。有効値は（0～999）です。");
    EXPECT_EQ(RangeMessage(FieldOfRange(100)), "値が無効です。有効値は（0～100）です。");
    EXPECT_EQ(std::string(RangeCaption), "入力確認");
}

} // namespace

TEST_F(EditorTest, CommitOnAShortFileLengthensItOnlyForAChangedValue) {
    // Country 37 runs past the end of a file of 15760 bytes: its Gold (at
    // 15752) lies inside, its Castle (at 15784) outside, shown as 0.
    const TBytes Short(Original.begin(), Original.begin() + 15760);
    // Replaces the full save written by the fixture. Country 37 starts at 15740, so its first two
    // boxes are inside the file and those from 15760 on are outside.
    ASSERT_TRUE(WriteBytesToFile(SavePath, Short));
    ASSERT_TRUE(Countries.Load(SavePath));
    TTexts Texts = Countries.ShowRecord(37);
    // Boxes outside the file are shown as 0, and storing that 0 again must not lengthen the image.
    // Otherwise merely browsing a short file would alter it.
    Countries.CommitRecord(37, Texts);
    EXPECT_EQ(Bytes(CountryImage), Short) << "storing the shown values changed the image";

    Texts.back() = "7"; // Castle
    Countries.CommitRecord(37, Texts);
    // The image grows just far enough for the changed field: 15784 plus its two bytes, not to the
    // table's end at 15804.
    ASSERT_EQ(CountryImage.GetSize(), 15786);
    EXPECT_EQ(Countries.ShowRecord(37).back(), "7");
}
