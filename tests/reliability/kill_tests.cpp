// kill -9 at random moments while a large save is written again and again.
//
// reliability_save loop loads a 64 MiB save, fills it with the next
// generation of its pattern, backs it up and saves it, round after round,
// until it is killed after a random delay of up to a few saves' time. After
// every kill the save must be one whole generation, the .BAK another, and
// nothing else may be in the folder but a temporary of a killed save, which
// the next save removes.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reliability/support.h"

namespace {

constexpr std::size_t ImageSize = 64u << 20;
constexpr int Shards = 4;

/// The generation a file holds, when it is one generation of the loop's
/// pattern from its first byte to its last.
std::optional<std::uint32_t> Generation(const std::optional<std::string>& Bytes) {
    if (!Bytes || Bytes->size() != ImageSize)
        return std::nullopt;
    const auto* Words = reinterpret_cast<const unsigned char*>(Bytes->data());
    const auto Word = [Words](std::size_t i, int Half) {
        std::uint32_t Value;
        std::memcpy(&Value, Words + 8 * i + 4 * static_cast<std::size_t>(Half), 4);
        return Value; // the test machines are little-endian, like the file
    };
    const std::uint32_t Gen = Word(0, 1);
    for (std::size_t i = 0; i < ImageSize / 8; ++i)
        if (Word(i, 0) != i || Word(i, 1) != Gen)
            return std::nullopt;
    return Gen;
}

bool IsTemporaryName(const std::string& Name) {
    return std::regex_match(Name, std::regex(R"(\.savedat\.(tvk|BAK)\.~mired-\d+-[0-9a-f]+)"));
}

std::vector<std::string> Leftovers(const std::string& Dir) {
    std::vector<std::string> Names;
    for (const std::string& Name : ListNames(Dir))
        if (Name != "savedat.tvk" && Name != "savedat.BAK")
            Names.push_back(Name);
    return Names;
}

/// How long one round of the loop takes here, from a few undisturbed rounds.
std::chrono::microseconds SaveTime(const std::string& Save) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return std::chrono::milliseconds(200);
    const pid_t Pid = StartProgram({RELIABILITY_SAVE_TOOL, "loop", Save}, -1, Pipe[1]);
    close(Pipe[1]);
    FILE* Lines = fdopen(Pipe[0], "r");
    char Line[64];
    auto First = std::chrono::steady_clock::now();
    auto Last = First;
    int Saves = 0;
    while (Saves < 4 && std::fgets(Line, sizeof Line, Lines)) {
        Last = std::chrono::steady_clock::now();
        if (++Saves == 1)
            First = Last;
    }
    kill(Pid, SIGKILL);
    WaitProgram(Pid);
    std::fclose(Lines);
    if (Saves < 2)
        return std::chrono::milliseconds(200);
    return std::chrono::duration_cast<std::chrono::microseconds>(Last - First) / (Saves - 1);
}

int Rounds() {
    const char* Text = std::getenv("MIRED_KILL_ROUNDS");
    const int Total = Text ? std::atoi(Text) : 100;
    return (std::max(Total, Shards) + Shards - 1) / Shards;
}

class KillDuringSaves : public ::testing::TestWithParam<int> {};

TEST_P(KillDuringSaves, FileIsAlwaysOneWholeGeneration) {
    TTempDir Dir("mired-kill");
    const std::string Save = Dir / "savedat.tvk";
    const TRunResult Made =
        RunProgram({RELIABILITY_SAVE_TOOL, "make", Save, std::to_string(ImageSize)});
    ASSERT_EQ(Made.ExitCode, 0) << Made.Describe();
    const std::chrono::microseconds OneSave = SaveTime(Save);

    const unsigned Seed = std::random_device()();
    std::mt19937 Random(Seed);
    SCOPED_TRACE("seed " + std::to_string(Seed));
    // Up to three saves' time: most kills land inside a load, a backup or a
    // save, some in the gaps between them.
    std::uniform_int_distribution<long> Delay(0, 3 * OneSave.count());

    std::uint32_t Last = *Generation(ReadBytes(Save));
    int Advanced = 0, WithTemporary = 0;
    const int Count = Rounds();
    for (int Round = 0; Round < Count; ++Round) {
        const pid_t Pid = StartProgram({RELIABILITY_SAVE_TOOL, "loop", Save});
        std::this_thread::sleep_for(std::chrono::microseconds(Delay(Random)));
        kill(Pid, SIGKILL);
        const TRunResult Ended = WaitProgram(Pid);
        ASSERT_EQ(Ended.Signal, SIGKILL) << "the loop ended by itself: " << Ended.Describe();

        const std::optional<std::uint32_t> Now = Generation(ReadBytes(Save));
        ASSERT_TRUE(Now) << "round " << Round << ": the save is not one whole generation";
        ASSERT_GE(*Now, Last) << "round " << Round << ": the save went back";
        Advanced += *Now > Last;
        Last = *Now;
        if (ReadBytes(Dir / "savedat.BAK")) {
            ASSERT_TRUE(Generation(ReadBytes(Dir / "savedat.BAK")))
                << "round " << Round << ": the .BAK is not one whole generation";
        }
        const std::vector<std::string> Strays = Leftovers(Dir.Path());
        WithTemporary += !Strays.empty();
        for (const std::string& Name : Strays)
            ASSERT_TRUE(IsTemporaryName(Name)) << "round " << Round << ": a stray file " << Name;
    }
    // One more save, undisturbed, clears what killed saves left.
    const TRunResult Final = RunProgram({RELIABILITY_SAVE_TOOL, "edit", Save});
    EXPECT_EQ(Final.ExitCode, 0) << Final.Describe();
    EXPECT_EQ(Leftovers(Dir.Path()), std::vector<std::string>{});
    std::printf("%d kills during saves of %zu MiB (one save: %lld ms): every time one whole "
                "generation, %d after a new one, %d with a temporary left for the next save\n",
                Count, ImageSize >> 20, static_cast<long long>(OneSave.count() / 1000), Advanced,
                WithTemporary);
}

INSTANTIATE_TEST_SUITE_P(, KillDuringSaves, ::testing::Range(0, Shards),
                         [](const auto& Info) { return "shard" + std::to_string(Info.param); });

} // namespace
