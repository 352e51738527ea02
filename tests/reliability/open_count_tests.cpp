// How often one write opens the save: mired-cli's set, import and restore run
// once under strace, and every open of the save's path (by its name, or by
// its final name relative to a descriptor of its folder) is counted. The
// lock's open is the one the load, the changed-on-disk check, the history's
// copy, the backup's source and the replacement's look at the old file all
// go through; the replacement itself makes a new file beside it. A step that
// works the file out again from its name shows here as a third open.

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reliability/support.h"

namespace {

struct TOpenRow {
    const char* Name;
    /// The command after the save's first write (which puts a version into
    /// the history for the restore).
    std::vector<std::string> (*Command)(const std::string& Save, const std::string& Data);
};

void PrintTo(const TOpenRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

std::vector<std::string> SetCommand(const std::string& Save, const std::string&) {
    return {MIRED_CLI, "set", "countries", Save, "0", "Gold=4321"};
}

std::vector<std::string> ImportCommand(const std::string& Save, const std::string& Data) {
    return {MIRED_CLI, "import", Save, Data};
}

std::vector<std::string> RestoreCommand(const std::string& Save, const std::string&) {
    return {MIRED_CLI, "history", Save, "--restore", "1"};
}

/// The opens in the strace -yy log Log of the file Dir/Name.
int OpensOf(const std::string& Log, const std::string& Dir, const std::string& Name) {
    std::istringstream Lines(Log);
    std::string Line;
    int Count = 0;
    const std::string ByPath = "\"" + Dir + "/" + Name + "\"";
    const std::string InFolder = "<" + Dir + ">, \"" + Name + "\"";
    while (std::getline(Lines, Line)) {
        const bool Opens = Line.find(" open(") != std::string::npos ||
                           Line.find(" openat(") != std::string::npos ||
                           Line.find(" openat2(") != std::string::npos ||
                           Line.find(" creat(") != std::string::npos;
        if (Opens &&
            (Line.find(ByPath) != std::string::npos || Line.find(InFolder) != std::string::npos))
            ++Count;
    }
    return Count;
}

class SaveOpens : public ::testing::TestWithParam<TOpenRow> {};

TEST_P(SaveOpens, OneWriteOpensTheSaveAtMostTwice) {
    if (access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed (Debian package strace)";
    if (std::string(MIRED_CLI).empty())
        GTEST_SKIP() << "mired-cli is not built";
    TTempDir Root("mired-opens");
    const std::string Dir = Root / "save";
    ASSERT_EQ(mkdir(Dir.c_str(), 0755), 0);
    const std::string Save = Dir + "/savedat.tvk";
    const std::string Data = Root / "records.json";
    WriteBytes(Save, RandomBytes(16384, 7));
    WriteBytes(Data, R"({"countries":[{"index":0,"Gold":1234},{"index":5,"Castle":77}]})");
    const TRunOptions Options = {std::nullopt, {"XDG_DATA_HOME=" + (Root / "data")}, 60};
    // A first write, so that the history holds the version before it.
    const TRunResult First =
        RunProgram({MIRED_CLI, "set", "countries", Save, "0", "Gold=99"}, Options);
    ASSERT_EQ(First.ExitCode, 0) << First.Describe();

    const std::string LogPath = Root / "opens.log";
    std::vector<std::string> Argv = {
        "/usr/bin/strace", "-f", "-yy", "-qq", "-e", "trace=open,openat,openat2,creat", "-o",
        LogPath,           "--"};
    const std::vector<std::string> Command = GetParam().Command(Save, Data);
    Argv.insert(Argv.end(), Command.begin(), Command.end());
    TRunOptions Traced = Options;
    // LeakSanitizer stops the world with ptrace, which strace already holds.
    Traced.Environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    const std::string Before = ReadBytes(Save).value_or("");
    const TRunResult Result = RunProgram(Argv, Traced);
    ASSERT_EQ(Result.ExitCode, 0) << Result.Describe();
    ASSERT_NE(ReadBytes(Save).value_or(""), Before) << "the command wrote nothing";
    ASSERT_TRUE(Holds(Dir + "/savedat.BAK", Before)) << "the backup is not the save before";

    const std::string Log = ReadBytes(LogPath).value_or("");
    ASSERT_FALSE(Log.empty());
    EXPECT_LE(OpensOf(Log, Dir, "savedat.tvk"), 2) << Log;
    EXPECT_GE(OpensOf(Log, Dir, "savedat.tvk"), 1) << "the count sees no open at all";
}

const TOpenRow OpenRows[] = {
    {"set", SetCommand},
    {"import", ImportCommand},
    {"restore", RestoreCommand},
};

INSTANTIATE_TEST_SUITE_P(Cli, SaveOpens, ::testing::ValuesIn(OpenRows),
                         [](const ::testing::TestParamInfo<TOpenRow>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
