// mired-cli as a user runs it: the real executable on saves in a temporary
// folder, with its stdout, stderr and exit status compared byte for byte.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "data_folder.h"
#include "row_name.h"

namespace {

using namespace CliTests;

// ---- help ----

// Each row of a table prints as its name, in test output and in ctest's list.

struct THelpCase {
    // GoogleTest makes this the last part of the test's name, so within one table it must be
    // unique and hold only letters, digits and underscores. A blank or a hyphen in a new row makes
    // the registration fail before any test runs.
    const char* Name;
    std::vector<std::string> Args;
    // A piece of text looked for anywhere in stdout, not the whole help. Two rows use this to
    // check a phrase from the middle of the help instead of the usage line.
    const char* Usage;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the struct. Without it a failing row would be printed as a dump of the struct's raw
// bytes, which holds pointers and changes from run to run.
void PrintTo(const THelpCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

// GoogleTest builds a new fixture and runs SetUp again for each row, so rows cannot see each
// other's changes to the save and may run in any order or alone.
class HelpTest : public CliTest, public testing::WithParamInterface<THelpCase> {};

TEST_P(HelpTest, PrintsUsageAndSucceeds) {
    const TRun Result = Run(GetParam().Args);
    EXPECT_EQ(Result.Status, 0);
    // The output is streamed into the failure message, because find yields only a position and the
    // position alone would not show what the help really said.
    EXPECT_NE(Result.Out.find(GetParam().Usage), std::string::npos) << Result.Out;
    EXPECT_EQ(Result.Err, "");
}

// The brackets in the usage lines are part of the expected text: they mark what may be left out.
// `history [FILE]` is the one command here whose file is optional, and later tests run it without
// one to read or change the settings.
const THelpCase HelpCases[] = {
    {"Program", {"--help"}, "Usage: mired-cli [OPTIONS] SUBCOMMAND"},
    {"List", {"list", "--help"}, "Usage: mired-cli list [OPTIONS] TABLE FILE"},
    {"Show", {"show", "--help"}, "Usage: mired-cli show [OPTIONS] TABLE FILE INDEX"},
    {"Set", {"set", "--help"}, "Usage: mired-cli set [OPTIONS] TABLE FILE INDEX FIELD=TEXT..."},
    {"Export", {"export", "--help"}, "Usage: mired-cli export [OPTIONS] FILE"},
    {"Import", {"import", "--help"}, "Usage: mired-cli import [OPTIONS] FILE DATA"},
    {"Diff", {"diff", "--help"}, "Usage: mired-cli diff [OPTIONS] FILE_A FILE_B"},
    {"History", {"history", "--help"}, "Usage: mired-cli history [OPTIONS] [FILE]"},
    // The first line names every command; every wait says its range.
    {"ProgramNamesHistory", {"--help"}, "save, and restore them from its history.\n"},
    {"LockTimeoutRange", {"set", "--help"}, "holds the save's lock, 0 to 86400 (default 10)"},
};
// The first argument is the prefix of the test names, so the first row runs as
// Commands/HelpTest.PrintsUsageAndSucceeds/Program. ValuesIn copies the rows, and the table must
// be defined above this line.
INSTANTIATE_TEST_SUITE_P(Commands, HelpTest, testing::ValuesIn(HelpCases), RowName);

// The version alone, whatever else is given (help2man makes the manual page
// from --help and --version).
TEST_F(CliTest, VersionPrintsTheVersionAndSucceeds) {
    // The second argument list names a command without its TABLE and FILE, which would otherwise
    // be a usage error. Success there shows that --version is answered before the command's own
    // arguments are checked.
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"--version", "list"}}) {
        const TRun Result = Run(Args);
        EXPECT_EQ(Result.Status, 0);
        // MIRED_VERSION is joined to its neighbours by the preprocessor's and compiler's literal
        // concatenation, so the build has to define it as a quoted string; a bare number would not
        // compile.
        EXPECT_EQ(Result.Out, "mired-cli " MIRED_VERSION "\n");
        EXPECT_EQ(Result.Err, "");
    }
}

// ---- usage errors: exit status 2, a message and the pointer to --help ----

struct TUsageCase {
    const char* Name;
    // {FILE} stands for the fixture's save and {DIR} for its temporary folder. These tables are
    // built at program start, before a fixture has made its folder, so the real paths can only be
    // filled in when a test runs.
    std::vector<std::string> Args;
    const char* Message; // the first line of stderr
};
void PrintTo(const TUsageCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class UsageTest : public CliTest, public testing::WithParamInterface<TUsageCase> {};

// Only the first line of stderr is compared, so the pointer to --help below it may change its
// wording without touching this table. Stdout must stay empty, so that a script reading it never
// takes an error for data.
TEST_P(UsageTest, IsRefusedWithStatus2) {
    const TRun Result = Run(GetParam().Args);
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    const std::vector<std::string> ErrLines = Lines(Result.Err);
    // An assertion that ends the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(ErrLines.empty());
    EXPECT_EQ(ErrLines.front(), GetParam().Message);
    ExpectUntouched();
}

// Status 2 is for a command line that cannot be understood, before the save matters. `first` as an
// index is refused here, while index 38, a proper number past the table, gives status 1 in
// SetRefusedCases. In the same way `Gold` without an equals sign is a usage error, but `Wealth=1`
// is a refused assignment.
const TUsageCase UsageCases[] = {
    {"NoCommand", {}, "mired-cli: A subcommand is required"},
    {"UnknownTable",
     {"list", "kingdoms", "{FILE}"},
     "mired-cli: TABLE: kingdoms not in {countries,warlords}"},
    {"IndexNotANumber",
     {"show", "countries", "{FILE}", "first"},
     "mired-cli: INDEX: 'first' は整数ではありません"},
    {"AssignmentWithoutEquals",
     {"set", "countries", "{FILE}", "0", "Gold"},
     "mired-cli: FIELD=TEXT: 'Gold' is not FIELD=TEXT"},
    {"SetWithoutAssignment",
     {"set", "countries", "{FILE}", "0"},
     "mired-cli: FIELD=TEXT is required"},
    {"CsvExportWithoutTable",
     {"export", "{FILE}", "--format", "csv"},
     "mired-cli: export --format csv needs --table countries or --table warlords"},
    {"UnknownFormat",
     {"export", "{FILE}", "--format", "xml"},
     "mired-cli: --format: xml not in {json,csv}"},
};
INSTANTIATE_TEST_SUITE_P(Arguments, UsageTest, testing::ValuesIn(UsageCases), RowName);

// ---- list ----

TEST_F(CliTest, ListPrintsEveryRecordInTableOrder) {
    // The record counts are fixed by the tables and not read from the save: 38 countries are
    // numbered 0 to 37 and 255 warlords 0 to 254. The refusal messages for an index past the end
    // rest on the same two counts.
    for (const auto& [Table, Count] : {std::pair{"countries", 38}, std::pair{"warlords", 255}}) {
        const TRun Result = Run({"list", Table, "{FILE}"});
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(Result.Err, "");
        const std::vector<std::string> Printed = Lines(Result.Out);
        // This must stop the test on a mismatch, since the loop below indexes Printed up to Count
        // without a further check.
        ASSERT_EQ(Printed.size(), static_cast<std::size_t>(Count)) << Table;
        // rfind with start position 0 can match only at the beginning, so a result of 0 means the
        // line starts with the text. The tab belongs to the text compared: without it the line for
        // record 10 would also pass as record 1.
        for (int Index = 0; Index < Count; ++Index)
            EXPECT_EQ(
                Printed[static_cast<std::size_t>(Index)].rfind(std::to_string(Index) + "\t", 0), 0u)
                << Printed[static_cast<std::size_t>(Index)];
    }
}

struct TListCase {
    const char* Name;
    const char* Table;
    // The record's number and at the same time the line's position in the output, since list
    // prints one line for each record, starting from 0.
    std::size_t Index;
    // The whole line, with the index and the tab in front of the name.
    const char* Line;
};
void PrintTo(const TListCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class ListNameTest : public CliTest, public testing::WithParamInterface<TListCase> {};

// The entire table is listed for each row and one line is picked from it. The size is asserted
// before indexing, so a listing that is cut short fails cleanly instead of reading past the
// vector.
TEST_P(ListNameTest, PrintsTheDecodedName) {
    const TRun Result = Run({"list", GetParam().Table, "{FILE}"});
    ASSERT_EQ(Result.Status, 0);
    const std::vector<std::string> Printed = Lines(Result.Out);
    ASSERT_GT(Printed.size(), GetParam().Index);
    EXPECT_EQ(Printed[GetParam().Index], GetParam().Line);
}

// Names are Shift-JIS, where a character may take two bytes and the second may equal an ASCII
// character: 表 is 95 5C, and 5C alone is a backslash. Decoding byte by byte would split it. The
// rows that fill their field, such as 霞ノ野月丸之助 with seven characters in 14 bytes, leave no room for
// a closing zero, so the reader has to stop at the field's width.
const TListCase ListCases[] = {
    {"SecondByte5CIsNoSeparator", "countries", 0, "0\t表川"},
    {"ZeroByteInsideIsDropped", "countries", 3, "3\tABC"},
    {"AllZeroNameIsEmpty", "countries", 4, "4\t"},
    {"ControlByteIsEscaped", "countries", 5, "5\t東 西\\x1F"},
    {"HalfWidthKatakana", "countries", 6, "6\tﾐﾚﾀﾞﾙ"},
    {"NameFillsTheField", "countries", 7, "7\t東西南北"},
    {"LastCountry", "countries", 37, "37\t国３７"},
    {"WarlordNameFills14Bytes", "warlords", 2, "2\t霞ノ野月丸之助"},
    {"WarlordZeroBetweenCharacters", "warlords", 5, "5\t東西"},
    {"LastWarlord", "warlords", 254, "254\t武将２５４"},
};
INSTANTIATE_TEST_SUITE_P(Sample, ListNameTest, testing::ValuesIn(ListCases), RowName);

// ---- show ----

struct TShowCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Out;
};
void PrintTo(const TShowCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class ShowTest : public CliTest, public testing::WithParamInterface<TShowCase> {
protected:
    // Sample is patched before the base's SetUp, so that the save the command reads already holds
    // the new values. A test that changes Sample later, in its body, has to write Save again
    // itself, as the control character test does.
    void SetUp() override {
        // Distinct values in the last records, so that a field read from the
        // wrong place or printed in the wrong order shows.
        const std::size_t CountryOffsets[] = {12, 16, 20, 24, 28, 32, 36, 40, 44};
        // The widths pair with the offsets by position. FloodControl at 24 and PeopleLoyalty at 40
        // are single bytes, the other country fields two. Written too wide, a value would also
        // overwrite the byte after its field.
        const int CountryWidths[] = {2, 2, 2, 1, 2, 2, 2, 1, 2};
        // Each field gets its place in the record plus one, so the number printed tells which
        // offset it came from: Population at offset 36 holds 7 and PeopleLoyalty at 40 holds 8.
        for (std::size_t i = 0; i < 9; ++i)
            PutValue(Sample, CountryAt(37) + CountryOffsets[i], CountryWidths[i],
                     static_cast<std::uint32_t>(i + 1));
        // The warlord's values run from 1 to 10 in the same way. The sixth offset, 25, is Action
        // and so holds 6, which the expected output shows in its last line, after Armament with
        // 10.
        const std::size_t WarlordOffsets[] = {16, 18, 19, 20, 21, 25, 36, 37, 38, 39};
        for (std::size_t i = 0; i < 10; ++i)
            PutValue(Sample, WarlordAt(254) + WarlordOffsets[i], 1,
                     static_cast<std::uint32_t>(i + 1));
        CliTest::SetUp();
    }
};

TEST_P(ShowTest, PrintsNameThenFieldsInScreenOrder) {
    const TRun Result = Run(GetParam().Args);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, GetParam().Out);
    EXPECT_EQ(Result.Err, "");
}

// The first two rows read the numbers planted by SetUp; the others read the sample's own values.
// Provisions 65535 is the largest two-byte value: read as signed it would print as -1. It also
// lies far above the 9999 that set accepts for Gold, so show must print what is stored without
// testing any range.
const TShowCase ShowCases[] = {
    // Population lies before PeopleLoyalty in the record, but stands below it.
    {"LastCountry",
     {"show", "countries", "{FILE}", "37"},
     "Name\t国３７\nGold\t1\nProvisions\t2\nRiceYield\t3\nFloodControl\t4\nCommerce\t5\nCulture\t6"
     "\n"
     "PeopleLoyalty\t8\nPopulation\t7\nCastle\t9\n"},
    // Action lies between Ambition and Loyalty in the record, but is shown last.
    {"LastWarlord",
     {"show", "warlords", "{FILE}", "254"},
     "Name\t武将２５４\nAge\t1\nPolitics\t2\nCombat\t3\nCharisma\t4\nAmbition\t5\nLoyalty\t7\n"
     "Soldiers\t8\nTraining\t9\nArmament\t10\nAction\t6\n"},
    {"ValuesUnsignedAndBeyondTheEditorsRange",
     {"show", "countries", "{FILE}", "1"},
     "Name\t能登丘\nGold\t639\nProvisions\t65535\nRiceYield\t103\nFloodControl\t255\nCommerce\t91\n"
     "Culture\t36\nPeopleLoyalty\t43\nPopulation\t1011\nCastle\t137\n"},
    {"ControlByteInNameIsEscaped",
     {"show", "countries", "{FILE}", "5"},
     "Name\t東 西\\x1F\nGold\t2195\nProvisions\t3235\nRiceYield\t315\nFloodControl\t90\n"
     "Commerce\t375\nCulture\t152\nPeopleLoyalty\t95\nPopulation\t1855\nCastle\t285\n"},
};
INSTANTIATE_TEST_SUITE_P(Records, ShowTest, testing::ValuesIn(ShowCases), RowName);

// ---- set ----

struct TStore {
    // Counted from the start of the save, not from the record, which is why the rows add the
    // field's offset to CountryAt or WarlordAt.
    std::size_t Position;
    // In bytes, 1 or 2. It has to match the field's real width, because the whole save is compared
    // and a wrong width would put a wrong neighbouring byte into the expected file.
    int Width;
    std::uint32_t Value;
};

struct TSetCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Out;
    // Each entry is one field as it should stand in the file afterwards, after any cutting to its
    // width.
    std::vector<TStore> Stores; // empty: nothing changes, nothing is written
};
void PrintTo(const TSetCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class SetTest : public CliTest, public testing::WithParamInterface<TSetCase> {};

// The expected file is built from the sample plus the listed stores and compared whole, so a stray
// write anywhere in the save fails the test. The backup must equal the sample, which proves it was
// taken before the new values were written.
TEST_P(SetTest, StoresTheValuesAndBacksUpFirst) {
    const TRun Result = Run(GetParam().Args);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, GetParam().Out);
    EXPECT_EQ(Result.Err, "");
    // Rows without stores end here. The command still succeeds and prints its line, but there is
    // no backup to compare, since no write took place.
    if (GetParam().Stores.empty()) {
        ExpectUntouched();
        return;
    }
    // Every byte but the stored ones passes through unchanged.
    TBytes Expected = Sample;
    for (const TStore& Store : GetParam().Stores)
        PutValue(Expected, Store.Position, Store.Width, Store.Value);
    EXPECT_EQ(Bytes(Save), Expected);
    EXPECT_EQ(Bytes(BackUp()), Sample);
}

