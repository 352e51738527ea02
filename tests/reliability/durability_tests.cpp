// A write whose rename has happened is a write: a failure of the folder's
// sync after it (EIO, ENOSPC from fsync of the save's folder, as a failing
// disk gives it) must not be told as "nothing written" while the new save is
// in place, nor throw away the backup that holds the old one. The outcome is
// success with a warning that the write may not survive a power cut, and
// the .BAK holds the old save as after any write.
//
// The fault is put on the one call by strace: the save is run once to find
// the folder's fsync that follows the save's rename, then again with that
// call failing.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reliability/support.h"

namespace {

struct TDurabilityCase {
    const char* Name;
    const char* Error; ///< strace's name of the errno value
    const char* Cause; ///< its text
};

void PrintTo(const TDurabilityCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class FolderSyncAfterTheRename : public ::testing::TestWithParam<TDurabilityCase> {};

/// Which fsync (counted as strace counts calls for when=) is the first one
/// of Folder after the rename onto Save, in a strace -f -yy log; 0 for none.
int FolderSyncAfterRename(const std::string& Log, const std::string& Folder,
                          const std::string& Save) {
    bool Renamed = false;
    for (const TCall& Call : ParseCalls(Log)) {
        if (Call.Name.rfind("rename", 0) == 0 &&
            Call.Line.find("\"" + Save + "\")") != std::string::npos)
            Renamed = true;
        if (Renamed && Call.Name == "fsync" &&
            Call.Line.find("<" + Folder + ">)") != std::string::npos)
            return Call.Occurrence;
    }
    return 0;
}

TEST_P(FolderSyncAfterTheRename, IsAWriteWithAWarningAndTheBackUpInPlace) {
    if (access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed (Debian package strace)";
    if (std::string(MIRED_CLI).empty())
        GTEST_SKIP() << "mired-cli is not built";
    TTempDir Root("mired-durability");
    const std::string Folder = Root / "save";
    const std::string Save = Folder + "/savedat.tvk";
    const std::string BackUp = Folder + "/savedat.BAK";
    ASSERT_EQ(mkdir(Folder.c_str(), 0755), 0);
    const std::string Old = RandomBytes(16384, 1);
    const std::string OlderBackUp = RandomBytes(16384, 2);
    const auto Reset = [&] {
        EmptyDir(Folder);
        WriteBytes(Save, Old);
        WriteBytes(BackUp, OlderBackUp);
    };
    const std::vector<std::string> Set = {MIRED_CLI, "set", "countries", Save, "0", "Gold=1234"};
    const TRunOptions Options = {
        std::nullopt, {"ASAN_OPTIONS=detect_leaks=0", "MIRED_HISTORY_KEEP=0"}, 60};
    const auto Traced = [&](const std::string& Inject) {
        std::vector<std::string> Argv = {"/usr/bin/strace", "-f", "-yy", "-s", "256", "-o",
                                         Root / "log"};
        if (!Inject.empty()) {
            Argv.push_back("-e");
            Argv.push_back("inject=" + Inject);
        }
        Argv.push_back("--");
        Argv.insert(Argv.end(), Set.begin(), Set.end());
        return Argv;
    };

    Reset();
    const TRunResult Clean = RunProgram(Traced(""), Options);
    ASSERT_EQ(Clean.ExitCode, 0) << Clean.Describe();
    const std::string New = ReadBytes(Save).value_or("");
    ASSERT_NE(New, Old);
    const int Sync =
        FolderSyncAfterRename(ReadBytes(Root / "log").value_or(""), Folder, "savedat.tvk");
    ASSERT_GT(Sync, 0) << "no sync of the folder after the save's rename";

    Reset();
    const TRunResult Result = RunProgram(
        Traced(std::string("fsync:error=") + GetParam().Error + ":when=" + std::to_string(Sync)),
        Options);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
    EXPECT_EQ(Result.Err, "mired-cli: warning: " + Save +
                              " was written, but its folder could not be synced (" +
                              GetParam().Cause + "): a power cut may still undo the write\n");
    const unsigned Gold = static_cast<unsigned>(static_cast<unsigned char>(Old[13372 + 12])) |
                          static_cast<unsigned>(static_cast<unsigned char>(Old[13372 + 13])) << 8;
    EXPECT_EQ(Result.Out, "Gold: " + std::to_string(Gold) + " -> 1234\n");
    EXPECT_TRUE(Holds(Save, New));
    EXPECT_TRUE(Holds(BackUp, Old)) << "the staged backup was not put in place";
    EXPECT_EQ(ListNames(Folder), (std::vector<std::string>{"savedat.BAK", "savedat.tvk"}));
}

INSTANTIATE_TEST_SUITE_P(, FolderSyncAfterTheRename,
                         ::testing::Values(TDurabilityCase{"EIO", "EIO", "Input/output error"},
                                           TDurabilityCase{"ENOSPC", "ENOSPC",
                                                           "No space left on device"}),
                         [](const ::testing::TestParamInfo<TDurabilityCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
