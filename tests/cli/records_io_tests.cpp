// The import reader fed block by block, as mired-cli feeds it from a file or
// a pipe: however the data is cut, the result is that of the data whole.

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/records_io.h"
#include "row_name.h"

namespace {

// Checks that import data gives the same reading whether the parser gets it as one string or
// through a source that hands out small blocks. ReadWhole and ReadInBlocks both turn a parse into
// a TReading, which the tests compare as a value. BlockTest first pins the whole reading to
// literal expectations, then holds the block readings to it. PassedOverNameTest also compares the
// JSON faults of the whole reading with those nlohmann::json reports for the same text.
struct TReading {
    bool Ok = false;
    std::vector<std::string> Assignments; ///< "WHERE=TEXT"
    std::vector<std::string> Errors;
    // Filled through the last argument of ParseImportData and compared too, so a cut that changes
    // this count fails even where the listed errors agree.
    std::size_t More = 0;
};

// EXPECT_EQ needs this to compare two readings. The vectors compare element by element, so the
// same errors in another order are a difference.
bool operator==(const TReading& A, const TReading& B) {
    return A.Ok == B.Ok && A.Assignments == B.Assignments && A.Errors == B.Errors &&
           A.More == B.More;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TReading; without it a failed comparison would show raw bytes.
void PrintTo(const TReading& Reading, std::ostream* Os) {
    *Os << (Reading.Ok ? "ok" : "refused") << ", " << Reading.More << " more";
    for (const std::string& Assignment : Reading.Assignments)
        *Os << "\n  " << Assignment;
    for (const std::string& Error : Reading.Errors)
        *Os << "\n  error: " << Error;
}

// Joins each assignment into one string, so that readings can be compared and printed without
// TAssignment itself having to support either.
void Collect(TReading& Reading, const std::vector<TAssignment>& Assignments) {
    for (const TAssignment& Assignment : Assignments)
        Reading.Assignments.push_back(Assignment.Where + "=" + Assignment.Text);
}

TReading ReadWhole(const std::string& Data, TDataFormat Format) {
    TReading Reading;
    std::vector<TAssignment> Assignments;
    Reading.Ok = ParseImportData(Data, Format, nullptr, Assignments, Reading.Errors, &Reading.More);
    Collect(Reading, Assignments);
    return Reading;
}

// The data handed out at most Block bytes at a time, as a pipe may.
TReading ReadInBlocks(const std::string& Data, TDataFormat Format, std::size_t Block) {
    TReading Reading;
    std::size_t At = 0;
    // The lambda holds At by reference, so the position lasts from call to call. With 10 bytes of
    // data and blocks of 7 it returns 7, then 3, then 0, provided Size is no smaller. The copy at
    // the end is valid, as std::string::copy accepts a position equal to the size.
    const TDataSource Source = [&](char* Buffer, std::size_t Size) {
        const std::size_t Count = std::min({Size, Block, Data.size() - At});
        Data.copy(Buffer, Count, At);
        At += Count;
        return Count;
    };
    std::vector<TAssignment> Assignments;
    Reading.Ok =
        ParseImportData(Source, Format, nullptr, Assignments, Reading.Errors, &Reading.More);
    Collect(Reading, Assignments);
    // Expected of faulty data as well: a NUL byte far behind the first fault has to be found,
    // which a reader that stopped at the fault could not do.
    EXPECT_EQ(At, Data.size()) << "the source was not read to its end";
    return Reading;
}

struct TBlockCase {
    const char* Name;
    std::string Data;
    TDataFormat Format;
    std::size_t Assigned;   ///< assignments of the data read whole
    std::string FirstError; ///< or empty
};
void PrintTo(const TBlockCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class BlockTest : public testing::TestWithParam<TBlockCase> {};

// Of the whole reading, the number of assignments and the first error are checked against the
// case. The block readings must then match it in full, including later errors and More.
TEST_P(BlockTest, EveryCutReadsAsTheWhole) {
    const TBlockCase& Case = GetParam();
    const TReading Whole = ReadWhole(Case.Data, Case.Format);
    EXPECT_EQ(Whole.Assignments.size(), Case.Assigned) << testing::PrintToString(Whole);
    EXPECT_EQ(Whole.Errors.empty() ? std::string() : Whole.Errors.front(), Case.FirstError);
    // Blocks of 1 and 2 bytes split the three-byte mark, while 3 can deliver it in one piece.
    // 65537 is one more than 64 KiB, so data shorter than that is limited just by what the reader
    // asks for.
    for (const std::size_t Block :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{65537}})
        EXPECT_EQ(ReadInBlocks(Case.Data, Case.Format, Block), Whole) << Block << "-byte blocks";
}

const std::string Bom = "\xEF\xBB\xBF";
// Built by count, since a std::string made from the literal "\0" would be empty. Both strings must
// be defined above BlockCases, whose initializer uses them.
const std::string Nul(1, '\0');

// Byte positions in the messages count from 1. In NulFarBehindAFault the mark takes 3 bytes, the
// JSON text 15 and the blanks 200000, which makes the NUL byte 200019.
const TBlockCase BlockCases[] = {
    {"CsvAfterAByteOrderMark", Bom + "index,name,Gold\n1,\"a,long name\",5\n2,x,7\n",
     TDataFormat::Guess, 2, ""},
    {"JsonGuessedAfterMarkAndBlanks", Bom + " \n\t{\"countries\":[{\"index\":1,\"Gold\":5}]}",
     TDataFormat::Guess, 1, ""},
    {"CutByteOrderMark", "\xEF\xBB", TDataFormat::Guess, 0,
     "CSV header: neither countries nor warlords has a field '\xEF\xBB'"},
    // A NUL byte is the one message, also far behind the fault that stopped
    // the parser, and counts the mark among the bytes.
    {"NulFarBehindAFault", Bom + "{\"countries\":[}" + std::string(200000, ' ') + Nul + "tail",
     TDataFormat::Guess, 0, "JSON: byte 200019 is a NUL byte"},
    {"NulRightAfterTheMark", Bom + Nul + "{}", TDataFormat::Json, 0, "JSON: byte 4 is a NUL byte"},
    {"NulInCsvIsACell", "index,Gold\n1,5" + Nul + "\n", TDataFormat::Csv, 1, ""},
    {"UnendedQuote", "index,Gold\n1,\"5\n", TDataFormat::Csv, 0,
     "CSV row 2: error parsing data while strict checking enabled"},
    {"MessagesCounted",
     "index,Gold\n" +
         [] {
             // The header is row 1, so the first record is row 2 and the 149 repeats are rows 3 to
             // 151. One assignment remains, and the first error names row 3.
             std::string Rows;
             for (int i = 0; i < 150; ++i)
                 Rows += "1,1\n";
             return Rows;
         }(),
     TDataFormat::Csv, 1, "CSV row 3: record 1 is given twice (also row 2)"},
};
INSTANTIATE_TEST_SUITE_P(Data, BlockTest, testing::ValuesIn(BlockCases), RowName);

// A record's name is not imported, and its content is passed over rather
// than held (the parser is handed an empty string); what the parser says
// of the data must not change with it: the same fault, at the same column,
// citing the same bytes. The reference is the parser reading it all.

// The parser's own message of Data, or none.
std::vector<std::string> ParserMessages(const std::string& Data) {
    // Every event returns true, so the parser runs on until it meets a fault or the end of the
    // data.
    struct TOnlyFaults : nlohmann::json_sax<nlohmann::json> {
        std::vector<std::string> Messages;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&,
                         const nlohmann::detail::exception& Error) override {
            // The prefix makes the text comparable, character for character, with the errors of
            // ParseImportData. Returning false ends the parse, so there is at most one message.
            Messages.push_back(std::string("JSON: ") + Error.what());
            return false;
        }
    } Faults;
    nlohmann::json::sax_parse(Data, &Faults);
    return Faults.Messages;
}

struct TNameCase {
    const char* Name;
    const char* Data; ///< "@" stands for the name's content
};
void PrintTo(const TNameCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class PassedOverNameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(PassedOverNameTest, ReadsAsTheParserReadsItWhole) {
    // The contents are empty, plain, multi-byte with JSON escapes, and longer than the largest
    // block, so that the last is cut at every block size used below. Each must be valid inside a
    // JSON string, or it would add a fault of its own.
    for (const std::string& Content :
         {std::string(), std::string("abc"), std::string("\u80fd\u767b\u4e18 \\\"q\\\\ \\/"),
          std::string(70000, 'x')}) {
        std::string Data = GetParam().Data;
        // The search restarts at the beginning after each replacement, so a content that held "@"
        // would never let the loop end. An empty content simply removes the mark, and "@@" becomes
        // the content twice.
        for (std::size_t At; (At = Data.find('@')) != std::string::npos;)
            Data.replace(At, 1, Content);
        const TReading Whole = ReadWhole(Data, TDataFormat::Json);
        std::vector<std::string> Faults;
        // Keeps the errors that carry the parser's own text, which begins with "[json.exception";
        // other messages of the import have no counterpart in ParserMessages. Comparing rfind at
        // position 0 with 0 is a test for the prefix.
        for (const std::string& Error : Whole.Errors)
            if (Error.rfind("JSON: [json.exception", 0) == 0)
                Faults.push_back(Error);
        const std::string Shown = Content.substr(0, 12);
        EXPECT_EQ(Faults, ParserMessages(Data)) << "content " << Shown;
        for (const std::size_t Block : {std::size_t{1}, std::size_t{7}, std::size_t{65537}})
            EXPECT_EQ(ReadInBlocks(Data, TDataFormat::Json, Block), Whole)
                << Block << "-byte blocks, content " << Shown;
    }
}

const TNameCase NameCases[] = {
    {"Whole", R"({"countries":[{"index":1,"name":"@","Gold":5}]})"},
    {"FaultRightAfterIt", R"({"countries":[{"index":1,"name":"@" tru}]})"},
    {"FaultAfterItAndAClose", R"({"countries":[{"index":1,"name":"@"}]] x)"},
    {"TwoOnOneLineThenAFault",
     R"({"countries":[{"index":1,"name":"@"},{"index":2,"name":"@@"} -x]})"},
    {"FaultOnTheNextLine", "{\"countries\":[{\"index\":1,\"name\":\"@\",\n \"Gold\": x}]}"},
    {"OnALineOfItsOwn", "{\"countries\":[{\"index\":1,\"name\"\n :\r\n\t\"@\" ,,}]}"},
    {"AfterAnotherKeyOnTheLine", R"({"countries":[{"index":1,"name":"@","Gold":5 5}]})"},
    {"ControlByte", "{\"countries\":[{\"index\":1,\"name\":\"@\x01@\"}]}"},
    {"RawNewline", "{\"countries\":[{\"index\":1,\"name\":\"@\n@\"}]}"},
    {"IllFormedUtf8", "{\"countries\":[{\"index\":1,\"name\":\"@\xC3\x28@\"}]}"},
    {"OverlongUtf8", "{\"countries\":[{\"index\":1,\"name\":\"@\xE0\x80\x80\"}]}"},
    {"SurrogateInUtf8", "{\"countries\":[{\"index\":1,\"name\":\"@\xED\xA0\x80\"}]}"},
    {"BeyondUnicode", "{\"countries\":[{\"index\":1,\"name\":\"@\xF4\x90\x80\x80\"}]}"},
    {"FourBytes", "{\"countries\":[{\"index\":1,\"name\":\"@\xF0\x9F\x98\x80\"} x]}"},
    {"UnicodeEscape", R"({"countries":[{"index":1,"name":"@\u00e9@"} x]})"},
    {"LoneSurrogateEscape", R"({"countries":[{"index":1,"name":"@\ud800"}]})"},
    {"BadEscape", R"({"countries":[{"index":1,"name":"@\x"}]})"},
    {"Unended", R"({"countries":[{"index":1,"name":"@)"},
    {"UnendedInAnEscape", R"({"countries":[{"index":1,"name":"@\)"},
    {"NoColon", R"({"countries":[{"index":1,"name" "@"}]})"},
    {"ANumberForAName", R"({"countries":[{"index":1,"name":12 tru}]})"},
    {"NameOfAnotherLevel", R"({"name":"@" x})"},
};
INSTANTIATE_TEST_SUITE_P(Json, PassedOverNameTest, testing::ValuesIn(NameCases), RowName);

} // namespace