// With --raw a value is cut to the field's width instead of refused: 70000 - 65536 = 4464 in two
// bytes, 300 - 256 = 44 in one, and -1 becomes 65535. The printed line shows the value as stored,
// not as typed. A label such as 治水 is accepted in place of the field's name, but the output always
// uses the name. A dollar sign marks hexadecimal, so $1F is 31 and the index $FE is 254.
const TSetCase SetCases[] = {
    {"ByNameAndByLabel",
     {"set", "countries", "{FILE}", "1", "Gold=1234", "治水=7"},
     "Gold: 639 -> 1234\nFloodControl: 255 -> 7\n",
     {{CountryAt(1) + Gold, 2, 1234}, {CountryAt(1) + FloodControl, 1, 7}}},
    {"TextIsTrimmed",
     {"set", "countries", "{FILE}", "3", "Castle= 12 "},
     "Castle: 211 -> 12\n",
     {{CountryAt(3) + Castle, 2, 12}}},
    {"HexText",
     {"set", "warlords", "{FILE}", "254", "兵士=$1F"},
     "Soldiers: 174 -> 31\n",
     {{WarlordAt(254) + Soldiers, 1, 31}}},
    {"WarlordActionAtItsOwnOffset",
     {"set", "warlords", "{FILE}", "1", "Action=255"},
     "Action: 0 -> 255\n",
     {{WarlordAt(1) + Action, 1, 255}}},
    {"EditorsMaximum",
     {"set", "countries", "{FILE}", "4", "Gold=9999", "FloodControl=100"},
     "Gold: 0 -> 9999\nFloodControl: 0 -> 100\n",
     {{CountryAt(4) + Gold, 2, 9999}, {CountryAt(4) + FloodControl, 1, 100}}},
    {"RawNegativeStoresLow16Bits",
     {"set", "--raw", "countries", "{FILE}", "4", "Gold=-1"},
     "Gold: 0 -> 65535\n",
     {{CountryAt(4) + Gold, 2, 0xFFFF}}},
    {"RawBeyondAWord",
     {"set", "--raw", "countries", "{FILE}", "4", "Provisions=70000"},
     "Provisions: 0 -> 4464\n",
     {{CountryAt(4) + Provisions, 2, 4464}}},
    {"RawBeyondAByte",
     {"set", "--raw", "warlords", "{FILE}", "1", "Age=300"},
     "Age: 0 -> 44\n",
     {{WarlordAt(1) + Age, 1, 44}}},
    // An index is a value text like any number: zeros in front keep it decimal.
    {"ZeroPaddedIndexIsDecimal",
     {"set", "countries", "{FILE}", "010", "Gold=1"},
     "Gold: 4140 -> 1\n",
     {{CountryAt(10) + Gold, 2, 1}}},
    {"HexIndex",
     {"set", "warlords", "{FILE}", "$FE", "Age=1"},
     "Age: 53 -> 1\n",
     {{WarlordAt(254) + Age, 1, 1}}},
    // As an untouched box is stored back untested, so is a value kept as it is.
    {"KeptValueAboveTheRange",
     {"set", "countries", "{FILE}", "0", "Gold=12000"},
     "Gold: 12000 -> 12000\n",
     {}},
};
INSTANTIATE_TEST_SUITE_P(Assignments, SetTest, testing::ValuesIn(SetCases), RowName);

struct TRefusedCase {
    const char* Name;
    std::vector<std::string> Args;
    // A std::string and not a pointer, because the row for the missing file is joined at run time
    // from literals and NotFound, the system's reason text.
    std::string Err;
};
void PrintTo(const TRefusedCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class SetRefusedTest : public CliTest, public testing::WithParamInterface<TRefusedCase> {};

// Each refusal is compared in full, after Expand has put the real paths into the expected text in
// the same way as into the arguments. Status 1, not 2, tells a refused value from a wrong command
// line.
TEST_P(SetRefusedTest, WritesNothing) {
    const TRun Result = Run(GetParam().Args);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, Expand(GetParam().Err));
    ExpectUntouched();
}

