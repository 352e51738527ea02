// Faults at every file-system call of one save.
//
// A save is run once under strace to list its calls: every call that names
// the save's folder or the import data, by path or by descriptor (with -yy
// strace prints the file behind each descriptor). Then, for each of these
// calls, the save is run again from the same files with that call failing
// (ENOSPC, EIO, EACCES once or from that call on, EINTR once) or with the
// process killed as it enters it. Whatever happens, the save file holds its
// old bytes or all the new ones, the .BAK is the old save or what it was,
// nothing else is left in the folder, and the program's end tells the truth:
// success only when the new file is in place, a failure with its message.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reliability/support.h"

namespace {

enum class TSubject { Save, CliSet, CliImport };

struct TFault {
    const char* Name;
    const char* Action; ///< strace's inject action
    bool Persistent;    ///< from that call on, not only at it
};

struct TRow {
    TSubject Subject;
    TFault Fault;
};

const TFault Faults[] = {
    {"ENOSPC_once", "error=ENOSPC", false}, {"ENOSPC_on", "error=ENOSPC", true},
    {"EIO_once", "error=EIO", false},       {"EIO_on", "error=EIO", true},
    {"EACCES_once", "error=EACCES", false}, {"EACCES_on", "error=EACCES", true},
    {"EINTR_once", "error=EINTR", false},   {"SIGKILL", "signal=KILL", false},
};

const char SubjectNames[][12] = {"save", "cli_set", "cli_import"};
void PrintTo(const TRow& Row, std::ostream* Out);

const char BackUpFailure[] = "バックアップ処理でエラーが発生しました。";

bool HaveStrace() {
    return access("/usr/bin/strace", X_OK) == 0;
}

/// Whether a call works on a file under Root: a path argument or a
/// descriptor that strace shows as one.
bool TouchesTree(const TCall& Call, const std::string& Root) {
    if (Call.Name == "execve")
        return false;
    return Call.Line.find("\"" + Root + "/") != std::string::npos ||
           Call.Line.find("<" + Root + "/") != std::string::npos;
}

unsigned ModeOf(const std::string& Path) {
    struct stat Info {};
    return stat(Path.c_str(), &Info) == 0 ? Info.st_mode & 07777u : 0u;
}

/// What the save folder holds besides the save and its .BAK.
std::vector<std::string> Leftovers(const std::string& Dir) {
    std::vector<std::string> Names = ListNames(Dir);
    Names.erase(std::remove_if(Names.begin(), Names.end(),
                               [](const std::string& Name) {
                                   return Name == "savedat.tvk" || Name == "savedat.BAK";
                               }),
                Names.end());
    return Names;
}

/// A temporary of the save or of its .BAK: ".savedat.tvk.~mired-<pid>-<random>".
bool IsTemporaryName(const std::string& Name) {
    return std::regex_match(Name, std::regex(R"(\.savedat\.(tvk|BAK)\.~mired-\d+-[0-9a-f]+)"));
}

/// Whether the log shows a write of Prefix to stderr, which itself failed.
bool TriedToSay(const std::string& Log, const std::string& Prefix) {
    std::istringstream Lines(Log);
    std::string Line;
    while (std::getline(Lines, Line)) {
        const std::size_t Call = Line.find(" write(2<");
        if (Call != std::string::npos && Line.find("\"" + Prefix, Call) != std::string::npos)
            return true;
    }
    return false;
}

/// The files of one save: the save folder with the save and an older .BAK,
/// and a data folder with what import reads.
class TScene {
public:
    explicit TScene(const std::string& Prefix) : FRoot(Prefix) {}

    std::string Root() const { return FRoot.Path(); }
    std::string SaveDir() const { return FRoot / "save"; }
    std::string SaveFile() const { return SaveDir() + "/savedat.tvk"; }
    std::string BackUpFile() const { return SaveDir() + "/savedat.BAK"; }
    std::string DataFile() const { return FRoot / "data/records.json"; }

    static std::string OldSave() { return RandomBytes(16384, 1); }
    static std::string OldBackUp() { return RandomBytes(16384, 2); }
    static std::string Data() {
        return R"({"countries":[{"index":0,"Gold":4321},{"index":5,"Castle":77}]})";
    }

    void Reset() const {
        mkdir(SaveDir().c_str(), 0755);
        mkdir((FRoot / "data").c_str(), 0755);
        EmptyDir(SaveDir());
        WriteBytes(SaveFile(), OldSave());
        // Not the default mode, so that a replacement with the default shows.
        chmod(SaveFile().c_str(), 0600);
        WriteBytes(BackUpFile(), OldBackUp());
        WriteBytes(DataFile(), Data());
    }

