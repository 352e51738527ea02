/*
 * Checks the guard that lets one copy of the program run, as it works on a POSIX system: where
 * Acquire puts its file, which folders it passes over or refuses, and when the guard is free
 * again. Each test hands Acquire a fresh temporary root in the place of /tmp, so tests do not meet
 * each other's guards. Where another process must hold the guard, the test forks children that
 * report their state as one digit through a pipe and then wait to be killed. The tests of folders
 * take their rows from tables, arrange what a row describes, and compare state, file name or
 * message.
 */
#include "app/single_instance.h"
#include "row_name.h"
#include "temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

/// A private temporary folder standing for /tmp, removed afterwards.
class TempRoot : public ::testing::Test {
protected:
    // The effective user id ends the name, so a user with id 1000 is expected to get Root +
    // "/mired-1000".
    std::string OwnDir() const { return Root + "/mired-" + std::to_string(geteuid()); }

    const TTempDir Temp{"mired-guard"};
    // Members are built in the order they are declared, so Root must stay below Temp, whose path
    // it copies.
    const std::string Root = Temp.Path();
};

mode_t ModeOf(const std::string& Path) {
    // lstat looks at the entry itself, so a symbolic link would not pass with its target's mode.
    struct stat Info;
    EXPECT_EQ(lstat(Path.c_str(), &Info), 0) << Path;
    // Drops the file type bits and keeps the rest, so that a folder's 040700 compares as plain
    // 0700.
    return Info.st_mode & 07777;
}

/// Runs Acquire in a child process that keeps whatever it got until it is
/// killed; returns the child's id once the attempt has been made, and its
/// state through State.
pid_t HoldInChild(const std::string& RuntimeDir, const std::string& Root,
                  TAppMutex::TState& State) {
    int Pipe[2];
    EXPECT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        TAppMutex Guard = TAppMutex::Acquire(RuntimeDir, Root);
        // The state travels as a single character, '0' plus its value, and the parent takes the
        // '0' off again.
        const char Byte = static_cast<char>('0' + Guard.State());
        if (write(Pipe[1], &Byte, 1) != 1)
            _exit(2);
        // Guard lives in this block, so the child must not leave it. pause returns after a handled
        // signal, hence the loop.
        for (;;)
            pause();
    }
    // With the parent's own write end closed, a child that dies before writing makes the read
    // return 0, and the expectation fails instead of waiting forever.
    close(Pipe[1]);
    char Byte = 0;
    EXPECT_EQ(read(Pipe[0], &Byte, 1), 1);
    close(Pipe[0]);
    State = static_cast<TAppMutex::TState>(Byte - '0');
    return Child;
}

// SIGKILL cannot be caught, so the child releases nothing by its own code. Once waitpid returns,
// the system has closed the child's files and dropped their locks, and the next Acquire sees the
// result.
void KillAndReap(pid_t Child) {
    kill(Child, SIGKILL);
    int Status = 0;
    waitpid(Child, &Status, 0);
}

TEST_F(TempRoot, FirstCopyCreatesThePrivateFolderAndTheGuard) {
    TAppMutex Guard = TAppMutex::Acquire("", Root);
    EXPECT_EQ(Guard.State(), TAppMutex::Created);
    EXPECT_EQ(Guard.FileName(), OwnDir() + "/AppMutex.mired");
    EXPECT_EQ(Guard.ErrMsg(), "");
    EXPECT_EQ(ModeOf(OwnDir()), 0700u);
    // Checks that group and others have no access; the owner's bits are left open.
    EXPECT_EQ(ModeOf(Guard.FileName()) & 077, 0u);
}

TEST_F(TempRoot, SecondCopyFindsTheGuardUntilTheFirstLetsGo) {
    {
        // Both guards belong to one process. A plain fcntl record lock would not conflict here, so
        // the guard has to exclude a second holder within the same process too.
        TAppMutex First = TAppMutex::Acquire("", Root);
        ASSERT_EQ(First.State(), TAppMutex::Created);
        TAppMutex Second = TAppMutex::Acquire("", Root);
        EXPECT_EQ(Second.State(), TAppMutex::Exists);
        EXPECT_EQ(Second.ErrMsg(), "");
    }
    // The file stays behind; only the holder's lock made it a guard.
    ASSERT_TRUE(fs::exists(OwnDir() + "/AppMutex.mired"));
    // The temporary guard is destroyed at the end of this statement, so nothing stays held.
    EXPECT_EQ(TAppMutex::Acquire("", Root).State(), TAppMutex::Created);
}

TEST_F(TempRoot, GuardGoesWithAKilledProcess) {
    TAppMutex::TState ChildState;
    const pid_t Child = HoldInChild("", Root, ChildState);
    ASSERT_EQ(ChildState, TAppMutex::Created);
    EXPECT_EQ(TAppMutex::Acquire("", Root).State(), TAppMutex::Exists);
    KillAndReap(Child);
    EXPECT_EQ(TAppMutex::Acquire("", Root).State(), TAppMutex::Created);
}

