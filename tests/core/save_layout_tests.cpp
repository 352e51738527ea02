/*
 * Pins the two record tables to literal numbers: where they start, how large their records are,
 * and the order, offset, width and limit of each field. Other code derives byte positions from
 * these descriptions, so a changed number would read or write the wrong bytes of a save. Further
 * tests cover the lookup of a field by name or label and RecordName, which reads a name out of an
 * image.
 */
#include "core/save_layout.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevfileio.h"
#include "row_name.h"

namespace {

using TFieldRow = std::tuple<std::string, std::string, std::int32_t, int, std::int32_t>;

// Copies the fields into tuples of std::string and numbers, so that a comparison goes by text and
// a failure prints whole rows.
std::vector<TFieldRow> Rows(const TTableInfo& Table) {
    std::vector<TFieldRow> Result;
    for (std::size_t i = 0; i < Table.FieldCount; ++i) {
        const TFieldInfo& F = Table.Fields[i];
        Result.emplace_back(F.Name, F.Label, F.Offset, F.Width, F.MaxValue);
    }
    return Result;
}

TEST(SaveLayout, CountryFieldsInScreenOrder) {
    // PeopleLoyalty (offset 40) is the seventh box, above Population (offset 36).
    const std::vector<TFieldRow> Expected = {
        {"Gold", "金", 12, 2, 9999},           {"Provisions", "兵糧", 16, 2, 9999},
        {"RiceYield", "石高", 20, 2, 999},     {"FloodControl", "治水", 24, 1, 100},
        {"Commerce", "商業", 28, 2, 999},      {"Culture", "文化", 32, 2, 999},
        {"PeopleLoyalty", "民忠", 40, 1, 100}, {"Population", "人口", 36, 2, 9999},
        {"Castle", "城", 44, 2, 999},
    };
    // Order counts here as well as content: the position in Fields is the column number on screen.
    EXPECT_EQ(Rows(CountryTable), Expected);
    EXPECT_EQ(std::string(CountryTable.Name), "countries");
    EXPECT_EQ(CountryTable.FirstRecord, 13372);
    EXPECT_EQ(CountryTable.RecordSize, 64);
    EXPECT_EQ(CountryTable.RecordCount, 38);
    EXPECT_EQ(CountryTable.NameWidth, 8);
}

TEST(SaveLayout, WarlordFieldsInScreenOrder) {
    // Action (offset 25) lies between Ambition and Loyalty in the record but is
    // the last box.
    const std::vector<TFieldRow> Expected = {
        {"Age", "年齢", 16, 1, 255},      {"Politics", "政治", 18, 1, 255},
        {"Combat", "戦闘", 19, 1, 255},   {"Charisma", "魅力", 20, 1, 255},
        {"Ambition", "野望", 21, 1, 255}, {"Loyalty", "忠誠", 36, 1, 255},
        {"Soldiers", "兵士", 37, 1, 255}, {"Training", "訓練", 38, 1, 255},
        {"Armament", "武装", 39, 1, 255}, {"Action", "行動", 25, 1, 255},
    };
    // The limit of 255 is all that one byte can hold, so the width and the limit agree for these
    // fields.
    EXPECT_EQ(Rows(WarlordTable), Expected);
    EXPECT_EQ(std::string(WarlordTable.Name), "warlords");
    EXPECT_EQ(WarlordTable.FirstRecord, 2150);
    EXPECT_EQ(WarlordTable.RecordSize, 44);
    EXPECT_EQ(WarlordTable.RecordCount, 255);
    EXPECT_EQ(WarlordTable.NameWidth, 14);
}

// A record starts at FirstRecord + index * RecordSize: 13372 + 37 * 64 = 15740 and 2150 + 254 * 44
// = 13326. The warlords end at 13370, two bytes before the countries begin, so the tables don't
// overlap.
TEST(SaveLayout, LastRecordsEndWhereTheTablesEnd) {
    EXPECT_EQ(RecordStart(CountryTable, 0), 13372);
    EXPECT_EQ(RecordStart(CountryTable, 37), 15740);
    EXPECT_EQ(RecordStart(CountryTable, 37) + FindField(CountryTable, "Castle")->Offset, 15784);
    EXPECT_EQ(RecordStart(CountryTable, 37) + CountryTable.RecordSize, 15804);
    EXPECT_EQ(RecordStart(WarlordTable, 0), 2150);
    EXPECT_EQ(RecordStart(WarlordTable, 254), 13326);
    EXPECT_EQ(RecordStart(WarlordTable, 254) + FindField(WarlordTable, "Armament")->Offset, 13365);
    EXPECT_EQ(RecordStart(WarlordTable, 254) + WarlordTable.RecordSize, 13370);
}

// The result points into the table's own Fields array, so addresses are compared. Matching is
// case-sensitive, and an unknown, empty or other table's name gives null.
TEST(SaveLayout, FindsFieldsByNameOrLabelOfTheirOwnTable) {
    EXPECT_EQ(FindField(CountryTable, "Gold"), &CountryTable.Fields[0]);
    EXPECT_EQ(FindField(CountryTable, "金"), &CountryTable.Fields[0]);
    EXPECT_EQ(FindField(CountryTable, "人口"), &CountryTable.Fields[7]);
    EXPECT_EQ(FindField(WarlordTable, "行動"), &WarlordTable.Fields[9]);
    EXPECT_EQ(FindField(WarlordTable, "Action"), &WarlordTable.Fields[9]);
    EXPECT_EQ(FindField(WarlordTable, "金"), nullptr);
    EXPECT_EQ(FindField(CountryTable, "gold"), nullptr);
    EXPECT_EQ(FindField(CountryTable, ""), nullptr);
}

// Bytes must fill the whole name field, 8 bytes for a country or 14 for a warlord, because the
// test chooses the table by that length.
struct TNameCase {
    const char* Name;
    std::string Bytes; ///< the name field as stored
    std::string Text;  ///< the list text
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TNameCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class RecordNameOf : public ::testing::TestWithParam<TNameCase> {};

TEST_P(RecordNameOf, DropsZeroBytesOnly) {
    const TTableInfo& Table = GetParam().Bytes.size() == 8 ? CountryTable : WarlordTable;
    // The last record is used, so a wrong record size or start shows up at its largest.
    const int Index = Table.RecordCount - 1;
    TQevFileDump Image;
    // The writes below count from here, which puts the name at the start of the record.
    Image.Offset = RecordStart(Table, Index);
    for (std::size_t i = 0; i < GetParam().Bytes.size(); ++i)
        Image.WriteChar(GetParam().Bytes[i], static_cast<std::int32_t>(i));
    // The next record's first byte must not leak into the name.
    Image.WriteChar('Z', static_cast<std::int32_t>(GetParam().Bytes.size()));
    // Moved away from the record so that the last check proves RecordName sets Offset itself.
    Image.Offset = 0;

    EXPECT_EQ(RecordName(Image, Table, Index), GetParam().Text);
    // RecordName leaves Offset at the record it read. Code that goes on using the image after the
    // call has to reckon with that.
    EXPECT_EQ(Image.Offset, RecordStart(Table, Index));
}

// Zeros are removed wherever they stand and don't end the name: "AB", 0, "C" gives "ABC". Literals
// with zeros inside need the explicit length, or std::string would stop at the first one. The byte
// 0x5C, a backslash when alone, must survive as the second byte of a pair.
INSTANTIATE_TEST_SUITE_P(
    SaveLayout, RecordNameOf,
    ::testing::Values(
        TNameCase{"ZeroInside", std::string("AB\0C\0\0\0\0", 8), "ABC"},
        TNameCase{"AllZero", std::string(8, '\0'), ""},
        TNameCase{"ZeroFirst", std::string("\0\0\0\0\0\0\0A", 8), "A"},
        TNameCase{"SpacesAndControlsKept", std::string(" A\x01\x1F \0\0\0", 8), " A\x01\x1F "},
        TNameCase{"TrailByte5CKept", std::string("\x83\x5C\x95\x5C\x94\x5C\0\0", 8),
                  "\x83\x5C\x95\x5C\x94\x5C"},
        TNameCase{"WarlordFieldFull", "\x89\xE0\x83\x6D\x96\xEC\x8C\x8E\x8A\xDB\x94\x56\x8F\x95",
                  "\x89\xE0\x83\x6D\x96\xEC\x8C\x8E\x8A\xDB\x94\x56\x8F\x95"},
        TNameCase{"WarlordZeroBetweenCharacters",
                  std::string("\x93\x8C\0\x90\xBC\0\0\0\0\0\0\0\0\0", 14), "\x93\x8C\x90\xBC"}),
    RowName);

} // namespace