    std::vector<std::string> Command(TSubject Subject) const {
        switch (Subject) {
        case TSubject::Save:
            return {RELIABILITY_SAVE_TOOL, "edit", SaveFile()};
        case TSubject::CliSet:
            return {MIRED_CLI, "set", "countries", SaveFile(), "0", "Gold=1234"};
        case TSubject::CliImport:
            return {MIRED_CLI, "import", SaveFile(), DataFile()};
        }
        return {};
    }

private:
    TTempDir FRoot;
};

std::string MessagePrefix(TSubject Subject) {
    return Subject == TSubject::Save ? "reliability_save: " : "mired-cli: ";
}

std::vector<std::string> Traced(const std::string& Log, const std::string& Inject,
                                const std::vector<std::string>& Command) {
    std::vector<std::string> Argv = {"/usr/bin/strace", "-f", "-yy", "-s", "4096", "-o", Log};
    if (!Inject.empty()) {
        Argv.push_back("-e");
        Argv.push_back("inject=" + Inject);
    }
    Argv.push_back("--");
    Argv.insert(Argv.end(), Command.begin(), Command.end());
    return Argv;
}

// LeakSanitizer stops the world with ptrace, which strace already holds.
const TRunOptions TracedOptions = {std::nullopt, {"ASAN_OPTIONS=detect_leaks=0"}, 60};

class FaultMatrix : public ::testing::TestWithParam<TRow> {};

TEST_P(FaultMatrix, SaveIsOldOrNewAndTheEndTellsTheTruth) {
    const TRow Row = GetParam();
    if (!HaveStrace())
        GTEST_SKIP() << "strace is not installed (Debian package strace)";
    if (Row.Subject != TSubject::Save && std::string(MIRED_CLI).empty())
        GTEST_SKIP() << "mired-cli is not built";
#ifdef MIRED_SANITIZED
    // The sanitizers' runtime probes memory by writing to a pipe of its own
    // and ends the process, with status 0, once every write fails; a fault
    // from one call on reaches those writes too. The plain build runs them.
    if (Row.Fault.Persistent)
        GTEST_SKIP() << "faults from one call on also fail the sanitizers' own writes";
#endif

    TScene Scene("mired-faults");
    const std::string Prefix = MessagePrefix(Row.Subject);

    // The save undisturbed gives the new image.
    Scene.Reset();
    const TRunResult Clean = RunProgram(Scene.Command(Row.Subject));
    ASSERT_EQ(Clean.ExitCode, 0) << Clean.Describe();
    const std::string NewSave = ReadBytes(Scene.SaveFile()).value_or("");
    ASSERT_NE(NewSave, TScene::OldSave()) << "the save changes nothing";
    ASSERT_TRUE(Holds(Scene.BackUpFile(), TScene::OldSave()));

    Scene.Reset();
    const std::string ListLog = Scene.Root() + "/list.log";
    const TRunResult Listed =
        RunProgram(Traced(ListLog, "", Scene.Command(Row.Subject)), TracedOptions);
    ASSERT_EQ(Listed.ExitCode, 0) << Listed.Describe();
    std::vector<TCall> Targets;
    for (const TCall& Call : ParseCalls(ReadBytes(ListLog).value_or("")))
        if (TouchesTree(Call, Scene.Root()))
            Targets.push_back(Call);
    ASSERT_GE(Targets.size(), 10u) << "too few calls found for one save";

    const std::string InjectLog = Scene.Root() + "/inject.log";
    int Failed = 0, Recovered = 0, Killed = 0;
    for (const TCall& Target : Targets) {
        Scene.Reset();
        const std::string Inject = Target.Name + ":" + Row.Fault.Action +
                                   ":when=" + std::to_string(Target.Occurrence) +
                                   (Row.Fault.Persistent ? "+" : "");
        const TRunResult Result =
            RunProgram(Traced(InjectLog, Inject, Scene.Command(Row.Subject)), TracedOptions);
        const std::string Log = ReadBytes(InjectLog).value_or("");
        SCOPED_TRACE("injected " + Inject + " at: " + Target.Line.substr(0, 200) +
                     "\n  ended: " + Result.Describe());
        ASSERT_FALSE(Result.TimedOut);

        // The fault landed where the listing said it would.
        const std::vector<TCall> Calls = ParseCalls(Log);
        const auto Hit = std::find_if(Calls.begin(), Calls.end(), [&](const TCall& c) {
            return c.Name == Target.Name && c.Occurrence == Target.Occurrence;
        });
        ASSERT_NE(Hit, Calls.end()) << "the call was not reached";
        ASSERT_TRUE(TouchesTree(*Hit, Scene.Root()))
            << "the fault landed elsewhere: " << Hit->Line.substr(0, 200);

        const std::optional<std::string> Save = ReadBytes(Scene.SaveFile());
        const std::optional<std::string> BackUp = ReadBytes(Scene.BackUpFile());
        EXPECT_TRUE(Save == TScene::OldSave() || Save == NewSave)
            << "the save file is neither old nor new: "
            << (Save ? std::to_string(Save->size()) + " bytes" : "missing");
        EXPECT_TRUE(BackUp == TScene::OldBackUp() || BackUp == TScene::OldSave())
            << "the .BAK is neither as it was nor the old save: "
            << (BackUp ? std::to_string(BackUp->size()) + " bytes" : "missing");
        EXPECT_TRUE(Holds(Scene.DataFile(), TScene::Data()));
        if (Save == NewSave) {
            EXPECT_EQ(ModeOf(Scene.SaveFile()), 0600u)
                << "the new save is open to more users than the old one";
        }
        if (BackUp == TScene::OldSave()) {
            EXPECT_EQ(ModeOf(Scene.BackUpFile()), 0600u)
                << "the .BAK is open to more users than the save";
        }
        const std::vector<std::string> Strays = Leftovers(Scene.SaveDir());
        if (Result.Signal == SIGKILL && !Strays.empty()) {
            // Killed between linking a new file under its temporary name and
            // its rename (the save's, or the backup's after the save): that
            // name is left, and the next save removes it.
            for (const std::string& Name : Strays) {
                EXPECT_TRUE(IsTemporaryName(Name)) << "a stray file in the save folder: " << Name;
            }
            // A kill after the save's rename leaves the backup's temporary:
            // the next run must have something to write to meet it.
            if (Save == NewSave)
                WriteBytes(Scene.SaveFile(), TScene::OldSave());
            const TRunResult Next = RunProgram(Scene.Command(Row.Subject));
            EXPECT_EQ(Next.ExitCode, 0) << "the next save: " << Next.Describe();
            EXPECT_EQ(Leftovers(Scene.SaveDir()), std::vector<std::string>{})
                << "a temporary file outlived the next save";
        } else {
            EXPECT_EQ(Strays, std::vector<std::string>{}) << "a stray file in the save folder";
        }

        if (std::getenv("MIRED_FAULTS_VERBOSE"))
            std::printf("  %-40s %-12s %s\n", Inject.c_str(),
                        Result.Describe().substr(0, 60).c_str(), Hit->Line.substr(0, 110).c_str());
        if (Result.Signal == SIGKILL) {
            ++Killed;
        } else if (Result.ExitCode == 0) {
            ++Recovered;
            EXPECT_TRUE(SameBytes(Save, NewSave))
                << "success reported without the new file in place";
            if (BackUp != TScene::OldSave()) {
                EXPECT_NE(Result.Err.find(BackUpFailure), std::string::npos)
                    << "the backup failed without a word";
            }
        } else {
            ++Failed;
            EXPECT_GT(Result.ExitCode, 0) << "ended by signal " << Result.Signal;
            // When writes fail from the fault on, the message cannot reach
            // stderr; the attempt to write it is in the log then.
            const bool Said =
                Result.Err.find(Prefix) != std::string::npos || TriedToSay(Log, Prefix);
            EXPECT_TRUE(Said) << "a failure without a message";
        }
    }
    std::printf("%s %s: %zu faults injected: %d failures reported, %d recovered, %d killed\n",
                SubjectNames[static_cast<int>(Row.Subject)], Row.Fault.Name, Targets.size(), Failed,
                Recovered, Killed);
}

void PrintTo(const TRow& Row, std::ostream* Out) {
    *Out << SubjectNames[static_cast<int>(Row.Subject)] << " " << Row.Fault.Name;
}

std::vector<TRow> AllRows() {
    std::vector<TRow> Rows;
    for (const TSubject Subject : {TSubject::Save, TSubject::CliSet, TSubject::CliImport})
        for (const TFault& Fault : Faults)
            Rows.push_back({Subject, Fault});
    return Rows;
}

INSTANTIATE_TEST_SUITE_P(, FaultMatrix, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<TRow>& Info) {
                             return std::string(
                                        SubjectNames[static_cast<int>(Info.param.Subject)]) +
                                    "_" + Info.param.Fault.Name;
                         });

} // namespace
