#include "core/save_diff.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevfileio.h"
#include "examples/sample_save.h"
#include "row_name.h"
#include "temp_dir.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Two files made from the sample: each padded (or cut) to a length, then
// bytes changed at the positions given (a field's and others).
struct TDiffCase {
    const char* Name;
    std::size_t LengthA;
    std::size_t LengthB;
    std::vector<std::size_t> ChangedInB;
};

class CompareSaveFilesTest : public testing::TestWithParam<TDiffCase> {};

// A length of 0 stands for the sample's own.
TBytes Made(const TBytes& Sample, std::size_t Length) {
    if (Length == 0)
        Length = Sample.size();
    TBytes Bytes = Sample;
    Bytes.resize(Length);
    for (std::size_t i = Sample.size(); i < Length; ++i)
        Bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    return Bytes;
}

// The files compared as they are read give what the two whole images give.
TEST_P(CompareSaveFilesTest, GivesWhatTheWholeImagesGive) {
    const TDiffCase& Case = GetParam();
    const TTempDir Temp{"mired-diff"};
    const TBytes Sample = MakeSampleSave();
    TBytes BytesB = Made(Sample, Case.LengthB);
    for (const std::size_t At : Case.ChangedInB)
        if (At < BytesB.size())
            BytesB[At] ^= 0x21;
    const std::string NameA = Temp / "a.tvk", NameB = Temp / "b.tvk";
    ASSERT_TRUE(WriteBytesToFile(NameA, Made(Sample, Case.LengthA)));
    ASSERT_TRUE(WriteBytesToFile(NameB, BytesB));

    TQevFileDump WholeA, WholeB;
    WholeA.FileName = NameA;
    WholeB.FileName = NameB;
    ASSERT_TRUE(WholeA.LoadFile() && WholeB.LoadFile());
    const TSaveDifferences Expected = CompareSaves(WholeA, WholeB);

    TQevFileDump A, B;
    A.FileName = NameA;
    B.FileName = NameB;
    TSaveDifferences Got;
    std::string Error;
    int ErrCode = 0;
    ASSERT_TRUE(CompareSaveFiles(A, B, Got, Error, ErrCode)) << Error;
    EXPECT_EQ(Got.OtherBytes, Expected.OtherBytes);
    ASSERT_EQ(Got.Fields.size(), Expected.Fields.size());
    for (std::size_t i = 0; i < Got.Fields.size(); ++i) {
        EXPECT_EQ(Got.Fields[i].Table, Expected.Fields[i].Table);
        EXPECT_EQ(Got.Fields[i].Index, Expected.Fields[i].Index);
        EXPECT_EQ(Got.Fields[i].Field, Expected.Fields[i].Field);
        EXPECT_EQ(Got.Fields[i].ValueA, Expected.Fields[i].ValueA);
        EXPECT_EQ(Got.Fields[i].ValueB, Expected.Fields[i].ValueB);
    }
}

constexpr std::size_t MiB = std::size_t(1) << 20;
// The first country's Gold, a byte between the tables' records, bytes far
// past the tables, one at a block's edge.
const std::vector<std::size_t> Changes = {64, 65, 3, 20000, MiB - 1, MiB, 2 * MiB + 17};

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareSaveFilesTest,
    testing::Values(TDiffCase{"SmallSame", 0, 0, {}}, TDiffCase{"SmallChanged", 0, 0, Changes},
                    TDiffCase{"LargeSame", 3 * MiB, 3 * MiB, {}},
                    TDiffCase{"LargeChanged", 3 * MiB, 3 * MiB, Changes},
                    TDiffCase{"LengthsDiffer", 3 * MiB, 2 * MiB + 5, Changes},
                    TDiffCase{"OneLargeOneCutInTheTables", 3 * MiB, 100, {3}},
                    TDiffCase{"OneCutInTheTablesOneLarge", 100, 3 * MiB, Changes}),
    RowName);

} // namespace