// Messages name the field by its English name even when the label was typed: 民忠=101 is reported as
// PeopleLoyalty. Labels are resolved before duplicates are looked for, so Gold=1 with 金=2 counts
// as one field assigned twice. Text is trimmed before it is quoted, which is why a lone blank
// appears as ''. The range belongs to the field and not to its width: Castle takes two bytes but
// stops at 999.
const TRefusedCase SetRefusedCases[] = {
    {"NotAnInteger",
     {"set", "countries", "{FILE}", "1", "Gold=abc"},
     "mired-cli: Gold: 'abc' は整数ではありません\n"},
    {"EmptyText",
     {"set", "countries", "{FILE}", "1", "Gold= "},
     "mired-cli: Gold: '' は整数ではありません\n"},
    {"DecimalPoint",
     {"set", "countries", "{FILE}", "1", "Gold=1.5"},
     "mired-cli: Gold: '1.5' は整数ではありません\n"},
    {"AboveGoldRange",
     {"set", "countries", "{FILE}", "1", "Gold=10000"},
     "mired-cli: Gold: 値が無効です。有効値は（0～9999）です。\n"},
    {"Negative",
     {"set", "countries", "{FILE}", "1", "Population=-5"},
     "mired-cli: Population: 値が無効です。有効値は（0～9999）です。\n"},
    {"AboveRiceYieldRange",
     {"set", "countries", "{FILE}", "1", "RiceYield=1000"},
     "mired-cli: RiceYield: 値が無効です。有効値は（0～999）です。\n"},
    {"AbovePeopleLoyaltyRange",
     {"set", "countries", "{FILE}", "1", "民忠=101"},
     "mired-cli: PeopleLoyalty: 値が無効です。有効値は（0～100）です。\n"},
    {"AboveAByte",
     {"set", "warlords", "{FILE}", "1", "Age=256"},
     "mired-cli: Age: 値が無効です。有効値は（0～255）です。\n"},
    {"HexPatternIsNegative",
     {"set", "warlords", "{FILE}", "1", "Age=$FFFFFFFF"},
     "mired-cli: Age: 値が無効です。有効値は（0～255）です。\n"},
    {"UnknownField",
     {"set", "countries", "{FILE}", "1", "Wealth=1"},
     "mired-cli: countries has no field 'Wealth'\n"},
    {"FieldOfTheOtherTable",
     {"set", "countries", "{FILE}", "1", "年齢=1"},
     "mired-cli: countries has no field '年齢'\n"},
    {"AssignedTwice",
     {"set", "countries", "{FILE}", "1", "Gold=1", "金=2"},
     "mired-cli: Gold: assigned twice\n"},
    {"IndexPastTheTable",
     {"set", "countries", "{FILE}", "38", "Gold=1"},
     "mired-cli: countries has no record 38 (index 0 to 37)\n"},
    {"NegativeIndex",
     {"set", "warlords", "{FILE}", "-1", "Age=1"},
     "mired-cli: warlords has no record -1 (index 0 to 254)\n"},
    {"WarlordIndexPastTheTable",
     {"set", "warlords", "{FILE}", "255", "Age=1"},
     "mired-cli: warlords has no record 255 (index 0 to 254)\n"},
    // One fault stops every assignment, the good ones too; each fault is named.
    {"EveryFaultReportedNothingStored",
     {"set", "countries", "{FILE}", "1", "Gold=5", "Provisions=x", "Castle=1000"},
     "mired-cli: Provisions: 'x' は整数ではありません\n"
     "mired-cli: Castle: 値が無効です。有効値は（0～999）です。\n"},
    {"MissingFile",
     {"set", "countries", "{DIR}/missing.tvk", "1", "Gold=5"},
     "mired-cli: ﾌｧｲﾙ {DIR}/missing.tvk は開けません\n"
     "mired-cli: reason: " +
         NotFound + "\n"},
};
INSTANTIATE_TEST_SUITE_P(Faults, SetRefusedTest, testing::ValuesIn(SetRefusedCases), RowName);

// The line printed is the same as for a real write, so the preview can be compared with what set
// would report. Only the file shows the difference.
TEST_F(CliTest, DryRunPrintsAndWritesNothing) {
    const TRun Result = Run({"set", "--dry-run", "countries", "{FILE}", "1", "Gold=5"});
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, "Gold: 639 -> 5\n");
    ExpectUntouched();
}

// After the first run the save holds Gold 5 and its backup the sample; after the second the save
// holds 6 and the backup must hold the file with 5. A backup made once and then left alone would
// still hold 639 and fail here.
TEST_F(CliTest, BackupHoldsTheFileBeforeEachWrite) {
    ASSERT_EQ(Run({"set", "countries", "{FILE}", "1", "Gold=5"}).Status, 0);
    // Read between the two runs, because the second one replaces this content.
    const TBytes AfterFirst = Bytes(Save);
    ASSERT_EQ(Run({"set", "countries", "{FILE}", "1", "Gold=6"}).Status, 0);
    EXPECT_EQ(Bytes(BackUp()), AfterFirst);
    EXPECT_EQ(GetValue(Bytes(Save), CountryAt(1) + Gold, 2), 6u);
}

// Any name the system can hold reaches the save whole, whatever the ANSI
// code page of a Windows machine, and its backup lies beside it.
struct TNamedSave {
    const char* Name;
    // UTF-8 in the source, turned into a path with fs::u8path. Building the path from the plain
    // string would read these bytes in the ANSI code page on Windows and name a different file.
    const char* File;
    // Only the last extension is replaced: `my save.v2.tvk` gives `my save.v2.BAK`, not `my
    // save.BAK`.
    const char* Backup;
};

