/*
 * Checks DecodeSjis in two ways: a table of named byte strings, and one hash over 256 single bytes
 * and 32768 pairs. A failing row tells which rule broke, while the hash only tells that some
 * result changed.
 */
#include "row_name.h"
#include "text/sjis.h"

#include <cstdint>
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

// A lead byte with no possible trail costs one U+FFFD and the next byte is decoded alone: 81 20
// gives U+FFFD and a space. An unassigned pair such as 85 40 is used up whole for one U+FFFD. The
// user-defined area has 10 lead bytes of 188 trails, 1880 characters from U+E000 to U+E757.
// Literals are split before B and C, which would otherwise be read as digits of the hex escape,
// and the row with a zero byte needs its length given.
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
                    "C"},
        TDecodeCase{"WaveDashIsFullWidthTilde", "\x81\x60", "\uFF5E"},
        TDecodeCase{"NotSignIsFullWidth", "\x81\xCA", "\uFFE2"},
        TDecodeCase{"UserDefinedAreaIsPrivateUse", "\xF0\x40\xF9\xFC", "\uE000\uE757"},
        TDecodeCase{"LeadByteBeforeByteOutsideTrails", "\x81\xFD", "\uFFFD\uFFFD"},
        TDecodeCase{"LeadByteBeforeDelete", "\x81\x7F", "\uFFFD\x7F"}),
    RowName);

// Every byte and every pair of bytes, each decoded alone, hashed (FNV-1a,
// 64 bits, each result closed by a 0xFF byte, which UTF-8 never holds):
// the value is the Linux decoding's, so any byte sequence that decodes
// differently on another system fails here.
TEST(DecodeSjis, EveryByteAndPairAsTheReferenceDecoding) {
    std::uint64_t Hash = 1469598103934665603ull;
    const auto Add = [&Hash](const std::string& Text) {
        for (const char Ch : Text) {
            // A plain char may be signed; without the cast a UTF-8 byte would set the upper bits
            // of the hash too.
            Hash ^= static_cast<unsigned char>(Ch);
            Hash *= 1099511628211ull;
        }
        // The closing byte keeps results apart: "AB" then "C" hashes differently from "A" then
        // "BC".
        Hash ^= 0xFF;
        Hash *= 1099511628211ull;
    };
    for (int Lead = 0; Lead < 256; ++Lead) {
        Add(DecodeSjis(std::string(1, static_cast<char>(Lead))));
        // Pairs start at lead 0x80; below it the condition fails at once and just the single byte
        // is hashed.
        for (int Trail = 0; Lead >= 0x80 && Trail < 256; ++Trail)
            Add(DecodeSjis({static_cast<char>(Lead), static_cast<char>(Trail)}));
    }
    EXPECT_EQ(Hash, 0xF9C71F08CBF89D8Aull);
}

} // namespace
