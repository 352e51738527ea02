// The single-instance guard under stress, in separate processes started as
// the program is started: two copies at the same instant, 200 times, get
// one guard between them; a copy killed with SIGKILL leaves no guard behind,
// 100 times out of 100. Then the same with the real program: copies of
// mired, offscreen, as the system's lock table shows them.

#include <algorithm>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/single_instance.h"
#include "tests/reliability/support.h"

namespace {

/// A probe waiting at the starting gate (its stdin), its report on a pipe.
struct TProbe {
    pid_t Pid = -1;
    FILE* Report = nullptr;

    std::string State() {
        char Line[32] = {};
        if (!std::fgets(Line, sizeof Line, Report))
            return "(nothing)";
        std::string Text = Line;
        if (!Text.empty() && Text.back() == '\n')
            Text.pop_back();
        return Text;
    }
    void End() {
        kill(Pid, SIGKILL);
        WaitProgram(Pid);
        std::fclose(Report);
    }
};

TProbe StartProbe(const std::string& RuntimeDir, int Gate) {
    int Pipe[2];
    EXPECT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
    TProbe Probe;
    Probe.Pid = StartProgram({RELIABILITY_GUARD_PROBE, RuntimeDir, "/nonexistent"}, Gate, Pipe[1]);
    close(Pipe[1]);
    Probe.Report = fdopen(Pipe[0], "r");
    return Probe;
}

/// A private runtime folder, as the session's login makes it.
class GuardStress : public ::testing::Test {
protected:
    void SetUp() override { chmod(Runtime.Path().c_str(), 0700); }
    TTempDir Runtime{"mired-guard"};
};

TEST_F(GuardStress, TwoCopiesStartedTogetherGetOneGuard200Times) {
    int Both = 0;
    for (int Round = 0; Round < 200; ++Round) {
        int Gate[2];
        ASSERT_EQ(pipe2(Gate, O_CLOEXEC), 0);
        TProbe A = StartProbe(Runtime.Path(), Gate[0]);
        TProbe B = StartProbe(Runtime.Path(), Gate[0]);
        close(Gate[0]);
        // Both are blocked on the gate; one write opens it for both.
        ASSERT_EQ(write(Gate[1], "go", 2), 2);
        const std::string First = A.State(), Second = B.State();
        close(Gate[1]);
        A.End();
        B.End();
        const bool One = (First == "Created" && Second == "Exists") ||
                         (First == "Exists" && Second == "Created");
        EXPECT_TRUE(One) << "round " << Round << ": " << First << " and " << Second;
        Both += One;
    }
    std::printf("200 pairs started together: %d times exactly one got the guard\n", Both);
}

TEST_F(GuardStress, KilledCopyLeavesNoGuard100Times) {
    int Started = 0;
    int Gate[2];
    ASSERT_EQ(pipe2(Gate, O_CLOEXEC), 0);
    for (int Round = 0; Round < 100; ++Round) {
        TProbe Holder = StartProbe(Runtime.Path(), Gate[0]);
        ASSERT_EQ(write(Gate[1], "g", 1), 1);
        const std::string State = Holder.State();
        EXPECT_EQ(State, "Created")
            << "round " << Round << ": after a kill -9, a new copy found a guard";
        Started += State == "Created";
        // A copy started now is the second one.
        TProbe Second = StartProbe(Runtime.Path(), Gate[0]);
        ASSERT_EQ(write(Gate[1], "g", 1), 1);
        EXPECT_EQ(Second.State(), "Exists") << "round " << Round;
        Second.End();
        Holder.End();
    }
    close(Gate[0]);
    close(Gate[1]);
    std::printf("100 kills -9 of the running copy: the next copy started %d times\n", Started);
}

// ---- the real program ----

/// The processes holding a flock on Path, from /proc/locks.
std::vector<pid_t> Holders(const std::string& Path) {
    struct stat Info {};
    std::vector<pid_t> Pids;
    if (stat(Path.c_str(), &Info) != 0)
        return Pids;
    std::ifstream Locks("/proc/locks");
    std::string Line;
    while (std::getline(Locks, Line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:2a:5678 0 EOF"
        std::istringstream Fields(Line);
        std::string Number, Kind, Mode, Access, Pid, Id;
        Fields >> Number >> Kind >> Mode >> Access >> Pid >> Id;
        if (Kind != "FLOCK" || Id.empty())
            continue;
        const std::string Inode = Id.substr(Id.rfind(':') + 1);
        if (Inode == std::to_string(Info.st_ino))
            Pids.push_back(static_cast<pid_t>(std::stol(Pid)));
    }
    // The table is read in pieces while it changes, so one lock can come
    // twice: a holder counts once.
    std::sort(Pids.begin(), Pids.end());
    Pids.erase(std::unique(Pids.begin(), Pids.end()), Pids.end());
    return Pids;
}

/// Waits until Path is locked by someone, or half a minute has passed (a
/// loaded machine starts an instrumented program slowly).
std::vector<pid_t> WaitForHolder(const std::string& Path) {
    for (int i = 0; i < 3000; ++i) {
        const std::vector<pid_t> Pids = Holders(Path);
        if (!Pids.empty())
            return Pids;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

bool Alive(pid_t Pid) {
    std::ifstream Status("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    std::getline(Status, Line);
    const std::size_t Close = Line.rfind(')');
    return Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] != 'Z';
}

class RealProgram : public GuardStress {
protected:
    void SetUp() override {
        GuardStress::SetUp();
        if (!*MIRED_EXE)
            GTEST_SKIP() << "the mired executable is not built";
        setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        LockFile = TAppMutex::Acquire(Runtime.Path(), "/nonexistent").FileName();
    }
    TTempDir Config{"mired-guard-config"};
    std::string LockFile;
};

// The copy that gets the guard runs; the other one is the one that shows
// "すでに起動しています" (its box waits for a click offscreen, so it is
// ended here), and never holds the guard.
TEST_F(RealProgram, TwoCopiesStartedTogetherOneRuns) {
    for (int Round = 0; Round < 10; ++Round) {
        const pid_t A = StartProgram({MIRED_EXE});
        const pid_t B = StartProgram({MIRED_EXE});
        const std::vector<pid_t> Held = WaitForHolder(LockFile);
        ASSERT_EQ(Held.size(), 1u) << "round " << Round;
        EXPECT_TRUE(Held[0] == A || Held[0] == B) << "round " << Round;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Read again until the table shows a holder: a read of a table that
        // another program's locks change meanwhile can miss a line.
        EXPECT_EQ(WaitForHolder(LockFile), Held)
            << "round " << Round << ": the guard changed hands";
        kill(A, SIGKILL);
        kill(B, SIGKILL);
        WaitProgram(A);
        WaitProgram(B);
    }
}

TEST_F(RealProgram, KilledCopyLetsTheNextOneRun) {
    pid_t Running = StartProgram({MIRED_EXE});
    ASSERT_EQ(WaitForHolder(LockFile), std::vector<pid_t>{Running});
    for (int Round = 0; Round < 10; ++Round) {
        kill(Running, SIGKILL);
        WaitProgram(Running);
        Running = StartProgram({MIRED_EXE});
        EXPECT_EQ(WaitForHolder(LockFile), std::vector<pid_t>{Running}) << "round " << Round;
        EXPECT_TRUE(Alive(Running)) << "round " << Round;
    }
    kill(Running, SIGKILL);
    WaitProgram(Running);
}

} // namespace
