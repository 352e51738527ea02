#include "row_name.h"
#include "text/sjis.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct TDecodeCase {
    const char* Name;
    std::string Bytes;
    std::string Utf8;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TDecodeCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class DecodeSjisOf : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(DecodeSjisOf, GivesUtf8) {
    EXPECT_EQ(DecodeSjis(GetParam().Bytes), GetParam().Utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Sjis, DecodeSjisOf,
    ::testing::Values(
        TDecodeCase{"Empty", "", ""}, TDecodeCase{"Ascii", "AB c", "AB c"},
        TDecodeCase{"BackslashAndTildeStayAscii", "\x5C\x7E", "\\~"},
        TDecodeCase{"TrailBytes5C", "\x83\x5C\x95\x5C\x94\x5C", "ソ表能"},
        TDecodeCase{"Kanji", "\x93\x8C\x90\xBC\x93\xEC\x96\x6B", "東西南北"},
        TDecodeCase{"NecExtension", "\x87\x40", "\u2460"},
        TDecodeCase{"IbmExtension", "\xFA\x40", "\u2170"},
        TDecodeCase{"NecSelectedIbmExtension", "\xEE\xEF", "\u2170"},
        TDecodeCase{"HalfWidthKatakana", "\xD0\xDA\xC0\xDE\xD9", "ﾐﾚﾀﾞﾙ"},
        TDecodeCase{"HalfWidthRange", "\xA1\xDF", "\uFF61\uFF9F"},
        TDecodeCase{"ControlBytesStay", "\x1A\x1C\x7F", "\x1A\x1C\x7F"},
        TDecodeCase{"ControlBytesAmongCharacters", "\x83\x5C\x1A\x83\x5C\x1C", "ソ\x1Aソ\x1C"},
        TDecodeCase{"ZeroAndSpaceStay", std::string("A\0 \x01", 4), std::string("A\0 \x01", 4)},
        TDecodeCase{"UndefinedSingleBytes", "\x80\xA0\xFD\xFE\xFF",
                    "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        TDecodeCase{"LoneLeadByteAtTheEnd", "A\x81", "A\uFFFD"},
        TDecodeCase{"LeadByteWithoutTrail",
                    "\x81\x20"
                    "B",
                    "\uFFFD B"},
        TDecodeCase{"UnassignedPair",
                    "\x85\x40"
                    "C",
                    "\uFFFD"
                    "C"}),
    RowName);

} // namespace