void PrintTo(const TNamedSave& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class NamedSaveTest : public CliTest, public testing::WithParamInterface<TNamedSave> {};

TEST_P(NamedSaveTest, ListsSetsAndBacksUp) {
    const fs::path Named = Dir / fs::u8path(GetParam().File);
    // The save is copied and not moved, so the original stays under its plain name for comparison
    // with the listing of the copy.
    fs::copy_file(Save, Named);
    const std::string Name = Named.u8string();
    const TRun Listed = Run({"list", "countries", Name});
    EXPECT_EQ(Listed.Status, 0) << Listed.Err;
    // Compared before the set below changes the copy. The two files are identical at this point,
    // so any difference in the listing comes from the way the name was handled.
    EXPECT_EQ(Listed.Out, Run({"list", "countries", "{FILE}"}).Out);
    const TRun Set = Run({"set", "countries", Name, "1", "Gold=5"});
    EXPECT_EQ(Set.Status, 0) << Set.Err;
    EXPECT_EQ(Set.Out, "Gold: 639 -> 5\n");
    EXPECT_EQ(GetValue(Bytes(Named), CountryAt(1) + Gold, 2), 5u);
    // The copy started out equal to the sample, so its backup has to equal the sample too, under
    // the name given in the row.
    EXPECT_EQ(Bytes(Dir / fs::u8path(GetParam().Backup)), Sample);
}

INSTANTIATE_TEST_SUITE_P(Names, NamedSaveTest,
                         testing::Values(TNamedSave{"Japanese", "天下統一.tvk", "天下統一.BAK"},
                                         TNamedSave{"TrailByte5C", "ソ表.tvk", "ソ表.BAK"},
                                         TNamedSave{"OutsideAnsi", "Ωмир 💾.tvk", "Ωмир 💾.BAK"},
                                         TNamedSave{"DotsAndSpaces", "my save.v2.tvk",
                                                    "my save.v2.BAK"}),
                         RowName);

// Three runs on one shortened save: a refused store beyond its end, a normal store inside it, and
// a raw store that lengthens it. Each starts from the file the one before left, so Expected is
// carried along and the order of the steps matters.
TEST_F(CliTest, ShortFileIsNotLengthenedUnlessRaw) {
    // Long enough for the warlords, short of the second country's Gold.
    const TBytes Short(Sample.begin(), Sample.begin() + 13400);
    ASSERT_TRUE(WriteBytesToFile(Save.string(), Short));

    TRun Result = Run({"set", "countries", "{FILE}", "1", "Gold=5"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "mired-cli: Gold: the file is 13400 bytes long; storing this field needs "
                          "13450 bytes (--raw stores it anyway and lengthens the file)\n");
    EXPECT_EQ(Bytes(Save), Short);
    // A refused store must stop before the backup step as well, otherwise an earlier good backup
    // would be overwritten by a command that changed nothing.
    EXPECT_FALSE(fs::exists(BackUp()));

    // A field inside the file is stored as ever.
    Result = Run({"set", "warlords", "{FILE}", "254", "Age=9"});
    EXPECT_EQ(Result.Status, 0);
    TBytes Expected = Short;
    PutValue(Expected, WarlordAt(254) + Age, 1, 9);
    EXPECT_EQ(Bytes(Save), Expected);

    Result = Run({"set", "--raw", "countries", "{FILE}", "1", "Gold=5"});
    EXPECT_EQ(Result.Status, 0);
    // The old value is shown as 0 because a field past the end of the file has no bytes to read.
    EXPECT_EQ(Result.Out, "Gold: 0 -> 5\n");
    // The gap from byte 13400 up to the field is filled with 48 zeros, then come the two bytes of
    // the value, low byte first: 5 and 0. The file ends right after the field and is not brought
    // up to the full size of a save.
    Expected.resize(CountryAt(1) + Gold, 0);
    Expected.push_back(5);
    Expected.push_back(0);
    EXPECT_EQ(Bytes(Save), Expected);
}

// list and show of a save longer than the history's copies read only its
// tables and print what they print of the save alone; a write of it still
// reads and writes the whole file.
TEST_F(CliTest, ALargeSaveIsListedAsItsTablesAndWrittenWhole) {
    // These two outputs are taken while the save still has its normal size. They are the reference
    // for the runs on the enlarged file.
    const TRun List = Run({"list", "warlords", "{FILE}"});
    const TRun Show = Run({"show", "countries", "{FILE}", "3"});
    TBytes Large = Sample;
    // 3 << 20 is 3145728 bytes, three times the 1 MiB limit named in the warning. The added bytes
    // are not zero, so a read that strayed beyond the tables would not go unnoticed as empty data.
    Large.resize(3 << 20, 0x5A);
    ASSERT_TRUE(WriteBytesToFile(Save.string(), Large));
    const std::string TooLarge = "mired-cli: warning: history: " + Save.string() +
                                 " is larger than 1 MiB; no copy of it kept\n";
    // The pairs hold pointers to the earlier results, so List and Show must outlive the loop.
    for (const auto& [Args, Before] :
         {std::pair{std::vector<std::string>{"list", "warlords", "{FILE}"}, &List},
          std::pair{std::vector<std::string>{"show", "countries", "{FILE}", "3"}, &Show}}) {
        const TRun Result = Run(Args);
        EXPECT_EQ(Result.Status, 0) << Args[0];
        EXPECT_EQ(Result.Out, Before->Out) << Args[0];
        EXPECT_EQ(Result.Err, TooLarge) << Args[0];
    }
    // Status and file are what count here; stderr is only shown on failure. Comparing all 3 MiB
    // proves that the filler after the tables survives a write, though list and show did not need
    // it.
    const TRun Result = Run({"set", "countries", "{FILE}", "3", "Gold=7"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    PutValue(Large, CountryAt(3) + Gold, 2, 7);
    EXPECT_EQ(Bytes(Save), Large);
}

// ---- control characters: escaped on the terminal, carried whole in data ----

TEST_F(CliTest, ControlCharactersAreEscapedInListShowAndDiffOnly) {
    // ESC [ 2 J clears a terminal; a line break would forge a record's line.
    PutName(Sample, CountryAt(8), 8, {'A', 0x1B, '[', '2', 'J', 0x0A, 0x7F, 0x09});
    // The fixture's save was on disk before Sample was changed, so it is written again to keep the
    // two equal.
    ASSERT_TRUE(WriteBytesToFile(Save.string(), Sample));
    const std::string Escaped = "A\\x1B[2J\\x0A\\x7F\\x09";
    // The same name as real bytes. A hex escape in C++ swallows every hex digit that follows it;
    // here a bracket and a backslash end the escapes, so the literal yields just the bytes meant.
    const std::string Whole = "A\x1B[2J\n\x7F\t";

    EXPECT_EQ(Lines(Run({"list", "countries", "{FILE}"}).Out).at(8), "8\t" + Escaped);
    EXPECT_EQ(Lines(Run({"show", "countries", "{FILE}", "8"}).Out).at(0), "Name\t" + Escaped);

    TBytes Other = Sample;
    PutValue(Other, CountryAt(8) + Gold, 2, 1);
    ASSERT_TRUE(WriteBytesToFile((Dir / "other.tvk").string(), Other));
    // The name is part of every diff line and would reach the terminal from there, so it is
    // escaped like in list and show.
    EXPECT_EQ(Run({"diff", "{FILE}", "{DIR}/other.tvk"}).Out,
              "countries[8] " + Escaped +
                  " Gold: " + std::to_string(GetValue(Sample, CountryAt(8) + Gold, 2)) + " -> 1\n");

    const auto Json = nlohmann::json::parse(Run({"export", "{FILE}"}).Out);
    // The parser has already undone JSON's own escapes, so the comparison is with the real
    // characters and not with the \x form meant for people.
    EXPECT_EQ(Json["countries"][8]["name"], Whole);
    const std::string Csv =
        Run({"export", "{FILE}", "--format", "csv", "--table", "countries"}).Out;
    // Searched in the raw output and not through Lines, because the name holds a line break and
    // the record therefore spans two lines of the CSV text.
    EXPECT_NE(Csv.find("\n8,\"" + Whole + "\","), std::string::npos) << Csv;
}

// ---- export ----

TEST_F(CliTest, ExportJsonHoldsEveryFieldInScreenOrder) {
    const TRun Result = Run({"export", "{FILE}"});
    ASSERT_EQ(Result.Status, 0);
    // ordered_json keeps the keys as they stand in the text. The plain json type sorts them by
    // name, and the order checked below would be lost.
    const auto Doc = nlohmann::ordered_json::parse(Result.Out);
    std::vector<std::string> Keys;
    for (const auto& Item : Doc.items())
        Keys.push_back(Item.key());
    EXPECT_EQ(Keys, (std::vector<std::string>{"countries", "warlords"}));
    ASSERT_EQ(Doc["countries"].size(), 38u);
    ASSERT_EQ(Doc["warlords"].size(), 255u);

    // The vector is used again for the keys of one record, so the table names have to go first.
    Keys.clear();
    for (const auto& Item : Doc["countries"][0].items())
        Keys.push_back(Item.key());
    EXPECT_EQ(Keys, (std::vector<std::string>{"index", "name", "Gold", "Provisions", "RiceYield",
                                              "FloodControl", "Commerce", "Culture",
                                              "PeopleLoyalty", "Population", "Castle"}));
    EXPECT_EQ(Doc["countries"][0]["name"], "表川");
    EXPECT_EQ(Doc["countries"][0]["Gold"], 12000);
    EXPECT_EQ(Doc["countries"][1]["Provisions"], 65535);
    EXPECT_EQ(Doc["countries"][37]["index"], 37);
    EXPECT_EQ(Doc["warlords"][0]["Action"], 255);
    EXPECT_EQ(Doc["warlords"][254]["name"], "武将２５４");
    EXPECT_EQ(Doc["warlords"][254]["Soldiers"], 174);

    // The plain json type is enough here, since only the presence of keys and the number of
    // records are tested.
    const auto Only = nlohmann::json::parse(Run({"export", "{FILE}", "--table", "warlords"}).Out);
    EXPECT_FALSE(Only.contains("countries"));
    EXPECT_EQ(Only["warlords"].size(), 255u);
}

TEST_F(CliTest, ExportCsvHasAHeaderAndQuotesWhereNeeded) {
    const TRun Result = Run({"export", "{FILE}", "--format", "csv", "--table", "countries"});
    ASSERT_EQ(Result.Status, 0);
    const std::vector<std::string> Rows = Lines(Result.Out);
    // One header and 38 records, so record n stands in Rows[n + 1]. The assertion guards the fixed
    // indexes used below.
    ASSERT_EQ(Rows.size(), 39u);
    // Written to a file: led by a UTF-8 byte-order mark, for spreadsheets.
    EXPECT_EQ(Rows[0], "\xEF\xBB\xBFindex,name,Gold,Provisions,RiceYield,FloodControl,Commerce,"
                       "Culture,PeopleLoyalty,Population,Castle");
    // The name is the only quoted cell; the numbers stand bare. An empty name is still written as
    // a pair of quotes, as record 4 shows.
    EXPECT_EQ(Rows[2], "1,\"能登丘\",639,65535,103,255,91,36,43,1011,137");
    EXPECT_EQ(Rows[5], "4,\"\",0,0,0,0,0,0,0,0,0");
    // The control byte 1F goes out as it is. An escaped form would come back as different text
    // when another program reads the data.
    EXPECT_EQ(Rows[6], "5,\"東 西\x1F\",2195,3235,315,90,375,152,95,1855,285");

    const TRun Warlords =
        Run({"export", "{FILE}", "--format", "csv", "--table", "warlords", "--no-bom"});
    EXPECT_EQ(Lines(Warlords.Out).at(0),
              "index,name,Age,Politics,Combat,Charisma,Ambition,Loyalty,Soldiers,Training,"
              "Armament,Action");
    // The header plus 255 warlords. With --no-bom the first line starts directly with `index`.
    EXPECT_EQ(Lines(Warlords.Out).size(), 256u);
}

TEST_F(CliTest, ExportOfAMissingFileFails) {
    const TRun Result = Run({"export", "{DIR}/missing.tvk"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, Expand("mired-cli: ﾌｧｲﾙ {DIR}/missing.tvk は開けません\n"
                                 "mired-cli: reason: " +
                                 NotFound + "\n"));
}

// ---- import ----

struct TRoundTripCase {
    const char* Name;
    std::vector<std::string> Export;
    // True sends the exported text through standard input, with `-` as the name of the data file.
    bool ViaStdin;
};
void PrintTo(const TRoundTripCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class RoundTripTest : public CliTest, public testing::WithParamInterface<TRoundTripCase> {};

// Export followed by import has to leave the file alone, backup included: values that equal the
// stored ones are not changes. The sample holds values above the accepted range, such as Gold
// 12000 and Provisions 65535, so this also shows that import does not test a value that stays as
// it is.
TEST_P(RoundTripTest, ImportOfTheExportChangesNothing) {
    const TRun Exported = Run(GetParam().Export);
    ASSERT_EQ(Exported.Status, 0);
    WriteText(Dir / "data", Exported.Out);
    const TRun Result = GetParam().ViaStdin ? Run({"import", "{FILE}", "-"}, Exported.Out)
                                            : Run({"import", "{FILE}", "{DIR}/data"});
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, "");
    ExpectUntouched();
}

const TRoundTripCase RoundTripCases[] = {
    {"Json", {"export", "{FILE}"}, false},
    {"JsonOnStdin", {"export", "{FILE}"}, true},
    {"CsvCountries", {"export", "{FILE}", "--format", "csv", "--table", "countries"}, false},
    {"CsvWarlords", {"export", "{FILE}", "--format", "csv", "--table", "warlords"}, true},
};
INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, testing::ValuesIn(RoundTripCases), RowName);

struct TImportCase {
    const char* Name;
    const char* Data;
    std::vector<std::string> Options;
    // The expected stdout for ImportTest. ImportRefusedTest uses the same struct with another
    // meaning for this field.
    const char* Out;
    std::vector<TStore> Stores;
};
void PrintTo(const TImportCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class ImportTest : public CliTest, public testing::WithParamInterface<TImportCase> {};

// Unlike SetTest this has no branch for a row without stores, and it demands a backup each time. A
// row for data that changes nothing belongs in the round trip or needs such a branch. Comparing
// the backup with the sample also shows that several changes are written together: with one write
// per change, the backup would already hold the earlier ones.
TEST_P(ImportTest, StoresTheChangesInOneWrite) {
    WriteText(Dir / "data", GetParam().Data);
    std::vector<std::string> Args{"import", "{FILE}", "{DIR}/data"};
    Args.insert(Args.end(), GetParam().Options.begin(), GetParam().Options.end());
    const TRun Result = Run(Args);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, GetParam().Out);
    EXPECT_EQ(Result.Err, "");
    TBytes Expected = Sample;
    for (const TStore& Store : GetParam().Stores)
        PutValue(Expected, Store.Position, Store.Width, Store.Value);
    EXPECT_EQ(Bytes(Save), Expected);
    EXPECT_EQ(Bytes(BackUp()), Sample);
}

// Changes are printed in the order of the data and not of the save: warlords come first when the
// JSON names them first, and CSV row 4 comes before row 3. Fields already holding the value are
// left out, such as Gold 639 in the first row. The name column is read past and never stored.
// Column and key labels may be Japanese, as with set, and a CSV may carry a byte-order mark and
// CRLF line ends.
const TImportCase ImportCases[] = {
    {"JsonBothTables",
     R"({"warlords":[{"index":254,"Soldiers":"$1F","Action":0}],
        "countries":[{"index":4,"name":"not written","Castle":" 7 "},{"index":1,"Gold":639}]})",
     {},
     "warlords[254].Soldiers: 174 -> 31\nwarlords[254].Action: 6 -> 0\ncountries[4].Castle: 0 -> "
     "7\n",
     {{WarlordAt(254) + Soldiers, 1, 31},
      {WarlordAt(254) + Action, 1, 0},
      {CountryAt(4) + Castle, 2, 7}}},
    {"JsonTableOptionLimitsTheImport",
     R"({"countries":[{"index":4,"Gold":1}],"warlords":[{"index":1,"Age":2}]})",
     {"--table", "warlords"},
     "warlords[1].Age: 0 -> 2\n",
     {{WarlordAt(1) + Age, 1, 2}}},
    {"JsonRaw",
     R"({"countries":[{"index":4,"Gold":-1}]})",
     {"--raw"},
     "countries[4].Gold: 0 -> 65535\n",
     {{CountryAt(4) + Gold, 2, 0xFFFF}}},
    {"CsvTableFromTheHeader",
     "index,Castle,name\n4,7,x\n3,$10,\"a,b\"\n",
     {},
     "countries[4].Castle: 0 -> 7\ncountries[3].Castle: 211 -> 16\n",
     {{CountryAt(4) + Castle, 2, 7}, {CountryAt(3) + Castle, 2, 16}}},
    // No value (a field past the end of a short file, as export writes it):
    // nothing stored there.
    {"CsvEmptyCellAndJsonNullSetNothing",
     "index,Gold,Castle\n4,,7\n",
     {},
     "countries[4].Castle: 0 -> 7\n",
     {{CountryAt(4) + Castle, 2, 7}}},
    {"JsonNullSetsNothing",
     R"({"countries":[{"index":4,"Gold":null,"Castle":7}]})",
     {},
     "countries[4].Castle: 0 -> 7\n",
     {{CountryAt(4) + Castle, 2, 7}}},
    {"CsvLabelsAndTable",
     "\xEF\xBB\xBFindex,年齢,行動\r\n1,3,4\r\n",
     {"--table", "warlords"},
     "warlords[1].Age: 0 -> 3\nwarlords[1].Action: 0 -> 4\n",
     {{WarlordAt(1) + Age, 1, 3}, {WarlordAt(1) + Action, 1, 4}}},
};
INSTANTIATE_TEST_SUITE_P(Data, ImportTest, testing::ValuesIn(ImportCases), RowName);

class ImportRefusedTest : public CliTest, public testing::WithParamInterface<TImportCase> {};

// The data file is always well within reach, so each row tests its content and the options alone.
// ExpectUntouched covers the records that were valid too: one fault anywhere keeps all of them
// from being stored.
TEST_P(ImportRefusedTest, WritesNothing) {
    WriteText(Dir / "data", GetParam().Data);
    std::vector<std::string> Args{"import", "{FILE}", "{DIR}/data"};
    Args.insert(Args.end(), GetParam().Options.begin(), GetParam().Options.end());
    const TRun Result = Run(Args);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, Expand(GetParam().Out));
    ExpectUntouched();
}

// Here Out holds the expected stderr.
const TImportCase ImportRefusedCases[] = {
    {"JsonTopLevelNotAnObject",
     "[]",
     {},
     "mired-cli: JSON: the top level must be an object with \"countries\" and/or \"warlords\"\n",
     {}},
    {"JsonUnknownTable",
     R"({"kingdoms":[]})",
     {},
     "mired-cli: JSON: unknown key \"kingdoms\" (expected \"countries\" or \"warlords\")\n",
     {}},
    {"JsonTableNotAnArray",
     R"({"countries":{}})",
     {},
     "mired-cli: countries: must be an array of records\n",
     {}},
    {"JsonRecordNotAnObject",
     R"({"countries":[1]})",
     {},
     "mired-cli: countries item 0: must be an object\n",
     {}},
    {"JsonIndexMissing",
     R"({"countries":[{"Gold":1}]})",
     {},
     "mired-cli: countries item 0: \"index\" is missing\n",
     {}},
    {"JsonIndexAsText",
     R"({"countries":[{"index":"1"}]})",
     {},
     "mired-cli: countries item 0: \"index\" must be a whole number\n",
     {}},
    {"JsonIndexPastTheTable",
     R"({"warlords":[{"index":255,"Age":1}]})",
     {},
     "mired-cli: warlords item 0: warlords has no record 255 (index 0 to 254)\n",
     {}},
    {"JsonRecordTwice",
     R"({"countries":[{"index":1},{"index":1,"Gold":2}]})",
     {},
     "mired-cli: countries item 1: record 1 is given twice (also item 0)\n",
     {}},
    {"JsonUnknownField",
     R"({"countries":[{"index":1,"Age":1}]})",
     {},
     "mired-cli: countries[1]: unknown field 'Age'\n",
     {}},
    {"JsonFieldByNameAndLabel",
     R"({"countries":[{"index":1,"Gold":1,"金":2}]})",
     {},
     "mired-cli: countries[1].Gold: given twice\n",
     {}},
    {"JsonKeyTwice",
     R"({"countries":[{"index":1,"Gold":1,"Gold":2}]})",
     {},
     "mired-cli: JSON: key \"Gold\" is given twice in one object\n",
     {}},
    {"JsonWrongType",
     R"({"countries":[{"index":1,"Gold":true}]})",
     {},
     "mired-cli: countries[1].Gold: must be a number or a value text (a string), not boolean\n",
     {}},
    {"JsonNotAnInteger",
     R"({"countries":[{"index":1,"Gold":"abc","Provisions":1.5}]})",
     {},
     "mired-cli: countries[1].Gold: 'abc' は整数ではありません\n"
     "mired-cli: countries[1].Provisions: '1.5' は整数ではありません\n",
     {}},
    {"JsonOutOfRangeStopsTheGoodRecordsToo",
     R"({"countries":[{"index":4,"Gold":1},{"index":1,"Gold":10000}]})",
     {},
     "mired-cli: countries[1].Gold: 値が無効です。有効値は（0～9999）です。\n",
     {}},
    {"JsonSyntax",
     R"({"countries":[)",
     {},
     "mired-cli: JSON: [json.exception.parse_error.101] parse error at line 1, column 15: syntax "
     "error while parsing value - unexpected end of input; expected '[', '{', or a literal\n",
     {}},
    {"CsvTwoTables",
     "index,Gold,Age\n1,1,1\n",
     {},
     "mired-cli: CSV header: countries has no field 'Age' (one table at a time)\n",
     {}},
    {"CsvHeaderAgainstTheTableOption",
     "index,Gold\n1,1\n",
     {"--table", "warlords"},
     "mired-cli: CSV header: warlords has no field 'Gold'\n",
     {}},
    {"CsvUnknownField",
     "index,Wealth\n1,1\n",
     {},
     "mired-cli: CSV header: neither countries nor warlords has a field 'Wealth'\n",
     {}},
    {"CsvControlCharacterInTheMessageIsEscaped",
     "index,\x1B[2JGold\n1,1\n",
     {},
     "mired-cli: CSV header: neither countries nor warlords has a field '\\x1B[2JGold'\n",
     {}},
    {"CsvNoIndexColumn",
     "name,Gold\nx,1\n",
     {},
     "mired-cli: CSV header: no column \"index\"\n",
     {}},
    {"CsvNoFieldColumn", "index,name\n1,x\n", {}, "mired-cli: CSV header: no field column\n", {}},
    {"CsvEmpty", "", {}, "mired-cli: CSV: no header row\n", {}},
    {"CsvRowFaults",
     "index,Gold\n1\nx,1\n40,1\n2,1\n2,3\n3,\n",
     {},
     "mired-cli: CSV row 2: 1 cells where the header has 2\n"
     "mired-cli: CSV row 3: index: 'x' は整数ではありません\n"
     "mired-cli: CSV row 4: countries has no record 40 (index 0 to 37)\n"
     "mired-cli: CSV row 6: record 2 is given twice (also row 5)\n",
     {}},
    {"CsvBlankCellIsNoValueText",
     "index,Gold\n3,\" \"\n",
     {},
     "mired-cli: countries[3].Gold: '' は整数ではありません\n",
     {}},
    {"CsvOpenQuote",
     "index,Gold\n1,\"5\n",
     {},
     "mired-cli: CSV row 2: error parsing data while strict checking enabled\n",
     {}},
    {"CsvAboveTheRange",
     "index,FloodControl\n4,101\n",
     {},
     "mired-cli: countries[4].FloodControl: 値が無効です。有効値は（0～100）です。\n",
     {}},
};
// Several rows expect more than one message. In CsvRowFaults rows 2, 3, 4 and 6 of the data are
// each reported, with the header counted as row 1, so reading goes on after a bad row. The last
// row there, `3,`, brings no message, since an empty cell means no value, while a quoted blank is
// a text that is no number.
INSTANTIATE_TEST_SUITE_P(Faults, ImportRefusedTest, testing::ValuesIn(ImportRefusedCases), RowName);

// The save exists and only the data file is missing, so the message has to name the data file.
TEST_F(CliTest, ImportOfAMissingDataFileFails) {
    const TRun Result = Run({"import", "{FILE}", "{DIR}/missing.json"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, Expand("mired-cli: ﾌｧｲﾙ {DIR}/missing.json は開けません\n"
                                 "mired-cli: reason: " +
                                 NotFound + "\n"));
    ExpectUntouched();
}

// The data comes through standard input here, so no data file has to be made in the folder.
TEST_F(CliTest, ImportDryRunPrintsAndWritesNothing) {
    const TRun Result =
        Run({"import", "--dry-run", "{FILE}", "-"}, R"({"countries":[{"index":1,"Gold":5}]})");
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, "countries[1].Gold: 639 -> 5\n");
    ExpectUntouched();
}

// ---- diff ----

struct TDiffCase {
    const char* Name;
    // Works on a copy, so Sample stays equal to FILE_A. It may also resize the bytes, which the
    // rows for shorter files use.
    std::function<void(TBytes&)> Change; // turns the sample into FILE_B
    const char* Out;
    // As with the usual diff tools, 0 means equal and 1 different. Trouble is 2 and is tested
    // apart from this table.
    int Status;
};
void PrintTo(const TDiffCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class DiffTest : public CliTest, public testing::WithParamInterface<TDiffCase> {};

// Both files are real saves on disk, and the result depends on their order: the left value of each
// arrow comes from {FILE}, the right one from other.tvk.
TEST_P(DiffTest, PrintsFieldsThenOtherBytes) {
    TBytes Other = Sample;
    GetParam().Change(Other);
    ASSERT_TRUE(WriteBytesToFile((Dir / "other.tvk").string(), Other));
    const TRun Result = Run({"diff", "{FILE}", "{DIR}/other.tvk"});
    EXPECT_EQ(Result.Status, GetParam().Status);
    EXPECT_EQ(Result.Out, GetParam().Out);
    EXPECT_EQ(Result.Err, "");
}

// Bytes of a field that is reported by name are not counted again among the other bytes. Bytes
// missing from the shorter file count as different. In the last row Castle loses one of its two
// bytes and then reads as 0 rather than as its remaining half, and the 598 bytes are those after
// the field.
const TDiffCase DiffCases[] = {
    {"Same", [](TBytes&) {}, "", 0},
    {"OneField", [](TBytes& B) { PutValue(B, CountryAt(1) + Gold, 2, 1); },
     "countries[1] 能登丘 Gold: 639 -> 1\n", 1},
    {"FieldsOfBothTablesAndOtherBytes",
     [](TBytes& B) {
         // Changed first but expected last: the output goes by table, countries before warlords,
         // whatever the order of the changes.
         PutValue(B, WarlordAt(0) + Action, 1, 3);
         // Castle is 470, or 01D6 in hex. Replacing the high byte gives 12D6, which is 4822, so a
         // reader that took only the low byte would see no change.
         PutValue(B, CountryAt(37) + Castle + 1, 1, 0x12); // the high byte only
         // The file's first byte lies in no field, so it is counted only in the last line,
         // together with the name byte and the unused byte below: three in all. A changed name
         // gets no line of its own.
         B[0] ^= 0xFF;
         B[CountryAt(2)] = 'X';        // a name byte
         B[CountryAt(2) + 14] ^= 0xFF; // an unused byte of the record
     },
     "countries[37] 国３７ Castle: 470 -> 4822\nwarlords[0] 鳴海ソウ Action: 255 -> 3\n"
     "3 other bytes differ\n",
     1},
    {"OneOtherByte", [](TBytes& B) { B[13370] ^= 0xFF; }, "1 other byte differs\n", 1},
    {"ShorterFile", [](TBytes& B) { B.resize(B.size() - 4); }, "4 other bytes differ\n", 1},
    {"ShorterFileCutsAField", [](TBytes& B) { B.resize(CountryAt(37) + Castle + 1); },
     "countries[37] 国３７ Castle: 470 -> 0\n598 other bytes differ\n", 1},
};
INSTANTIATE_TEST_SUITE_P(Changes, DiffTest, testing::ValuesIn(DiffCases), RowName);

// Status 1 would say that the files differ, which nobody can know when one of them cannot be read.
TEST_F(CliTest, DiffOfAnUnreadableFileIsTrouble) {
    const TRun Result = Run({"diff", "{FILE}", "{DIR}/missing.tvk"});
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, Expand("mired-cli: ﾌｧｲﾙ {DIR}/missing.tvk は開けません\n"
                                 "mired-cli: reason: " +
                                 NotFound + "\n"));
}

// ---- output that cannot be written: a failure, never a success ----

struct TFullOutputCase {
    const char* Name;
    std::vector<std::string> Args;
    // Differs by command, since diff has already given 1 a meaning of its own.
    int Status;
};
void PrintTo(const TFullOutputCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class FullOutputTest : public CliTest, public testing::WithParamInterface<TFullOutputCase> {};

TEST_P(FullOutputTest, FailsWithAMessage) {
    // Linux offers /dev/full, a device on which every write fails as if the disk were full. Where
    // it does not exist the test is skipped and not passed.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    TBytes Other = Sample;
    // Flipping the lowest bit turns Gold from 12000 into 12001. The diff row needs some
    // difference, because two equal files print nothing and no write could fail.
    Other[CountryAt(0) + Gold] ^= 1;
    ASSERT_TRUE(WriteBytesToFile((Dir / "other.tvk").string(), Other));
    // The third argument sends the command's stdout to the device; the second, its standard input,
    // stays empty.
    const TRun Result = Run(GetParam().Args, {}, "/dev/full");
    EXPECT_EQ(Result.Status, GetParam().Status);
    EXPECT_EQ(Result.Err, "mired-cli: cannot write the output\n");
}

// The rows cover short output as well as long. A short text may sit in a buffer until the program
// ends, so its failure shows only if the final flush is checked too.
const TFullOutputCase FullOutputCases[] = {
    {"Help", {"--help"}, 1},
    {"List", {"list", "warlords", "{FILE}"}, 1},
    {"Show", {"show", "countries", "{FILE}", "0"}, 1},
    {"Export", {"export", "{FILE}"}, 1},
    {"DryRun", {"set", "countries", "{FILE}", "0", "Gold=1", "--dry-run"}, 1},
    // For diff, 1 says the files differ: trouble is 2.
    {"Diff", {"diff", "{FILE}", "{DIR}/other.tvk"}, 2},
};
INSTANTIATE_TEST_SUITE_P(Commands, FullOutputTest, testing::ValuesIn(FullOutputCases), RowName);

// ---- history ----

/// The versions part of `history FILE`: each version's header without its
/// time ("N SIZE bytes [same as the current file]"), and its difference lines.
std::vector<std::string> WithoutTimes(const std::string& Out) {
    std::vector<std::string> Result;
    for (const std::string& Line : Lines(Out)) {
        // A version's header starts with its number and a difference line with a tab. Empty lines
        // go through unchanged, and the test for them comes first because Line[0] needs a
        // character to look at.
        if (!Line.empty() && Line[0] != '\t') {
            const std::size_t First = Line.find('\t');
            // For a header the first tab ends the number and the second ends the time. With the
            // number 1 they stand at positions 1 and 21, and 21 - 1 - 1 is the 19 characters of
            // the time.
            const std::size_t Second = Line.find('\t', First + 1);
            // "YYYY-MM-DD HH:MM:SS" between the two tabs.
            EXPECT_EQ(Second - First - 1, 19u) << Line;
            // The second tab is kept, so `1`, the time and the size become `1`, a tab and the
            // size. The time depends on the clock and could not be compared.
            Result.push_back(Line.substr(0, First) + Line.substr(Second));
        } else {
            Result.push_back(Line);
        }
    }
    return Result;
}

TEST_F(CliTest, HistoryListsEveryVersionAndRestoresOneThroughTheWrite) {
    ASSERT_EQ(Run({"set", "countries", "{FILE}", "1", "Gold=5"}).Status, 0);
    ASSERT_EQ(Run({"set", "countries", "{FILE}", "1", "Gold=6"}).Status, 0);
    // Holds Gold 6. This content is in no version yet, as only files that were replaced or loaded
    // have been recorded; the restore below has to save it.
    const TBytes AfterSecond = Bytes(Save);

    // The sample came in with the first load (and once only, though the first
    // write found it again); then the file before the second write.
    const TRun List = Run({"history", "{FILE}"});
    EXPECT_EQ(List.Status, 0);
    EXPECT_EQ(List.Err, "");
    const std::string Size = std::to_string(Sample.size());
    // Version 1 is the newest. Each difference runs from the current file to the version, so the
    // left side is 6 in both, and the right side shows what a restore would bring back: 5 or 639.
    EXPECT_EQ(WithoutTimes(List.Out),
              (std::vector<std::string>{
                  "1\t" + Size + " bytes", "\tcountries[1] 能登丘 Gold: 6 -> 5",
                  "2\t" + Size + " bytes", "\tcountries[1] 能登丘 Gold: 6 -> 639"}));

    // The number 2 is the sample's place in the list just printed. Places shift as versions are
    // added: after the restore below the sample is version 3.
    const TRun DryRun = Run({"history", "{FILE}", "--restore", "2", "--dry-run"});
    EXPECT_EQ(DryRun.Status, 0);
    EXPECT_EQ(DryRun.Out, "countries[1] 能登丘 Gold: 6 -> 639\n");
    EXPECT_EQ(Bytes(Save), AfterSecond);

    const TRun Restore = Run({"history", "{FILE}", "--restore", "2"});
    EXPECT_EQ(Restore.Status, 0) << Restore.Err;
    // Only the first line is compared, the same one the dry run gave; a real restore may print
    // more after it.
    EXPECT_EQ(Lines(Restore.Out).front(), "countries[1] 能登丘 Gold: 6 -> 639");
    EXPECT_EQ(Bytes(Save), Sample);
    // A restore goes through the same write as set, so the replaced file is in the backup as well
    // as in the history.
    EXPECT_EQ(Bytes(BackUp()), AfterSecond);
    // The file it replaced is the newest version now; nothing was lost.
    EXPECT_EQ(
        WithoutTimes(Run({"history", "{FILE}"}).Out),
        (std::vector<std::string>{"1\t" + Size + " bytes", "\tcountries[1] 能登丘 Gold: 639 -> 6",
                                  "2\t" + Size + " bytes", "\tcountries[1] 能登丘 Gold: 639 -> 5",
                                  "3\t" + Size + " bytes\tsame as the current file"}));
}

TEST_F(CliTest, HistoryRestoresASaveThatWasDeleted) {
    ASSERT_EQ(Run({"list", "countries", "{FILE}"}).Status, 0); // the day's first load
    fs::remove(Save);
    // The history is looked up by the save's path, which still works when no file stands there any
    // more.
    const TRun List = Run({"history", "{FILE}"});
    EXPECT_EQ(List.Status, 0) << List.Err;
    // Compared with nothing: every field of the version, then the other bytes.
    EXPECT_EQ(Lines(List.Out).front().substr(0, 2), "1\t");
    // The text searched for is 19 characters long, so finding it at size - 19 means that the line
    // ends with it. The number in front is left open.
    EXPECT_EQ(Lines(List.Out).back().find(" other bytes differ"),
              Lines(List.Out).back().size() - 19);
    const TRun Restore = Run({"history", "{FILE}", "--restore", "1"});
    EXPECT_EQ(Restore.Status, 0) << Restore.Err;
    EXPECT_EQ(Bytes(Save), Sample);
}

// Nothing has loaded this save before, so its history is still empty when the restore asks for
// version 1.
TEST_F(CliTest, HistoryRestoreOfAVersionThatIsNotThereWritesNothing) {
    const TRun Result = Run({"history", "{FILE}", "--restore", "1"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, Expand("mired-cli: {FILE} has no version 1 (the history holds none)\n"));
    ExpectUntouched();
}

// The history of its own, under Dir/data, for a test that changes settings.
class OwnHistoryTest : public CliTest {
protected:
    // Sets the variable for the child process alone. The test program's own environment, and with
    // it the history shared by the other tests, stays as it was. Settings such as --keep are
    // stored with the history, so a test that changes them needs this instead of Run.
    TRun RunOwn(const std::vector<std::string>& Args) const {
        TRunHow How;
        How.Environment = {std::string(DataFolderVariable) + "=" + Data().string()};
        return RunWith(Args, How);
    }
    fs::path Data() const { return Dir / "data"; }
    // The path below the data folder has to match the one the program builds;
    // HistoryPrintsTheFolderInUse holds the two together.
    fs::path Folder() const { return Data() / "QEV" / "MIRED_E" / "history"; }
};

TEST_F(OwnHistoryTest, HistoryPrintsTheFolderInUse) {
    const TRun Result = RunOwn({"history"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Lines(Result.Out).at(0), "folder\t" + Folder().string());
}

// Numbers of the history are decimal as every number of mired-cli is, and
// bounded; a time-out is a finite number of seconds.
struct THistoryNumberCase {
    const char* Name;
    std::vector<std::string> Args;
    int Status;
    const char* Err;  ///< the first line of stderr
    // Compared as a prefix only, so the program may add something after it. Rows that are refused
    // expect 50, the default, which shows that the bad command changed no setting.
    const char* Keep; ///< the keep line of `history` afterwards
};

class HistoryNumberTest : public OwnHistoryTest,
                          public testing::WithParamInterface<THistoryNumberCase> {};

// The set comes first so that the history holds exactly one version. The restore rows rely on it:
// the refusal of version 10 names the range as 1 to 1.
TEST_P(HistoryNumberTest, IsReadInDecimal) {
    const THistoryNumberCase& Case = GetParam();
    ASSERT_EQ(RunOwn({"set", "countries", "{FILE}", "1", "Gold=5"}).Status, 0);
    const TRun Result = RunOwn(Case.Args);
    EXPECT_EQ(Result.Status, Case.Status) << Result.Err;
    // An empty stderr gives no lines, and front() may not be called then, so that case becomes an
    // empty string, which the successful rows expect.
    EXPECT_EQ(Lines(Result.Err).empty() ? std::string() : Lines(Result.Err).front(),
              Expand(Case.Err));
    // Without a FILE, history prints the folder on its first line and the keep setting on its
    // second, hence at(1).
    EXPECT_EQ(Lines(RunOwn({"history"}).Out).at(1).substr(0, std::string(Case.Keep).size()),
              Case.Keep);
}

const THistoryNumberCase HistoryNumberCases[] = {
    {"KeepLeadingZero", {"history", "--keep", "010"}, 0, "", "keep\tthe last 10 versions"},
    {"KeepZeroEight", {"history", "--keep", "08"}, 0, "", "keep\tthe last 8 versions"},
    {"KeepHex",
     {"history", "--keep", "0x10"},
     2,
     "mired-cli: --keep: '0x10' is not a number of versions (0 to 10000, decimal)",
     "keep\tthe last 50 versions"},
    {"KeepBeyondTheBound",
     {"history", "--keep", "10001"},
     2,
     "mired-cli: --keep: '10001' is not a number of versions (0 to 10000, decimal)",
     "keep\tthe last 50 versions"},
    {"KeepTheBound", {"history", "--keep", "10000"}, 0, "", "keep\tthe last 10000 versions"},
    {"RestoreLeadingZero",
     {"history", "{FILE}", "--restore", "010"},
     1,
     "mired-cli: {FILE} has no version 10 (1 to 1)",
     "keep\tthe last 50 versions"},
    {"LockTimeoutNan",
     {"history", "{FILE}", "--restore", "1", "--lock-timeout", "nan"},
     2,
     "mired-cli: --lock-timeout: 'nan' is not a number of seconds",
     "keep\tthe last 50 versions"},
    {"LockTimeoutInfinite",
     {"set", "--lock-timeout", "inf", "countries", "{FILE}", "1", "Gold=6"},
     2,
     "mired-cli: --lock-timeout: 'inf' is not a number of seconds",
     "keep\tthe last 50 versions"},
    {"LockTimeoutNegative",
     {"set", "--lock-timeout", "-1", "countries", "{FILE}", "1", "Gold=6"},
     2,
     "mired-cli: --lock-timeout: '-1' is not between 0 and 86400 seconds",
     "keep\tthe last 50 versions"},
    // Decimal only, as every other number: what a C conversion would also take
    // is refused.
    {"LockTimeoutHex",
     {"set", "--lock-timeout", "0x2", "countries", "{FILE}", "1", "Gold=6"},
     2,
     "mired-cli: --lock-timeout: '0x2' is not a number of seconds",
     "keep\tthe last 50 versions"},
    {"LockTimeoutHexFloat",
     {"history", "{FILE}", "--restore", "1", "--lock-timeout", "0x1p1"},
     2,
     "mired-cli: --lock-timeout: '0x1p1' is not a number of seconds",
     "keep\tthe last 50 versions"},
    {"LockTimeoutExponent",
     {"set", "--lock-timeout", "2e0", "countries", "{FILE}", "1", "Gold=6"},
     2,
     "mired-cli: --lock-timeout: '2e0' is not a number of seconds",
     "keep\tthe last 50 versions"},
    {"LockTimeoutLeadingBlank",
     {"set", "--lock-timeout", " 2", "countries", "{FILE}", "1", "Gold=6"},
     2,
     "mired-cli: --lock-timeout: ' 2' is not a number of seconds",
     "keep\tthe last 50 versions"},
    {"LockTimeoutBareFraction",
     {"set", "--lock-timeout", ".5", "countries", "{FILE}", "1", "Gold=6"},
     2,
     "mired-cli: --lock-timeout: '.5' is not a number of seconds",
     "keep\tthe last 50 versions"},
    {"LockTimeoutBeyondADay",
     {"set", "--lock-timeout", "86400.5", "countries", "{FILE}", "1", "Gold=6"},
     2,
     "mired-cli: --lock-timeout: '86400.5' is not between 0 and 86400 seconds",
     "keep\tthe last 50 versions"},
    {"LockTimeoutFraction",
     {"set", "--lock-timeout", "0.25", "countries", "{FILE}", "1", "Gold=6"},
     0,
     "",
     "keep\tthe last 50 versions"},
    // An empty FILE is no FILE left out: nothing is listed, nothing stored.
    {"HistoryOfAnEmptyName",
     {"history", ""},
     2,
     "mired-cli: history: FILE is empty; nothing done",
     "keep\tthe last 50 versions"},
    {"KeepWithAnEmptyName",
     {"history", "", "--keep", "5"},
     2,
     "mired-cli: history: FILE is empty; nothing done",
     "keep\tthe last 50 versions"},
};
// 010 must mean ten. Read as a C literal it would be octal 8, and 08 would be no number at all.
// Both bounds are pinned from each side: 10000 is taken and 10001 refused, and 86400.5 seconds is
// already too long.
INSTANTIATE_TEST_SUITE_P(Numbers, HistoryNumberTest, testing::ValuesIn(HistoryNumberCases),
                         RowName);

// The set leaves a backup with Gold 639. A restore that made its own backup would replace it with
// the file holding 5, so the value found there tells which of the two wrote it.
TEST_F(OwnHistoryTest, HistoryRestoreTakesNoBackup) {
    ASSERT_EQ(RunOwn({"set", "countries", "{FILE}", "1", "Gold=5"}).Status, 0);
    const TRun Result = RunOwn({"history", "{FILE}", "--restore", "1", "--no-backup"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Bytes(Save), Sample);
    EXPECT_EQ(GetValue(Bytes(BackUp()), CountryAt(1) + Gold, 2), 639u)
        << "the set's backup, not a new one";
}

// What befell the one kept version, and what the check says of it after
// its path (the name's size follows where the verdict ends in "says ").
enum class TVersionDamage { CutShort, OneByteChanged, ReplacedByALink };

struct TDamagedVersionCase {
    const char* Name;
    TVersionDamage Damage;
    const char* Verdict;
};

class DamagedVersionTest : public OwnHistoryTest,
                           public testing::WithParamInterface<TDamagedVersionCase> {
protected:
    // Returns void because the ASSERT macros need that. They leave only this function and not the
    // test that calls it, so the caller has to ask HasFatalFailure afterwards.
    void Damage(const fs::path& Version, const fs::path& Elsewhere) {
        // The local variable hides the fixture's method of the same name, so the method has to be
        // called with its class in front.
        TBytes Bytes = CliTest::Bytes(Version);
        switch (GetParam().Damage) {
        case TVersionDamage::CutShort:
            ASSERT_TRUE(WriteBytesToFile(Version.string(), {'c', 'u', 't'}));
            break;
        case TVersionDamage::OneByteChanged:
            // The length stays the same, so only the hash in the name can reveal this damage; the
            // check of the size alone would pass it.
            Bytes[CountryAt(1) + Gold] ^= 1;
            ASSERT_TRUE(WriteBytesToFile(Version.string(), Bytes));
            break;
        case TVersionDamage::ReplacedByALink:
            // The link's target gets the version's true content. The refusal can then only come
            // from the link itself and not from what it leads to.
            ASSERT_TRUE(WriteBytesToFile(Elsewhere.string(), Bytes));
            fs::remove(Version);
            fs::create_symlink(Elsewhere, Version);
            break;
        }
    }
};

const TDamagedVersionCase DamagedVersionCases[] = {
    {"CutShort", TVersionDamage::CutShort, " is damaged: it holds 3 bytes, its name says "},
    {"OneByteChanged", TVersionDamage::OneByteChanged,
     " is damaged: its content does not match the hash in its name"},
#ifndef _WIN32 // a link needs a privilege there
    {"ReplacedByALink", TVersionDamage::ReplacedByALink,
     " is a symbolic link, which is not followed"},
#endif
};

// The listing gives the verdict before any restore is asked for, as the
// windows' list does (the save document's checked listing), and the restore
// refuses the version with the same words, writing nothing.
TEST_P(DamagedVersionTest, IsListedAsSuchAndNotRestored) {
    // Run through the history of its own, this leaves one version, the sample, as the only .tvk
    // file below the folder.
    ASSERT_EQ(RunOwn({"set", "countries", "{FILE}", "1", "Gold=5"}).Status, 0);
    fs::path Version;
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder()))
        if (Entry.path().extension() == ".tvk")
            Version = Entry.path();
    ASSERT_FALSE(Version.empty());
    const fs::path Elsewhere = Dir / "elsewhere.tvk";
    Damage(Version, Elsewhere);
    // Without the intended damage the rest would test a sound version and report misleading
    // failures.
    if (HasFatalFailure())
        return;
    std::string Verdict = Version.string() + GetParam().Verdict;
    // Only the verdict on the size ends in a blank. It is completed with the sample's size, which
    // is what the version's name still claims.
    if (Verdict.back() == ' ')
        Verdict += std::to_string(Sample.size());

    const std::vector<std::string> Listed = Lines(RunOwn({"history", "{FILE}"}).Out);
    // One line and no more: a version that cannot be restored gets no difference lines below its
    // header.
    ASSERT_EQ(Listed.size(), 1u);
    EXPECT_EQ(Listed[0].substr(0, 2), "1\t");
    const std::string Tail =
        "\t" + std::to_string(Sample.size()) + " bytes\tcannot be restored: " + Verdict;
    // The time in the middle of the line is unknown, so the start and the end are compared
    // separately. The min keeps the subtraction from wrapping round when the line is shorter than
    // the expected ending; the whole line is compared then.
    EXPECT_EQ(Listed[0].substr(Listed[0].size() - std::min(Listed[0].size(), Tail.size())), Tail);

    const TBytes Before = Bytes(Save);
    // The set above left a backup. It is removed so that one made by the refused restore would be
    // noticed.
    fs::remove(BackUp());
    const TRun Result = RunOwn({"history", "{FILE}", "--restore", "1"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err,
              "mired-cli: version 1 not restored: " + Verdict + "\nmired-cli: nothing written\n");
    EXPECT_EQ(Bytes(Save), Before);
    EXPECT_FALSE(fs::exists(BackUp()));
    // The file exists only in the row with the link. It must still hold the sample, which shows
    // that the restore did not write to the link's target.
    if (fs::exists(Elsewhere)) {
        EXPECT_EQ(Bytes(Elsewhere), Sample) << "nothing went through the link";
    }
}

INSTANTIATE_TEST_SUITE_P(History, DamagedVersionTest, testing::ValuesIn(DamagedVersionCases),
                         RowName);

// With 0 the load and the write leave no version behind, so the listing is empty and says so on
// stderr.
TEST_F(CliTest, HistoryKeepZeroTurnsItOff) {
    const TRun Keep = Run({"history", "--keep", "0"});
    EXPECT_EQ(Keep.Status, 0);
    EXPECT_EQ(Lines(Keep.Out).back(), "keep\t0 (off)");
    ASSERT_EQ(Run({"set", "countries", "{FILE}", "1", "Gold=5"}).Status, 0);
    const TRun List = Run({"history", "{FILE}"});
    EXPECT_EQ(List.Out, "");
    EXPECT_EQ(List.Err, Expand("mired-cli: no versions of {FILE} in the history\n"));
    // Run uses the data folder shared with other tests, and the setting is stored there. It is put
    // back to the default of 50, or later tests would find the history switched off.
    ASSERT_EQ(Run({"history", "--keep", "50"}).Status, 0);
}

TEST_F(CliTest, AnUnusableHistoryWarnsAndTheWriteGoesOn) {
    // A file where the history's folder would be made.
    const char* Saved = std::getenv(DataFolderVariable);
    // Copied into a string at once, because the pointer from getenv may become invalid when the
    // variable is set.
    const std::string Before = Saved ? Saved : "";
    WriteText(Dir / "data", "not a folder");
    // The variable is changed in this process and reaches the command by inheritance. It is put
    // back right after the run, before any result is examined.
    SetEnvironment(DataFolderVariable, (Dir / "data").string().c_str());
    const TRun Result = Run({"set", "countries", "{FILE}", "1", "Gold=5"});
    SetEnvironment(DataFolderVariable, Before.c_str());
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, "Gold: 639 -> 5\n");
    // Only the beginning is compared, since the system's own reason follows the colon and differs
    // between platforms.
    EXPECT_EQ(Result.Err.rfind("mired-cli: warning: history: cannot create " +
                                   (Dir / "data").string() + ": ",
                               0),
              0u)
        << Result.Err;
    EXPECT_EQ(GetValue(Bytes(Save), CountryAt(1) + Gold, 2), 5u);
    EXPECT_EQ(Bytes(BackUp()), Sample);
}

// ---- two writers at once ----

class TwoWritersTest : public CliTest {
protected:
    /// The versions of the save in the history, found under the folder the
    /// test main gave the history.
    std::vector<TBytes> KeptVersions() const {
        // Holds the contents and not the names, so that the test can compare versions with each
        // other and with the sample.
        std::vector<TBytes> Kept;
        const char* Base = std::getenv(DataFolderVariable);
        // A path may not be built from a null pointer, so an unset variable becomes an empty text.
        const fs::path History = fs::path(Base ? Base : "") / "QEV" / "MIRED_E" / "history";
        // The history's folder for a save begins with the name of the folder the save lies in, and
        // that is this test's own temporary folder. Versions kept for other tests in the shared
        // history are passed over in this way.
        const std::string Stem = Dir.filename().string() + "_savedat-";
        std::error_code Error;
        // With the error code a missing history gives an empty loop instead of an exception, and
        // the caller then fails on the number of versions.
        for (const fs::directory_entry& Folder : fs::directory_iterator(History, Error)) {
            if (Folder.path().filename().string().rfind(Stem, 0) != 0)
                continue;
            for (const fs::directory_entry& Entry : fs::directory_iterator(Folder.path())) {
                if (Entry.path().extension() == ".tvk") {
                    Kept.push_back(Bytes(Entry.path()));
                } else {
                    // Besides versions the folder may hold just these three names. Anything else,
                    // such as a half-written temporary file, is reported.
                    EXPECT_TRUE(Entry.path().filename() == ".lock" ||
                                Entry.path().filename() == "newest" ||
                                Entry.path().filename() == "versions")
                        << "left behind: " << Entry.path();
                }
            }
        }
        return Kept;
    }
};

// Each round starts two writers of different fields together: the writers'
// lock makes the second wait for the first and read its result, so that both
// changes land, and each keeps the file it replaced in the history, whole
// and once.
TEST_F(TwoWritersTest, BothLandAndTheHistoryKeepsEveryVersionOnce) {
    constexpr unsigned Rounds = 5;
    for (unsigned Round = 0; Round < Rounds; ++Round) {
        // New values in each round, so that every write makes a different file: ages 20 to 24 and
        // gold 100 to 104. A repeated value would change nothing and leave fewer versions than
        // counted below.
        const std::string NewAge = std::to_string(20 + Round);
        const std::string NewGold = std::to_string(100 + Round);
        {
            const auto A = Start({"set", "warlords", "{FILE}", "0", "Age=" + NewAge});
            // Both are started before either is waited for. Waiting for the first at once would
            // run them one after the other and test nothing about the lock. Which of the two gets
            // it first is left open, and the checks hold for both orders.
            const auto B = Start({"set", "countries", "{FILE}", "0", "Gold=" + NewGold});
            ASSERT_EQ(A->Wait(), 0) << "round " << Round;
            ASSERT_EQ(B->Wait(), 0) << "round " << Round;
        }
        // Read only after both have ended. If the second writer had used the file as it was before
        // the first one's write, its own write would have put the old value back into the other
        // field.
        const TBytes After = Bytes(Save);
        ASSERT_EQ(After.size(), Sample.size());
        EXPECT_EQ(GetValue(After, WarlordAt(0) + Age, 1), 20u + Round)
            << "round " << Round << " lost the warlord's change";
        EXPECT_EQ(GetValue(After, CountryAt(0) + Gold, 2), 100u + Round)
            << "round " << Round << " lost the country's change";
    }
    // Every write replaced a different file: one version before each, the
    // sample (also the first load's) among them.
    const std::vector<TBytes> Kept = KeptVersions();
    // Five rounds of two writes replace ten files, and the tenth result is not among them because
    // nothing has replaced it yet.
    EXPECT_EQ(Kept.size(), 2u * Rounds);
    // A set drops equal contents, so it is smaller than the vector if some file was kept twice.
    EXPECT_EQ(std::set<TBytes>(Kept.begin(), Kept.end()).size(), Kept.size())
        << "a content kept twice";
    EXPECT_NE(std::find(Kept.begin(), Kept.end(), Sample), Kept.end());
    for (const TBytes& Version : Kept)
        EXPECT_EQ(Version.size(), Sample.size()) << "a version that is no whole save";
}

} // namespace
