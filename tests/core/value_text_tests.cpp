/*
 * Pins down how typed text becomes a signed 32-bit number and how numbers become text again.
 * Tables of rows feed parameterized tests: one table lists texts TextToValue converts, another
 * texts it refuses with an EConvertError whose whole message is compared, and a third what
 * NarrowText makes of full-width input. Plain tests cover ValueToText, TrimText and the round trip
 * between the two conversions. The tests share no state, so their order does not matter.
 */
#include "core/value_text.h"

#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/exception.h"
#include "row_name.h"

namespace {

struct TAccepted {
    const char* Name;
    std::string Text;
    // Signed even for hex rows: a prefixed text gives a 32-bit pattern, so "$FFFFFFFF" is expected
    // as -1.
    std::int32_t Value;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TAccepted& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class TextToValueAccepts : public ::testing::TestWithParam<TAccepted> {};

TEST_P(TextToValueAccepts, Converts) {
    EXPECT_EQ(TextToValue(GetParam().Text), GetParam().Value);
}

// Range goes by value, not by digit count: zeros in front may push a text past ten decimal or
// eight hex digits. The lowest value is written -2147483647 - 1 because 2147483648 does not fit an
// int. The literal with "\x01" is split before the 7, as a hex escape would otherwise take that
// digit in.
INSTANTIATE_TEST_SUITE_P(
    ValueText, TextToValueAccepts,
    ::testing::Values(TAccepted{"Zero", "0", 0}, TAccepted{"Plain", "12", 12},
                      TAccepted{"SpacesAround", " 12 ", 12},
                      TAccepted{"ControlBytesAround",
                                "\t\r\n\x01"
                                "7\x1F ",
                                7},
                      TAccepted{"Plus", "+5", 5}, TAccepted{"Minus", "-1", -1},
                      TAccepted{"MinusZero", "-0", 0}, TAccepted{"LeadingZeros", "007", 7},
                      TAccepted{"Int32Max", "2147483647", 2147483647},
                      TAccepted{"Int32Min", "-2147483648", -2147483647 - 1},
                      TAccepted{"LeadingZerosBeyondTenDigits", "-00000000002147483648",
                                -2147483647 - 1},
                      TAccepted{"Dollar", "$1F", 31}, TAccepted{"DollarTen", "$10", 16},
                      TAccepted{"SmallX", "x10", 16}, TAccepted{"CapitalX", "X10", 16},
                      TAccepted{"ZeroSmallX", "0x10", 16}, TAccepted{"ZeroCapitalX", "0XfF", 255},
                      TAccepted{"LowerAndUpperDigits", "$aBcDeF", 0xABCDEF},
                      TAccepted{"HexAllOnesIsMinusOne", "$FFFFFFFF", -1},
                      TAccepted{"HexSignBit", "0x80000000", -2147483647 - 1},
                      TAccepted{"HexInt32Max", "0x7FFFFFFF", 2147483647},
                      TAccepted{"HexLeadingZerosBeyondEightDigits", "$0000000001", 1},
                      TAccepted{"HexZero", "x0", 0}),
    RowName);

// Repeats a whole string, since the count constructor of std::string repeats a single char and "あ"
// takes three bytes in UTF-8.
std::string Repeated(const std::string& Text, std::size_t Times) {
    std::string Out;
    for (std::size_t i = 0; i < Times; ++i)
        Out += Text;
    return Out;
}

struct TRefused {
    const char* Name;
    // A std::string rather than a const char*, so that a row can carry a NUL byte and the bytes
    // after it.
    std::string Text;
    // Also escaped and shortened where needed: a tab inside appears as \x09, and a long text ends
    // in "…".
    std::string Shown; ///< the trimmed text the message quotes
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TRefused& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class TextToValueRefuses : public ::testing::TestWithParam<TRefused> {};

TEST_P(TextToValueRefuses, WithTheTrimmedTextInTheMessage) {
    // Caught by hand because the message has to be read; an exception of another type passes this
    // handler and fails the test.
    try {
        TextToValue(GetParam().Text);
        // Reached only when the call above returned without throwing.
        FAIL() << "converted";
    } catch (const EConvertError& Error) {
        EXPECT_EQ(Error.Message(), "'" + GetParam().Shown + "' は整数ではありません");
    }
}

// A sign and a hex prefix exclude each other, and decimal stops at 2147483647 although hex may
// fill 32 bits. The NUL rows pass the length 2, without which the string would end at the NUL;
// "\0" and "5" are separate literals because "\05" is a single octal escape. QuoteLength counts
// characters, not bytes: "x" and QuoteLength - 1 three-byte characters remain before the "…".
INSTANTIATE_TEST_SUITE_P(
    ValueText, TextToValueRefuses,
    ::testing::Values(
        TRefused{"Empty", "", ""}, TRefused{"BlanksOnly", " \t ", ""},
        TRefused{"InnerSpace", " 1 2 ", "1 2"}, TRefused{"DecimalPoint", "1.5", "1.5"},
        TRefused{"Exponent", "1e3", "1e3"}, TRefused{"FullWidthDigits", "１２", "１２"},
        TRefused{"FullWidthSpaceIsNotTrimmed",
                 "\u3000"
                 "12",
                 "\u3000"
                 "12"},
        TRefused{"TrailingLetter", "12a", "12a"}, TRefused{"Word", "abc", "abc"},
        TRefused{"Int32MaxPlusOne", "2147483648", "2147483648"},
        TRefused{"Int32MinMinusOne", "-2147483649", "-2147483649"},
        TRefused{"BeyondThirtyTwoBits", "99999999999", "99999999999"},
        TRefused{"SignOnly", "-", "-"}, TRefused{"PlusOnly", "+", "+"},
        TRefused{"DoubleSign", "--1", "--1"}, TRefused{"PlusBeforeDollar", "+$1F", "+$1F"},
        TRefused{"MinusBeforeZeroX", "-0x1", "-0x1"}, TRefused{"MinusAfterPrefix", "0x-1", "0x-1"},
        TRefused{"DollarOnly", "$", "$"}, TRefused{"XOnly", "x", "x"},
        TRefused{"ZeroXOnly", "0x", "0x"}, TRefused{"TwoPrefixes", "$0x1", "$0x1"},
        TRefused{"SpaceAfterPrefix", "$ 1F", "$ 1F"}, TRefused{"HexLetterBeyondF", "$1G", "$1G"},
        TRefused{"HexDigitsWithoutPrefix", "1F", "1F"},
        TRefused{"HexBeyondThirtyTwoBits", "$100000000", "$100000000"},
        // A NUL byte is no blank to trim: "5" and a NUL is no value, and the
        // message shows the NUL.
        TRefused{"NulAfterADigit", std::string("5\0", 2), "5\\x00"},
        TRefused{"NulBeforeADigit",
                 std::string("\0"
                             "5",
                             2),
                 "\\x005"},
        TRefused{"InnerControl", "1\t2", "1\\x092"},
        // A pasted megabyte is quoted by its first characters only.
        TRefused{"TenMegabytes", std::string(10u << 20, '7') + "x",
                 std::string(QuoteLength, '7') + "…"},
        TRefused{"CutAtACharacter", "x" + Repeated("あ", 60),
                 "x" + Repeated("あ", QuoteLength - 1) + "…"}),
    RowName);

TEST(ValueText, ConversionErrorIsTheSystemsException) {
    // Passes for a derived type too, so a handler for Exception also receives conversion errors.
    EXPECT_THROW(TextToValue("abc"), Exception);
}

TEST(ValueText, ShowsPlainUnsignedDecimal) {
    EXPECT_EQ(ValueToText(0), "0");
    EXPECT_EQ(ValueToText(7), "7");
    EXPECT_EQ(ValueToText(9999), "9999");
    EXPECT_EQ(ValueToText(65535), "65535");
    // The highest unsigned 32-bit value must not turn into -1.
    EXPECT_EQ(ValueToText(4294967295u), "4294967295");
}

TEST(ValueText, TrimsBytesUpToSpaceOnly) {
    // Only the ends are trimmed; the space between a and b stays.
    EXPECT_EQ(TrimText(" \t\x01 a b \r\n"), "a b");
    EXPECT_EQ(TrimText("   "), "");
    // The bytes of a multi-byte character are above 0x20: a full-width space stays.
    EXPECT_EQ(TrimText("\u3000x\u3000"), "\u3000x\u3000");
}

// Holds for values up to 2147483647 only: a larger one is shown as unsigned decimal, which
// TextToValue refuses.
TEST(ValueText, ShownTextComesBackAsTheSameValue) {
    for (const std::uint32_t Value : {0u, 1u, 255u, 9999u, 65535u})
        EXPECT_EQ(TextToValue(ValueToText(Value)), static_cast<std::int32_t>(Value));
}

struct TNarrowed {
    const char* Name;
    std::string Typed;
    std::string Read;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// TNarrowed.
void PrintTo(const TNarrowed& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class NarrowTextReads : public ::testing::TestWithParam<TNarrowed> {};

// TextToValue itself refuses full-width digits, so they convert only after this narrowing.
TEST_P(NarrowTextReads, FullWidthFormsAsAscii) {
    EXPECT_EQ(NarrowText(GetParam().Typed), GetParam().Read);
}

// U+FF01 to U+FF5E lie 0xFEE0 above their ASCII forms: U+FF10 less 0xFEE0 is 0x30, "0". The minus
// sign U+2212 and the ideographic space U+3000 lie outside that block and need a mapping of their
// own. The last row ends in two bytes of a three-byte character, which must come back untouched.
INSTANTIATE_TEST_SUITE_P(
    Texts, NarrowTextReads,
    ::testing::Values(TNarrowed{"Digits", "\uFF10\uFF11\uFF19", "019"},
                      TNarrowed{"SignsAndHex", "\uFF0B\uFF0D\uFF04\uFF21\uFF46\uFF58", "+-$Afx"},
                      TNarrowed{"MinusSignAndIdeographicSpace", "\u2212\u30007", "- 7"},
                      TNarrowed{"BlockEnds", "\uFF01\uFF5E", "!~"},
                      TNarrowed{"JustOutsideTheBlock", "\uFF00\uFF5F\uFF61", "\uFF00\uFF5F\uFF61"},
                      TNarrowed{"OtherTextStays", "ab 12 \u91D1", "ab 12 \u91D1"},
                      TNarrowed{"CutCharacterStays", "1\xEF\xBC", "1\xEF\xBC"}),
    RowName);

} // namespace
