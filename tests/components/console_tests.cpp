// The console's line buffer, and on Windows the UTF-16 conversion beneath it:
// a console shown part of a character shows replacement characters, so what
// reaches it must be whole.
#include "components/console.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "components/utf16.h"
#endif
#include "row_name.h"

namespace {

// One thing done to the buffer: text put through the stream (each byte on
// its own when Bytewise), or a flush.
struct TStep {
    std::string Text;
    bool Flush = false;
    bool Bytewise = false;
};

struct TLineCase {
    const char* Name;
    std::vector<TStep> Steps;
    /// What the sink was handed, call by call, after every step.
    std::vector<std::vector<std::string>> Handed;
};

class LineBufferTest : public testing::TestWithParam<TLineCase> {};

TEST_P(LineBufferTest, HandsOverWholeLines) {
    std::vector<std::string> Handed;
    TConsoleLineBuffer Buffer([&](const std::string& Text) {
        Handed.push_back(Text);
        return true;
    });
    std::ostream Stream(&Buffer);
    const TLineCase& Case = GetParam();
    ASSERT_EQ(Case.Steps.size(), Case.Handed.size());
    for (std::size_t I = 0; I < Case.Steps.size(); ++I) {
        const TStep& Step = Case.Steps[I];
        if (Step.Bytewise)
            for (const char Byte : Step.Text)
                Stream.put(Byte);
        else
            Stream << Step.Text;
        if (Step.Flush)
            Stream.flush();
        EXPECT_EQ(Handed, Case.Handed[I]) << "after step " << I;
    }
    EXPECT_TRUE(Stream.good());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineBufferTest,
    testing::Values(TLineCase{"LineAtItsEnd", {{"0\t"}, {"日本"}, {"\n"}}, {{}, {}, {"0\t日本\n"}}},
                    TLineCase{"ByteByByte", {{"武将\n", false, true}}, {{"武将\n"}}},
                    TLineCase{"LinesTogetherRestAtTheFlush",
                              {{"a\nb\nc"}, {"", true}},
                              {{"a\nb\n"}, {"a\nb\n", "c"}}},
                    // A flush between the bytes of a character keeps the start of it.
                    TLineCase{"FlushInsideACharacter",
                              {{"x\xE3\x81", true}, {"\x82\n"}},
                              {{"x"}, {"x", "\xE3\x81\x82\n"}}},
                    TLineCase{"FourByteCharacterAtTheFlush",
                              {{"\xF0\x9F\x98", true}, {"\x80", true}},
                              {{}, {"\xF0\x9F\x98\x80"}}},
                    TLineCase{"NotUtf8AsItIs", {{"\xFF\x80\xFE\n"}}, {{"\xFF\x80\xFE\n"}}},
                    TLineCase{"NothingAtAnEmptyFlush", {{"", true}}, {{}}}),
    RowName);

// A line longer than the buffer's limit goes in parts, each of whole
// characters, which together are the line.
TEST(LongLineTest, GoesInPartsOfWholeCharacters) {
    std::vector<std::string> Handed;
    TConsoleLineBuffer Buffer([&](const std::string& Text) {
        Handed.push_back(Text);
        return true;
    });
    std::ostream Stream(&Buffer);
    std::string Line = "x";
    while (Line.size() < 3 * TConsoleLineBuffer::LongLine)
        Line += "名";
    Stream << Line << std::flush;
    ASSERT_GE(Handed.size(), 3u);
    std::string Joined;
    for (const std::string& Part : Handed) {
        EXPECT_LE(Part.size(), TConsoleLineBuffer::LongLine);
        EXPECT_EQ(CompleteUtf8Length(Part), Part.size());
        EXPECT_EQ((Part.size() - (Joined.empty() ? 1 : 0)) % 3, 0u) << "a character was parted";
        Joined += Part;
    }
    EXPECT_EQ(Joined, Line);
}

// A console that refuses the text fails the stream, as a full disk fails a
// file: mired-cli then says its output did not arrive.
TEST(LineBufferFailureTest, FailsTheStream) {
    TConsoleLineBuffer Buffer([](const std::string&) { return false; });
    std::ostream Stream(&Buffer);
    Stream << "一覧";
    EXPECT_TRUE(Stream.good()) << "nothing was handed over yet";
    Stream << "\n";
    EXPECT_TRUE(Stream.bad());
    std::ostream Flushed(&Buffer);
    Flushed << "残り" << std::flush;
    EXPECT_TRUE(Flushed.bad());
}

struct TCompleteCase {
    const char* Name;
    std::string Text;
    std::size_t Complete;
};

class CompleteUtf8Test : public testing::TestWithParam<TCompleteCase> {};

TEST_P(CompleteUtf8Test, StopsBeforeAnUnfinishedCharacter) {
    EXPECT_EQ(CompleteUtf8Length(GetParam().Text), GetParam().Complete);
}

INSTANTIATE_TEST_SUITE_P(Texts, CompleteUtf8Test,
                         testing::Values(TCompleteCase{"Empty", "", 0},
                                         TCompleteCase{"Ascii", "abc", 3},
                                         TCompleteCase{"WholeThreeBytes", "a\xE3\x81\x82", 4},
                                         TCompleteCase{"LeadAlone", "a\xE3", 1},
                                         TCompleteCase{"LeadAndOne", "a\xE3\x81", 1},
                                         TCompleteCase{"FourBytesLackingOne", "\xF0\x9F\x98", 0},
                                         TCompleteCase{"StrayContinuations", "\x80\x80\x80\x80", 4},
                                         TCompleteCase{"NoLeadByte", "a\xFF", 2}),
                         RowName);

struct TPieceCase {
    const char* Name;
    std::wstring Text;
    std::size_t From;
    std::size_t MaxUnits;
    std::size_t End;
};

class Utf16PieceTest : public testing::TestWithParam<TPieceCase> {};

TEST_P(Utf16PieceTest, NeverPartsASurrogatePair) {
    const TPieceCase& Case = GetParam();
    EXPECT_EQ(Utf16PieceEnd(Case.Text, Case.From, Case.MaxUnits), Case.End);
}

// U+1F600 as UTF-16: D83D DE00. Built from units, so that the rows mean the
// same where wchar_t is 32 bits wide.
const std::wstring Pair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};

