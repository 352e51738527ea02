// The import reader fed block by block, as mired-cli feeds it from a file or
// a pipe: however the data is cut, the result is that of the data whole.

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/records_io.h"
#include "row_name.h"

namespace {

// What one parse yields, flattened to strings and plain values so that a reading in blocks can be
// compared with the reading of the whole.
struct TReading {
    bool Ok = false;
    std::vector<std::string> Assignments; ///< "WHERE=TEXT"
    std::vector<std::string> Errors;
    std::size_t More = 0;
};

bool operator==(const TReading& A, const TReading& B) {
    return A.Ok == B.Ok && A.Assignments == B.Assignments && A.Errors == B.Errors &&
           A.More == B.More;
}

// GoogleTest finds this through argument-dependent lookup and uses it when two readings differ, so
// a failure lists assignments and errors instead of raw bytes.
void PrintTo(const TReading& Reading, std::ostream* Os) {
    *Os << (Reading.Ok ? "ok" : "refused") << ", " << Reading.More << " more";
    for (const std::string& Assignment : Reading.Assignments)
        *Os << "\n  " << Assignment;
    for (const std::string& Error : Reading.Errors)
        *Os << "\n  error: " << Error;
}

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
    // Captures At by reference: once At reaches the data's size the count is 0, which tells the
    // reader that the source has ended.
    const TDataSource Source = [&](char* Buffer, std::size_t Size) {
        // The least of the buffer's room, the cut and the rest: 10 bytes in blocks of 7 come as 7,
        // 3 and then 0.
        const std::size_t Count = std::min({Size, Block, Data.size() - At});
        Data.copy(Buffer, Count, At);
        At += Count;
        return Count;
    };
    std::vector<TAssignment> Assignments;
    Reading.Ok =
        ParseImportData(Source, Format, nullptr, Assignments, Reading.Errors, &Reading.More);
    Collect(Reading, Assignments);
    // Even a parse stopped by a fault must drain its source, or a NUL byte further on would go
    // unseen. EXPECT is used because ASSERT cannot stand in a function that returns a value.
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

TEST_P(BlockTest, EveryCutReadsAsTheWhole) {
    const TBlockCase& Case = GetParam();
    const TReading Whole = ReadWhole(Case.Data, Case.Format);
    EXPECT_EQ(Whole.Assignments.size(), Case.Assigned) << testing::PrintToString(Whole);
    EXPECT_EQ(Whole.Errors.empty() ? std::string() : Whole.Errors.front(), Case.FirstError);
    // The byte order mark has three bytes: blocks of 1 and 2 cut it apart, and 3 ends exactly
    // behind it.
    for (const std::size_t Block :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{65537}})
        EXPECT_EQ(ReadInBlocks(Case.Data, Case.Format, Block), Whole) << Block << "-byte blocks";
}

const std::string Bom = "\xEF\xBB\xBF";
// Built from a count and a character, since the literal "\0" would end at once and give an empty
// string.
const std::string Nul(1, '\0');

// Bom and Nul must be defined above, as objects of one file are initialised in order. In
// NulFarBehindAFault 3 bytes of mark, 15 of JSON and 200000 blanks come first, so the NUL is byte
// 200019, counted from 1.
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
             // The header is row 1 and the first record row 2, so the 149 repeats are rows 3 to
             // 151: one assignment stays, and the first message names row 3.
             std::string Rows;
             for (int i = 0; i < 150; ++i)
                 Rows += "1,1\n";
             return Rows;
         }(),
     TDataFormat::Csv, 1, "CSV row 3: record 1 is given twice (also row 2)"},
};
INSTANTIATE_TEST_SUITE_P(Data, BlockTest, testing::ValuesIn(BlockCases), RowName);

} // namespace
