#include "text/sjis.h"
#include "text/sjis_table.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string ReadCommitted() {
    std::ifstream In(MIRED_SOURCE_DIR "/text/sjis_table.inc", std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

// The page decodes with the committed table: it must be the one the
// decoder of this build gives now (make-sjis-table writes it anew).
TEST(SjisTable, CommittedTableIsTheDecodersOwn) {
    EXPECT_TRUE(ReadCommitted() == MakeSjisTable())
        << "text/sjis_table.inc is out of date: build make-sjis-table and run "
           "make-sjis-table text/sjis_table.inc";
}

TEST(SjisTable, DecodesEveryOneAndTwoByteInputAsTheDecoder) {
    for (int First = 0; First < 256; ++First) {
        const std::string One(1, static_cast<char>(First));
        ASSERT_EQ(DecodeSjisByTable(One), DecodeSjis(One)) << "byte " << First;
        for (int Second = 0; Second < 256; ++Second) {
            const std::string Two{static_cast<char>(First), static_cast<char>(Second)};
            ASSERT_EQ(DecodeSjisByTable(Two), DecodeSjis(Two)) << First << " " << Second;
        }
    }
}

// Longer names: a lead byte whose second byte is no trail, a lead byte at
// the end, runs of lead bytes, mixed with ASCII and half-width kana.
TEST(SjisTable, DecodesLongerTextsAsTheDecoder) {
    std::mt19937 Random(20270102);
    const std::uint8_t Interesting[] = {0x00, 0x1A, 0x1C, 0x41, 0x7F, 0x80, 0x81, 0x82,
                                        0x87, 0x9F, 0xA0, 0xB1, 0xDF, 0xE0, 0xEA, 0xED,
                                        0xFA, 0xFC, 0xFD, 0xFF, 0x40, 0x9E, 0xA1};
    for (int Round = 0; Round < 20000; ++Round) {
        std::string Text(1 + Random() % 12, '\0');
        for (char& Byte : Text)
            Byte = static_cast<char>(Random() % 2 ? Interesting[Random() % sizeof Interesting]
                                                  : Random() % 256);
        ASSERT_EQ(DecodeSjisByTable(Text), DecodeSjis(Text)) << "round " << Round;
    }
}

} // namespace