INSTANTIATE_TEST_SUITE_P(
    Pieces, Utf16PieceTest,
    testing::Values(TPieceCase{"AllFits", L"abc", 0, 8, 3},
                    TPieceCase{"CutBetweenUnits", L"abcdef", 2, 3, 5},
                    TPieceCase{"PairAtTheCutStaysWhole", L"ab" + Pair + L"c", 0, 3, 2},
                    TPieceCase{"PairInsideThePiece", L"a" + Pair + L"c", 0, 3, 3},
                    TPieceCase{"OneUnitPieceOfAPair", Pair + L"x", 0, 1, 1}),
    RowName);

#ifdef _WIN32
// One strictness both ways: what is not text is refused, never replaced.
struct TWidenCase {
    const char* Name;
    std::string Utf8;
    bool Ok;
    std::wstring Wide;
};

class WidenTest : public testing::TestWithParam<TWidenCase> {};

TEST_P(WidenTest, RefusesWhatIsNoUtf8) {
    const TWidenCase& Case = GetParam();
    std::wstring Wide = L"stale";
    EXPECT_EQ(Widen(Case.Utf8, Wide), Case.Ok);
    EXPECT_EQ(Wide, Case.Wide);
    if (Case.Ok) {
        std::string Back = "stale";
        EXPECT_TRUE(Narrow(Wide, Back));
        EXPECT_EQ(Back, Case.Utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WidenTest,
    testing::Values(TWidenCase{"Empty", "", true, L""},
                    TWidenCase{"Japanese", "武将データ", true, L"\u6B66\u5C06\u30C7\u30FC\u30BF"},
                    TWidenCase{"OutsideThePlane", "\xF0\x9F\x98\x80", true, Pair},
                    TWidenCase{"StrayByte", "a\xFF", false, L""},
                    TWidenCase{"Cut", "a\xE3\x81", false, L""},
                    TWidenCase{"Overlong", "\xC0\xAF", false, L""},
                    TWidenCase{"EncodedSurrogate", "\xED\xA0\x80", false, L""},
                    TWidenCase{"BeyondUnicode", "\xF4\x90\x80\x80", false, L""}),
    RowName);

struct TNarrowCase {
    const char* Name;
    std::wstring Wide;
};

class NarrowTest : public testing::TestWithParam<TNarrowCase> {};

TEST_P(NarrowTest, RefusesAnUnpairedSurrogate) {
    std::string Text = "stale";
    EXPECT_FALSE(Narrow(GetParam().Wide, Text));
    EXPECT_EQ(Text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NarrowTest,
    testing::Values(TNarrowCase{"HighAlone", std::wstring(L"a") + Pair[0] + L"b"},
                    TNarrowCase{"LowAlone", std::wstring(L"a") + Pair[1]},
                    TNarrowCase{"HighAtTheEnd", std::wstring(L"ab") + Pair[0]},
                    TNarrowCase{"Reversed", std::wstring() + Pair[1] + Pair[0]}),
    RowName);

TEST(WidenFromCodePageTest, ReadsShiftJis) {
    std::wstring Wide;
    ASSERT_TRUE(WidenFromCodePage(932, "\x95\x90\x8F\xAB", Wide));
    EXPECT_EQ(Wide, L"\u6B66\u5C06");
    EXPECT_FALSE(WidenFromCodePage(932, "\x81", Wide)) << "a lead byte alone";
    EXPECT_EQ(Wide, L"");
}
#endif

} // namespace