TEST_F(TempRoot, CopiesStartedAtTheSameInstantGetOneGuard) {
    constexpr int Rounds = 20;
    constexpr int Copies = 8;
    // Root is the same in all rounds: the first also races to make the folder and the file, the
    // later ones find both left behind and race for the guard alone.
    for (int Round = 0; Round < Rounds; ++Round) {
        // Every child waits on the start pipe, so they all try at once when
        // it closes.
        int Start[2];
        int Result[2];
        ASSERT_EQ(pipe(Start), 0);
        ASSERT_EQ(pipe(Result), 0);
        std::vector<pid_t> Children;
        for (int I = 0; I < Copies; ++I) {
            const pid_t Child = fork();
            if (Child == 0) {
                // A child inherits the write end as well. If one kept it open, the start pipe
                // would never reach its end and the children would go on waiting.
                close(Start[1]);
                close(Result[0]);
                char Byte;
                // End of file gives 0 and ends the wait; a call interrupted by a signal gives -1
                // with EINTR and is repeated.
                while (read(Start[0], &Byte, 1) < 0 && errno == EINTR) {
                }
                TAppMutex Guard = TAppMutex::Acquire("", Root);
                Byte = static_cast<char>('0' + Guard.State());
                if (write(Result[1], &Byte, 1) != 1)
                    _exit(2);
                for (;;)
                    pause();
            }
            Children.push_back(Child);
        }
        close(Start[0]);
        close(Result[1]);
        // Closes the last write end, which lets the waiting children go together.
        close(Start[1]);
        int Created = 0;
        int Exists = 0;
        for (int I = 0; I < Copies; ++I) {
            char Byte = 0;
            // The digits come in any order. No child is killed before all eight are read, so a
            // slow one cannot get a guard that an early one has already given up.
            ASSERT_EQ(read(Result[0], &Byte, 1), 1);
            Created += Byte == '0' + TAppMutex::Created;
            Exists += Byte == '0' + TAppMutex::Exists;
        }
        close(Result[0]);
        for (const pid_t Child : Children)
            KillAndReap(Child);
        // Eight copies must give one Created and seven Exists. An Unavailable counts for neither
        // and so fails the second check.
        ASSERT_EQ(Created, 1) << "round " << Round;
        ASSERT_EQ(Exists, Copies - 1) << "round " << Round;
    }
}

TEST_F(TempRoot, PrivateRuntimeFolderIsUsed) {
    const std::string Runtime = Root + "/run";
    ASSERT_EQ(mkdir(Runtime.c_str(), 0700), 0);
    TAppMutex Guard = TAppMutex::Acquire(Runtime, Root);
    EXPECT_EQ(Guard.State(), TAppMutex::Created);
    EXPECT_EQ(Guard.FileName(), Runtime + "/AppMutex.mired");
    // The fallback folder must not even be made when the runtime folder is accepted.
    EXPECT_FALSE(fs::exists(OwnDir()));
}

TEST_F(TempRoot, CopiesWithDifferentRuntimeFoldersAreDifferentSessions) {
    const std::string RunA = Root + "/a";
    const std::string RunB = Root + "/b";
    ASSERT_EQ(mkdir(RunA.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(RunB.c_str(), 0700), 0);
    TAppMutex A = TAppMutex::Acquire(RunA, Root);
    TAppMutex B = TAppMutex::Acquire(RunB, Root);
    // Had both calls fallen back to Root, they would share one file and B would be Exists.
    EXPECT_EQ(A.State(), TAppMutex::Created);
    EXPECT_EQ(B.State(), TAppMutex::Created);
}

// How a row sets up the runtime folder: an empty string, a relative path, a path that nobody made,
// or a folder made with the row's mode.
enum TRuntimeKind { Unset, AsGiven, Absent, Made };

struct RuntimeCase {
    const char* Name;
    TRuntimeKind Kind;
    mode_t Mode; // for Made: the folder's mode
};

class RuntimeFolderPassedOver : public TempRoot,
                                public ::testing::WithParamInterface<RuntimeCase> {};

TEST_P(RuntimeFolderPassedOver, FallsBackToThePrivateTempFolder) {
    const RuntimeCase& Case = GetParam();
    std::string Runtime;
    switch (Case.Kind) {
    case Unset:
        break;
    case AsGiven:
        Runtime = "run";
        break;
    case Absent:
        Runtime = Root + "/absent";
        break;
    case Made:
        Runtime = Root + "/run";
        ASSERT_EQ(mkdir(Runtime.c_str(), 0700), 0);
        // The umask cuts the mode given to mkdir: under 022, 0770 would come out as 0750. chmod
        // sets the row's mode exactly.
        ASSERT_EQ(chmod(Runtime.c_str(), Case.Mode), 0);
        break;
    }
    TAppMutex Guard = TAppMutex::Acquire(Runtime, Root);
    // An unsuitable runtime folder is no error: the guard is still obtained, in the fallback
    // folder.
    EXPECT_EQ(Guard.State(), TAppMutex::Created);
    EXPECT_EQ(Guard.FileName(), OwnDir() + "/AppMutex.mired");
}

const RuntimeCase RuntimeCases[] = {
    {"Unset", Unset, 0},          {"Relative", AsGiven, 0},    {"Missing", Absent, 0},
    {"OpenToOthers", Made, 0755}, {"OpenToGroup", Made, 0770},
};

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeFolderPassedOver, ::testing::ValuesIn(RuntimeCases),
                         RowName);

