// Save files of every length from empty to past the end of the country
// table, half of them the sample save cut short, half random bytes, through
// the editing steps of both editors and through every mired-cli command. Run
// under the sanitizers, this shows that no length leads to a read or write
// outside the image; without them, that every step ends as it should.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/record_editor.h"
#include "core/save_document.h"
#include "core/save_layout.h"
#include "examples/sample_save.h"
#include "tests/reliability/support.h"

namespace {

/// Past the country table's last byte, 15803.
constexpr std::size_t LongestLength = 16100;
constexpr int Shards = 16;

/// Even lengths: the sample save cut short; odd lengths: random bytes.
std::string Content(std::size_t Length) {
    if (Length % 2 == 0) {
        const std::vector<std::uint8_t> Sample = MakeSampleSave();
        return std::string(Sample.begin(), Sample.begin() + static_cast<std::ptrdiff_t>(Length));
    }
    return RandomBytes(Length, static_cast<std::uint32_t>(Length));
}

std::pair<std::size_t, std::size_t> ShardLengths(int Shard) {
    const std::size_t Per = (LongestLength + 1 + Shards - 1) / Shards;
    const std::size_t First = static_cast<std::size_t>(Shard) * Per;
    return {First, std::min(First + Per, LongestLength + 1)};
}

/// The end of the last field of the table's last record.
std::size_t FieldsEnd(const TTableInfo& Table) {
    std::size_t End = 0;
    const std::size_t Last = static_cast<std::size_t>(RecordStart(Table, Table.RecordCount - 1));
    for (std::size_t f = 0; f < Table.FieldCount; ++f)
        End = std::max(
            End, Last + static_cast<std::size_t>(Table.Fields[f].Offset + Table.Fields[f].Width));
    return End;
}

bool IsShownValue(const std::string& Text, int Width) {
    if (Text.empty() || Text.size() > 5 || (Text.size() > 1 && Text[0] == '0'))
        return false;
    if (Text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoul(Text) <= (Width == 2 ? 65535u : 255u);
}

class EveryLength : public ::testing::TestWithParam<int> {};

// Load, list, show and commit every record (each selection commits the
// previous one), and every so often write: the image never changes.
TEST_P(EveryLength, EditingStepsOfBothEditors) {
    TTempDir Dir("mired-lengths");
    const std::string Save = Dir / "savedat.tvk";
    const auto [First, End] = ShardLengths(GetParam());
    for (std::size_t Length = First; Length < End; ++Length) {
        const std::string Old = Content(Length);
        for (const TTableInfo* Table : {&CountryTable, &WarlordTable}) {
            SCOPED_TRACE(std::string(Table->Name) + ", " + std::to_string(Length) + " bytes");
            WriteBytes(Save, Old);
            TSaveDocument Document;
            TQevFileDump& Image = Document.Image();
            TRecordEditor Editor(*Table, Document);
            ASSERT_TRUE(Editor.Load(Save)) << Image.ErrMsg;
            ASSERT_EQ(Editor.ListNames().size(), static_cast<std::size_t>(Table->RecordCount));
            std::vector<std::string> Texts;
            for (int k = 0; k < Table->RecordCount; ++k) {
                const auto Shown = Editor.ChangeSelection(k, Texts);
                ASSERT_TRUE(Shown);
                ASSERT_EQ(Shown->size(), Table->FieldCount);
                for (std::size_t f = 0; f < Table->FieldCount; ++f)
                    ASSERT_TRUE(IsShownValue((*Shown)[f], Table->Fields[f].Width)) << (*Shown)[f];
                Texts = *Shown;
            }
            ASSERT_FALSE(Editor.ChangeSelection(-1, Texts));

            // Committing the shown values stores nothing new: not even a field
            // reaching past the end of a short file lengthens it or zeroes the
            // part of it that lies inside.
            const std::size_t Size = static_cast<std::size_t>(Image.GetSize());
            ASSERT_EQ(Size, Length);
            ASSERT_TRUE(
                std::equal(Old.begin(), Old.end(), reinterpret_cast<const char*>(Image.Data())));
            if (Length % 61 == 0 || Length + 1 == FieldsEnd(*Table)) {
                const TWriteResult Written = Editor.Write(Texts);
                ASSERT_TRUE(Written.Saved) << Written.Message;
                ASSERT_TRUE(
                    Holds(Save, std::string(reinterpret_cast<const char*>(Image.Data()), Size)));
                // The file already held the image: no backup replaced the last one.
                ASSERT_FALSE(Written.BackedUp);
            }
        }
    }
}

// Every length takes minutes of processes. The quick run takes every 13th
// length, the shortest files and all lengths around the ends of the two
// tables and of their last records, each with every command on both tables.
// MIRED_LONG_TESTS=1 (the CI's long stage) adds the other lengths, each with
// every command once, the table taking turns from length to length: all of
// them, or with MIRED_LONG_SAMPLE=N one in N of them. A fixed mix of the
// length splits the lengths into N parts spread over the whole range, and
// MIRED_LONG_SEED picks the part (its remainder by N): CI takes the day's
// number, so that N days in a row take every length once. The seed is
// printed; setting it again replays the same lengths.
// MIRED_QUICK_EDGES=1 keeps of the quick set only the shortest files and the
// ends of the tables, and hands its every 13th length to the long run's
// sample like any other: for a run whose plain twin has just taken the whole
// quick set (CI's sanitizer stage, where every process costs several times
// as much).
bool AtAnEdge(std::size_t Length) {
    const auto Near = [Length](std::size_t From, std::size_t To) {
        return Length + 4 >= From && Length <= To + 4;
    };
    return Length <= 48 || Near(2150, 2194) || Near(13326, 13372) || Near(13372, 13436) ||
           Near(15740, 15804);
}

struct TLongRun {
    bool On = false;
    unsigned long Sample = 1; ///< one in Sample of the other lengths
    unsigned long Seed = 0;
    bool EdgesOnly = false; ///< the quick set is the edges alone
};

unsigned long EnvNumber(const char* Name, unsigned long Default) {
    const char* Text = std::getenv(Name);
    if (!Text || !*Text)
        return Default;
    char* End = nullptr;
    const unsigned long Value = std::strtoul(Text, &End, 10);
    return *End ? Default : Value;
}

bool EnvOn(const char* Name) {
    const char* Text = std::getenv(Name);
    return Text && std::string(Text) == "1";
}

const TLongRun& LongRun() {
    static const TLongRun Run = [] {
        TLongRun Made;
        Made.On = EnvOn("MIRED_LONG_TESTS");
        Made.Sample = std::max(1ul, EnvNumber("MIRED_LONG_SAMPLE", 1));
        Made.Seed = EnvNumber("MIRED_LONG_SEED", 0);
        Made.EdgesOnly = EnvOn("MIRED_QUICK_EDGES");
        return Made;
    }();
    return Run;
}

// Whether the quick set holds Length: every command on both tables.
bool Sampled(std::size_t Length) {
    return AtAnEdge(Length) || (Length % 13 == 0 && !LongRun().EdgesOnly);
}

// Whether the long run takes Length.
bool InLongRun(std::size_t Length) {
    const TLongRun& Run = LongRun();
    if (!Run.On)
        return false;
    if (Run.Sample == 1)
        return true;
    // splitmix64's finaliser: neighbouring lengths land in unrelated parts.
    std::uint64_t Mixed = Length + 0x9E3779B97F4A7C15u;
    Mixed = (Mixed ^ (Mixed >> 30)) * 0xBF58476D1CE4E5B9u;
    Mixed = (Mixed ^ (Mixed >> 27)) * 0x94D049BB133111EBu;
    Mixed ^= Mixed >> 31;
    return Mixed % Run.Sample == Run.Seed % Run.Sample;
}

bool SanitizerSpoke(const TRunResult& Result) {
    return Result.Err.find("Sanitizer") != std::string::npos ||
           Result.Err.find("runtime error:") != std::string::npos;
}

// Every command on every length ends with success or a clear failure, and
// a refused set leaves the file as it was.
TEST_P(EveryLength, EveryCommandOfMiredCli) {
    if (!*MIRED_CLI)
        GTEST_SKIP() << "mired-cli is not built";
    TTempDir Dir("mired-lengths-cli");
    const std::string Save = Dir / "savedat.tvk";
    const std::string Sample = Dir / "sample.tvk";
    const std::vector<std::uint8_t> SampleBytes = MakeSampleSave();
    WriteBytes(Sample, std::string(SampleBytes.begin(), SampleBytes.end()));
    if (LongRun().On && LongRun().Sample > 1)
        std::printf("the other lengths: one in %lu, MIRED_LONG_SEED=%lu%s\n", LongRun().Sample,
                    LongRun().Seed, LongRun().EdgesOnly ? "; quick set: the edges" : "");
    const auto [First, End] = ShardLengths(GetParam());
    for (std::size_t Length = First; Length < End; ++Length) {
        const bool Full = Sampled(Length);
        if (!Full && !InLongRun(Length))
            continue;
        const std::string Old = Content(Length);
        const bool Countries = Length % 2 == 0;
        const std::string Table = Countries ? "countries" : "warlords";
        const std::string Last = Countries ? "37" : "254";
        const std::string Field = Countries ? "Castle=5" : "Armament=1";
        std::vector<std::vector<std::string>> Commands = {
            {MIRED_CLI, "list", Table, Save},
            {MIRED_CLI, "show", Table, Save, Last},
            {MIRED_CLI, "set", Table, Save, Last, Field},
            {MIRED_CLI, "export", Save},
            {MIRED_CLI, "diff", Save, Sample},
        };
        if (Full) {
            const std::string Other = Countries ? "warlords" : "countries";
            Commands.push_back({MIRED_CLI, "list", Other, Save});
            Commands.push_back({MIRED_CLI, "show", Other, Save, std::to_string(Length % 38)});
            Commands.push_back(
                {MIRED_CLI, "set", "countries", Save, "37", "Gold=$10", "FloodControl=7"});
            Commands.push_back(
                {MIRED_CLI, "set", "warlords", Save, std::to_string(Length % 255), "Age=1"});
            Commands.push_back({MIRED_CLI, "export", Save, "--format", "csv", "--table", Table});
        }
        WriteBytes(Save, Old);
        for (const auto& Command : Commands) {
            const std::string What =
                Command[1] + " " + Command[2] + " on " + std::to_string(Length) + " bytes";
            const std::string Before = ReadBytes(Save).value_or("");
            const TRunResult Result = RunProgram(Command);
            ASSERT_FALSE(SanitizerSpoke(Result)) << What << ": " << Result.Err;
            ASSERT_TRUE(Result.ExitCode == 0 || Result.ExitCode == 1)
                << What << ": " << Result.Describe();
            if (Result.ExitCode == 1 && Command[1] != "diff") {
                ASSERT_EQ(Result.Err.rfind("mired-cli: ", 0), 0u)
                    << What << ": " << Result.Describe();
                ASSERT_TRUE(Holds(Save, Before)) << What << ": a refused command changed the file";
            }
            if (Result.ExitCode == 0 && Command[1] == "list") {
                const auto Lines = std::count(Result.Out.begin(), Result.Out.end(), '\n');
                ASSERT_EQ(Lines, Command[2] == "countries" ? 38 : 255) << What;
            }
            if (Command[1] == "set" && Result.ExitCode == 0) {
                ASSERT_EQ(ReadBytes(Save).value_or("").size(), Before.size())
                    << What << ": the file grew";
            }
        }
    }
}

std::string ShardName(const ::testing::TestParamInfo<int>& Info) {
    const std::pair<std::size_t, std::size_t> Lengths = ShardLengths(Info.param);
    return "bytes_" + std::to_string(Lengths.first) + "_to_" + std::to_string(Lengths.second - 1);
}

INSTANTIATE_TEST_SUITE_P(, EveryLength, ::testing::Range(0, Shards), ShardName);

} // namespace
