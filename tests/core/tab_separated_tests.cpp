/*
 * Checks the conversion between tab-separated clipboard text and rows of cells, in both
 * directions. Parsing is tried on the line ends and quoting that spreadsheets produce and on
 * malformed quotes, which still give cells instead of an error. One test feeds formatted text back
 * to the parser, and the last sets limits on rows and cells.
 */
#include "core/tab_separated.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "row_name.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Rows is the full expected result; rows may differ in length, as the parser doesn't pad them.
struct TParseCase {
    const char* Name;
    std::string Text;
    TRows Rows;
};

void PrintTo(const TParseCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ParseOf : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseOf, GivesTheSpreadsheetsCells) {
    EXPECT_EQ(ParseTabSeparated(GetParam().Text), GetParam().Rows);
}

// A line end closes a row, so a final one adds no empty row, while an empty line in between gives
// a row with one empty cell. A tab always opens another cell, even at the end of the text. A quote
// has meaning only as the first character of a cell, and without a closing partner it is kept as
// plain text, so the tab after "12 still separates.
INSTANTIATE_TEST_SUITE_P(
    TabSeparated, ParseOf,
    ::testing::Values(TParseCase{"Empty", "", {}}, TParseCase{"OneCell", "12", {{"12"}}},
                      TParseCase{"OneCellWithLineEnd", "12\n", {{"12"}}},
                      TParseCase{"LibreOfficeBlock", "1\t2\n3\t4\n", {{"1", "2"}, {"3", "4"}}},
                      TParseCase{"ExcelBlock", "1\t2\r\n3\t4\r\n", {{"1", "2"}, {"3", "4"}}},
                      TParseCase{"LoneCarriageReturns", "1\r2\r", {{"1"}, {"2"}}},
                      TParseCase{"EmptyCells", "\t\n\t2\n", {{"", ""}, {"", "2"}}},
                      TParseCase{"TrailingTab", "1\t", {{"1", ""}}},
                      TParseCase{"EmptyLineBetween", "1\n\n2\n", {{"1"}, {""}, {"2"}}},
                      TParseCase{"QuotedTabAndLineEnd", "\"a\tb\r\nc\"\t2\n", {{"a\tb\r\nc", "2"}}},
                      TParseCase{"DoubledQuotes", "\"say \"\"hi\"\"\"\t1\n", {{"say \"hi\"", "1"}}},
                      TParseCase{"QuoteInsideUnquotedCell", "5\"\t6\n", {{"5\"", "6"}}},
                      TParseCase{"TextAfterClosingQuote", "\"a\"b\t1\n", {{"ab", "1"}}},
                      TParseCase{"UnclosedQuote", "\"12\t3\n4\n", {{"\"12", "3"}, {"4"}}},
                      TParseCase{"RaggedRows", "1\t2\t3\n4\n", {{"1", "2", "3"}, {"4"}}}),
    RowName);

TEST(TabSeparated, FormatsWhatItParsesBack) {
    const TRows Rows{{"1", "a\tb", "\"q", ""}, {"x\ny", "say \"hi\"", "2", "東"}};
    const std::string Text = FormatTabSeparated(Rows);
    // Cells are quoted when they hold a tab or line end or start with a quote, and quotes inside
    // are then doubled: "q becomes """q". In say "hi" the quotes come later, so the cell stays
    // bare.
    EXPECT_EQ(Text, "1\t\"a\tb\"\t\"\"\"q\"\t\n\"x\ny\"\tsay \"hi\"\t2\t東\n");
    EXPECT_EQ(ParseTabSeparated(Text), Rows);
}

TEST(TabSeparated, KeepsOnlyWhatFitsTheLimitsAndNamesTheFirstCellLeftOut) {
    TTabCut Cut;
    // The 5 in row 1, cell 2 (counted from 0) is the first cell that doesn't fit. The 6 is left
    // out as well, but Cut names the earlier one.
    EXPECT_EQ(ParseTabSeparated("1\t2\n3\t4\t5\n6\n", 2, 2, Cut), (TRows{{"1", "2"}, {"3", "4"}}));
    EXPECT_TRUE(Cut.Any);
    EXPECT_EQ(Cut.Row, 1u);
    EXPECT_EQ(Cut.Cell, 2u);

    // The same Cut is passed again on purpose: a parse that fits must clear the flag from the call
    // before.
    EXPECT_EQ(ParseTabSeparated("1\t2\n", 2, 2, Cut), (TRows{{"1", "2"}}));
    EXPECT_FALSE(Cut.Any);

    // A text far larger than any table keeps no more than the limits.
    const std::string Huge(1 << 22, '\t');
    // The tabs make one row of over four million empty cells; three are kept, so the first one
    // left out is cell 3 of row 0.
    EXPECT_EQ(ParseTabSeparated(Huge, 3, 3, Cut), (TRows{{"", "", ""}}));
    EXPECT_EQ(Cut.Row, 0u);
    EXPECT_EQ(Cut.Cell, 3u);
}

} // namespace
