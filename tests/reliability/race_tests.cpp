// Two mired-cli writers on one save at once: each pair of `set` runs,
// started together, changes a field of its own; afterwards the save must hold
// both changes and both runs must have said so. The advisory lock on the save
// makes the second wait and read the first's result; without it one change
// is lost while both runs succeed.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reliability/support.h"

namespace {

constexpr std::size_t WarlordAge = 2150 + 16;   // warlord 0's Age, one byte
constexpr std::size_t CountryGold = 13372 + 12; // country 0's Gold, two bytes

int Pairs() {
    const char* Text = std::getenv("MIRED_RACE_PAIRS");
    return Text != nullptr && std::atoi(Text) > 0 ? std::atoi(Text) : 20;
}

TEST(ConcurrentWrites, BothChangesArriveAndBothRunsSucceed) {
    if (!*MIRED_CLI)
        GTEST_SKIP() << "mired-cli is not built";
    TTempDir Dir("mired-race");
    const std::string Save = Dir / "savedat.tvk";
    std::string Base = RandomBytes(16384, 5);
    Base[WarlordAge] = 1;
    Base[CountryGold] = 2;
    Base[CountryGold + 1] = 0;
    int Lost = 0;
    for (int Round = 0; Round < Pairs(); ++Round) {
        WriteBytes(Save, Base);
        const pid_t A = StartProgram({MIRED_CLI, "set", "warlords", Save, "0", "Age=11"});
        const pid_t B = StartProgram({MIRED_CLI, "set", "countries", Save, "0", "Gold=22"});
        const TRunResult ResultA = WaitProgram(A);
        const TRunResult ResultB = WaitProgram(B);
        ASSERT_EQ(ResultA.ExitCode, 0) << "round " << Round;
        ASSERT_EQ(ResultB.ExitCode, 0) << "round " << Round;
        const std::optional<std::string> After = ReadBytes(Save);
        ASSERT_TRUE(After);
        if ((*After)[WarlordAge] != 11 || (*After)[CountryGold] != 22)
            ++Lost;
    }
    EXPECT_EQ(Lost, 0) << "of " << Pairs() << " pairs, " << Lost << " lost a change";
}

} // namespace
