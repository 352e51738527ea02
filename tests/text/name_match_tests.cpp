/*
 * Checks NameContains with a table of list names and typed texts, and FoldName with three direct
 * comparisons. The rows cover character width, kana, letter case, voiced marks and bytes that are
 * not UTF-8, and each runs as a test named after its row.
 */
#include "text/name_match.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "row_name.h"

namespace {

struct TMatchCase {
    const char* Name;
    std::string ListName;
    std::string Typed;
    bool Found;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the row's name.
void PrintTo(const TMatchCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class NameMatchOf : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(NameMatchOf, FindsWhatAPlayerReadsAsTheSame) {
    EXPECT_EQ(NameContains(GetParam().ListName, GetParam().Typed), GetParam().Found);
}

INSTANTIATE_TEST_SUITE_P(
    NameMatch, NameMatchOf,
    ::testing::Values(TMatchCase{"EmptyTypedText", "東西", "", true},
                      TMatchCase{"Kanji", "霞ノ野月丸之助", "月丸", true},
                      TMatchCase{"HalfWidthNameFullWidthTyped", "ｶｹﾞﾛｳ", "カゲ", true},
                      TMatchCase{"FullWidthNameHalfWidthTyped", "カゲロウ", "ｹﾞﾛ", true},
                      TMatchCase{"HiraganaTyped", "ｶｹﾞﾛｳ", "かげろう", true},
                      TMatchCase{"KatakanaTypedForHiragana", "みれだる", "ミレ", true},
                      TMatchCase{"FullWidthDigitsTyped", "武将010", "０１０", true},
                      TMatchCase{"FullWidthNameAsciiTyped", "国ＮＯ", "no", true},
                      TMatchCase{"VoicedIsNotUnvoiced", "ｶｹﾞﾛｳ", "ケロ", false},
                      TMatchCase{"Missing", "鳴海ソウ", "表", false},
                      TMatchCase{"NoUtf8KeepsItsBytes", "\xFF\xFE", "\xFE", true}),
    RowName);

TEST(NameMatch, FoldsToOneForm) {
    EXPECT_EQ(FoldName("ﾐﾚﾀﾞﾙ"), "ミレダル");
    EXPECT_EQ(FoldName("みれだる"), "ミレダル");
    // The wide letters and digit become narrow, the ideographic space a plain one, and the capital
    // A lower case.
    EXPECT_EQ(FoldName("Ａｂ　１"), "ab 1");
}

} // namespace