// Somebody else's making in /tmp must never pass for ours; the guard is then
// unavailable with the reason, and the program runs without it.
struct UnsafeCase {
    const char* Name;
    // Puts something in the private folder's place before Acquire looks there; Root is for a case
    // that needs a second path.
    void (*Plant)(const std::string& Dir, const std::string& Root);
    const char* Reason; // what follows "フォルダ <dir> "
};

void PlantOpenFolder(const std::string& Dir, const std::string&) {
    ASSERT_EQ(mkdir(Dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(Dir.c_str(), 0777), 0);
}

void PlantGroupFolder(const std::string& Dir, const std::string&) {
    ASSERT_EQ(mkdir(Dir.c_str(), 0750), 0);
    ASSERT_EQ(chmod(Dir.c_str(), 0750), 0);
}

// The target is itself a private folder of this user, so the link is the one ground for refusal.
void PlantLink(const std::string& Dir, const std::string& Root) {
    const std::string Target = Root + "/elsewhere";
    ASSERT_EQ(mkdir(Target.c_str(), 0700), 0);
    ASSERT_EQ(symlink(Target.c_str(), Dir.c_str()), 0);
}

void PlantFile(const std::string& Dir, const std::string&) {
    const int Handle = open(Dir.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(Handle, 0);
    close(Handle);
}

class UnsafePrivateFolder : public TempRoot, public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafePrivateFolder, IsRefusedWithTheReason) {
    const UnsafeCase& Case = GetParam();
    Case.Plant(OwnDir(), Root);
    TAppMutex Guard = TAppMutex::Acquire("", Root);
    EXPECT_EQ(Guard.State(), TAppMutex::Unavailable);
    EXPECT_EQ(Guard.ErrMsg(), "フォルダ " + OwnDir() + " " + Case.Reason);
    // For the link this path leads into its target, so the check also shows that nothing was
    // created there.
    EXPECT_FALSE(fs::exists(OwnDir() + "/AppMutex.mired"));
}

// The last row holds the system's own text for ENOTDIR, so it depends on the C library's wording
// and language.
const UnsafeCase UnsafeCases[] = {
    {"OpenToEverybody", PlantOpenFolder,
     "は安全ではありません（ほかのユーザーにも開かれています）"},
    {"OpenToGroup", PlantGroupFolder, "は安全ではありません（ほかのユーザーにも開かれています）"},
    {"SymbolicLink", PlantLink, "がシンボリックリンクです"},
    {"RegularFile", PlantFile, "を開けません（Not a directory）"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnsafePrivateFolder, ::testing::ValuesIn(UnsafeCases), RowName);

TEST_F(TempRoot, FolderOfAnotherUserIsRefused) {
    ASSERT_EQ(mkdir(OwnDir().c_str(), 0700), 0);
    // chown is tried only as root. The mode stays 0700, which leaves the owner as the ground for
    // refusal.
    if (geteuid() != 0 || chown(OwnDir().c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    TAppMutex Guard = TAppMutex::Acquire("", Root);
    EXPECT_EQ(Guard.State(), TAppMutex::Unavailable);
    EXPECT_EQ(Guard.ErrMsg(),
              "フォルダ " + OwnDir() + " は安全ではありません（所有者がほかのユーザーです）");
}

TEST_F(TempRoot, GuardThatCannotBeOpenedIsUnavailable) {
    const std::string Runtime = Root + "/run";
    ASSERT_EQ(mkdir(Runtime.c_str(), 0700), 0);
    // A folder in the guard file's place cannot be opened for writing even by root, whom file
    // permissions would not stop.
    ASSERT_EQ(mkdir((Runtime + "/AppMutex.mired").c_str(), 0700), 0);
    TAppMutex Guard = TAppMutex::Acquire(Runtime, Root);
    // Once the runtime folder is accepted, a failure inside it is reported and not retried under
    // Root.
    EXPECT_EQ(Guard.State(), TAppMutex::Unavailable);
    EXPECT_EQ(Guard.ErrMsg(),
              "ファイル " + Runtime + "/AppMutex.mired を開けません（Is a directory）");
}

} // namespace
