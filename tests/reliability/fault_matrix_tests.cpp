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
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/history.h"
#include "core/history_names.h"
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

/// Why mired-cli cannot be run under strace here, or null when it can.
const char* NoTracedCli() {
    if (!HaveStrace())
        return "strace is not installed (Debian package strace)";
    if (std::string(MIRED_CLI).empty())
        return "mired-cli is not built";
    return nullptr;
}

/// Whether a call works on a file under Root: a path argument or a
/// descriptor that strace shows as one.
bool TouchesTree(const TCall& Call, const std::string& Root) {
    if (Call.Name == "execve")
        return false;
    return Call.Line.find("\"" + Root + "/") != std::string::npos ||
           Call.Line.find("<" + Root + "/") != std::string::npos;
}

/// The calls of the log at LogPath that work on a file under Root.
std::vector<TCall> CallsInTree(const std::string& LogPath, const std::string& Root) {
    std::vector<TCall> Calls;
    for (const TCall& Call : ParseCalls(ReadBytes(LogPath).value_or("")))
        if (TouchesTree(Call, Root))
            Calls.push_back(Call);
    return Calls;
}

/// strace's inject text for Fault at Call.
std::string Injection(const TCall& Call, const TFault& Fault) {
    return Call.Name + ":" + Fault.Action + ":when=" + std::to_string(Call.Occurrence) +
           (Fault.Persistent ? "+" : "");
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
    const std::vector<TCall> Targets = CallsInTree(ListLog, Scene.Root());
    ASSERT_GE(Targets.size(), 10u) << "too few calls found for one save";

    const std::string InjectLog = Scene.Root() + "/inject.log";
    int Failed = 0, Recovered = 0, Killed = 0;
    for (const TCall& Target : Targets) {
        Scene.Reset();
        const std::string Inject = Injection(Target, Row.Fault);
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
            // A failure reported is a failure that wrote nothing.
            EXPECT_TRUE(SameBytes(Save, TScene::OldSave())) << "a failure reported that wrote";
            EXPECT_TRUE(SameBytes(BackUp, TScene::OldBackUp()))
                << "a failure reported that moved the .BAK";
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

// ---- the restore at the cap ----
//
// A history of 500 versions, the cap, and `history --restore N` of the newest
// or the oldest, faulted or killed at each of its file-system calls as
// above. Besides the save and the .BAK, no version may be lost that the keep
// rule keeps (the oldest goes to make room, unless it is the one restored,
// which stays until the save holding it is written), the file the restore
// replaces is kept somewhere, and the next write leaves the history within
// the cap, every content once, no temporary, and its list, where there is
// one, naming exactly the versions there. On a file system of whole-second
// times (ext4 with 128-byte inodes on a loop device), the folder's stamp
// cannot tell a change from the second before.

namespace {

enum class TPlace { Tmp, WholeSeconds };
const char* const PlaceNames[] = {"tmp", "ext4_whole_seconds"};

struct TCapRow {
    int Number; ///< the version restored: 1 the newest, 500 the oldest
    TFault Fault;
    TPlace Place;
};

constexpr int CapVersions = 500;

/// An ext4 of 128-byte inodes (whole-second times) on a loop device,
/// mounted at Target until the end of the test.
class TWholeSecondsDisk {
public:
    bool Mount(const std::string& Image, const std::string& Target, std::string& Error) {
        if (!System({"truncate", "-s", "64M", Image}, &Error) ||
            !System({"mkfs.ext4", "-q", "-F", "-I", "128", Image}, &Error) ||
            !System({"mount", "-o", "loop", Image, Target}, &Error))
            return false;
        FTarget = Target;
        return true;
    }
    ~TWholeSecondsDisk() {
        if (!FTarget.empty())
            System({"umount", FTarget});
    }

private:
    std::string FTarget;
};

class TCapScene {
public:
    explicit TCapScene(std::string Root) : FRoot(std::move(Root)) {}

    std::string Root() const { return FRoot; }
    std::string SaveDir() const { return FRoot + "/save"; }
    std::string SaveFile() const { return SaveDir() + "/savedat.tvk"; }
    std::string BackUpFile() const { return SaveDir() + "/savedat.BAK"; }
    std::string Home() const { return FRoot + "/home"; }
    std::string HistoryDir() const {
        return THistory(Home() + "/QEV/MIRED_E/history").SaveFolder(SaveFile());
    }
    /// Version Number's bytes (1 the newest): the two restored are saves, the
    /// others a few bytes, so that a scene is laid quickly.
    static std::string Version(int Number) {
        const bool Restored = Number == 1 || Number == CapVersions;
        return RandomBytes(Restored ? 16384 : 64, 100 + static_cast<std::uint32_t>(Number));
    }

    /// The save and its .BAK as TScene has them, and a history of no
    /// version yet.
    void Lay() const {
        mkdir(SaveDir().c_str(), 0755);
        EmptyDir(SaveDir());
        WriteBytes(SaveFile(), TScene::OldSave());
        chmod(SaveFile().c_str(), 0600);
        WriteBytes(BackUpFile(), TScene::OldBackUp());
        System({"rm", "-rf", Home()});
        System({"mkdir", "-p", "-m", "0700", HistoryDir()});
        System({"chmod", "-R", "0700", Home()});
    }

    /// A version of Bytes kept at Time, as Mired names and keeps it.
    void Put(const std::string& Bytes, std::chrono::system_clock::time_point Time) const {
        HistoryNames::TVersionName Name;
        Name.Time = Time;
        Name.HasSize = true;
        Name.Size = Bytes.size();
        Name.Hash = HistoryNames::ContentHash(reinterpret_cast<const std::uint8_t*>(Bytes.data()),
                                              Bytes.size());
        const std::string Path = HistoryDir() + "/" + HistoryNames::VersionName(Name);
        WriteBytes(Path, Bytes);
        chmod(Path.c_str(), 0600);
    }

    /// Lay, and the history at its cap: version Number kept Number minutes ago.
    void Reset() const {
        Lay();
        const auto Now = std::chrono::system_clock::now();
        for (int Number = 1; Number <= CapVersions; ++Number)
            Put(Version(Number), Now - std::chrono::minutes(Number));
    }

    /// The whole versions in the history (content matching the name), and in
    /// Names every version's name and in Others every other file's.
    std::vector<std::string> Held(std::vector<std::string>* Names = nullptr,
                                  std::vector<std::string>* Others = nullptr) const {
        std::vector<std::string> Contents;
        for (const std::string& Name : ListNames(HistoryDir())) {
            HistoryNames::TVersionName Version;
            if (!HistoryNames::ParseVersionName(Name, Version)) {
                if (Others)
                    Others->push_back(Name);
                continue;
            }
            if (Names)
                Names->push_back(Name);
            const std::optional<std::string> Bytes = ReadBytes(HistoryDir() + "/" + Name);
            if (Bytes && Bytes->size() == Version.Size &&
                HistoryNames::ContentHash(reinterpret_cast<const std::uint8_t*>(Bytes->data()),
                                          Bytes->size()) == Version.Hash)
                Contents.push_back(*Bytes);
        }
        std::sort(Contents.begin(), Contents.end());
        return Contents;
    }

    std::vector<std::string> Restore(int Number) const {
        return {MIRED_CLI, "history", SaveFile(), "--restore", std::to_string(Number)};
    }
    std::vector<std::string> Set() const {
        return {MIRED_CLI, "set", "countries", SaveFile(), "0", "Gold=1234"};
    }
    TRunOptions Options() const {
        return {std::nullopt, {"ASAN_OPTIONS=detect_leaks=0", "XDG_DATA_HOME=" + Home()}, 60};
    }

private:
    std::string FRoot;
};

bool Has(const std::vector<std::string>& Sorted, const std::string& Bytes) {
    return std::binary_search(Sorted.begin(), Sorted.end(), Bytes);
}

/// The names the folder's list gives, or nothing when there is no list.
std::optional<std::vector<std::string>> Listed(const std::string& Folder) {
    const std::optional<std::string> Text = ReadBytes(Folder + "/versions");
    if (!Text)
        return std::nullopt;
    std::vector<std::string> Names;
    std::istringstream Lines(*Text);
    std::string Line;
    while (std::getline(Lines, Line))
        if (const std::size_t Tab = Line.find('\t'); Tab != std::string::npos)
            Names.push_back(Line.substr(Tab + 1));
    std::sort(Names.begin(), Names.end());
    return Names;
}

/// What a write cut short (by a kill, a fault or a power cut) must leave,
/// New being the save it was writing and Restored the version it wrote
/// back (0 for none): the save old or new, the .BAK as it was or the old
/// save, the file replaced kept somewhere, and every version the keep rule
/// keeps (all but the oldest, which may make room).
void ExpectNothingLost(const TCapScene& Scene, const std::string& New, int Restored) {
    const std::optional<std::string> Save = ReadBytes(Scene.SaveFile());
    const std::optional<std::string> BackUp = ReadBytes(Scene.BackUpFile());
    EXPECT_TRUE(Save == TScene::OldSave() || Save == New) << "the save is neither old nor new";
    EXPECT_TRUE(BackUp == TScene::OldBackUp() || BackUp == TScene::OldSave())
        << "the .BAK is neither as it was nor the old save";
    const std::vector<std::string> Held = Scene.Held();
    EXPECT_TRUE(Has(Held, TScene::OldSave()) || Save == TScene::OldSave() ||
                BackUp == TScene::OldSave())
        << "the file the write replaced is lost";
    if (Restored) {
        EXPECT_TRUE(Has(Held, TCapScene::Version(Restored)) || Save == New)
            << "the version restored is lost";
    }
    for (int Number = 1; Number < CapVersions; ++Number) {
        if (Number != Restored) {
            ASSERT_TRUE(Has(Held, TCapScene::Version(Number))) << "version " << Number << " lost";
        }
    }
}

/// The next write finds the history as it is and mends it: within the cap,
/// every version whole and its content once, no temporary, and the list,
/// where there is one, naming exactly the versions there.
void ExpectTheNextWriteMendsIt(const TCapScene& Scene) {
    const TRunResult Next = RunProgram(Scene.Set(), Scene.Options());
    EXPECT_EQ(Next.ExitCode, 0) << "the next write: " << Next.Describe();
    std::vector<std::string> Names, Others;
    const std::vector<std::string> After = Scene.Held(&Names, &Others);
    EXPECT_LE(Names.size(), static_cast<std::size_t>(CapVersions)) << "beyond the cap";
    EXPECT_EQ(After.size(), Names.size()) << "a version is damaged";
    EXPECT_EQ(std::adjacent_find(After.begin(), After.end()), After.end())
        << "a content kept twice";
    for (const std::string& Name : Others) {
        EXPECT_TRUE(Name == "versions" || Name == "newest") << "left in the history: " << Name;
    }
    if (const std::optional<std::vector<std::string>> List = Listed(Scene.HistoryDir())) {
        std::sort(Names.begin(), Names.end());
        EXPECT_EQ(*List, Names) << "the list is not the folder's";
    }
}

class RestoreAtTheCap : public ::testing::TestWithParam<TCapRow> {};

TEST_P(RestoreAtTheCap, NoVersionIsLostAndTheHistoryComesBackWhole) {
    const TCapRow Row = GetParam();
    if (const char* Why = NoTracedCli())
        GTEST_SKIP() << Why;
#ifdef MIRED_SANITIZED
    if (Row.Fault.Persistent)
        GTEST_SKIP() << "faults from one call on also fail the sanitizers' own writes";
#endif
    TTempDir Temp("mired-cap");
    std::string Root = Temp.Path();
    TWholeSecondsDisk Disk;
    if (Row.Place == TPlace::WholeSeconds) {
        if (!IsRoot())
            GTEST_SKIP() << "a loop-mounted ext4 needs root";
        const std::string Mounted = Temp / "disk";
        mkdir(Mounted.c_str(), 0755);
        std::string Error;
        if (!Disk.Mount(Temp / "disk.img", Mounted, Error))
            GTEST_SKIP() << "no loop-mounted ext4 here: " << Error;
        Root = Mounted;
    }
    const TCapScene Scene(Root);
    const std::string Wanted = TCapScene::Version(Row.Number);

    Scene.Reset();
    const std::string ListLog = Temp / "list.log";
    const TRunResult Listed0 =
        RunProgram(Traced(ListLog, "", Scene.Restore(Row.Number)), Scene.Options());
    ASSERT_EQ(Listed0.ExitCode, 0) << Listed0.Describe();
    ASSERT_TRUE(Holds(Scene.SaveFile(), Wanted));
    const std::vector<TCall> Targets = CallsInTree(ListLog, Root);
    ASSERT_GE(Targets.size(), 10u) << "too few calls found for one restore";
    if (std::getenv("MIRED_FAULTS_VERBOSE"))
        for (const TCall& Call : Targets)
            std::printf("  %s\n", Call.Line.substr(0, 160).c_str());

    const std::string InjectLog = Temp / "inject.log";
    int Failed = 0, Recovered = 0, Killed = 0;
    for (const TCall& Target : Targets) {
        Scene.Reset();
        const std::string Inject = Injection(Target, Row.Fault);
        const TRunResult Result =
            RunProgram(Traced(InjectLog, Inject, Scene.Restore(Row.Number)), Scene.Options());
        SCOPED_TRACE("injected " + Inject + " at: " + Target.Line.substr(0, 200) +
                     "\n  ended: " + Result.Describe());
        ASSERT_FALSE(Result.TimedOut);

        ExpectNothingLost(Scene, Wanted, Row.Number);
        const std::optional<std::string> Save = ReadBytes(Scene.SaveFile());
        const std::optional<std::string> BackUp = ReadBytes(Scene.BackUpFile());
        if (Result.Signal == SIGKILL) {
            ++Killed;
        } else if (Result.ExitCode == 0) {
            ++Recovered;
            EXPECT_TRUE(SameBytes(Save, Wanted)) << "success reported without the version";
            if (BackUp != TScene::OldSave()) {
                EXPECT_NE(Result.Err.find(BackUpFailure), std::string::npos)
                    << "the backup failed without a word";
            }
        } else {
            ++Failed;
            EXPECT_TRUE(SameBytes(Save, TScene::OldSave())) << "a failure that wrote";
            EXPECT_TRUE(SameBytes(BackUp, TScene::OldBackUp())) << "a failure that moved the .BAK";
        }
        ExpectTheNextWriteMendsIt(Scene);
        if (HasFailure())
            break;
    }
    std::printf("restore %d at the cap on %s, %s: %zu faults injected: %d failures reported, %d "
                "recovered, %d killed\n",
                Row.Number, PlaceNames[static_cast<int>(Row.Place)], Row.Fault.Name, Targets.size(),
                Failed, Recovered, Killed);
}

std::vector<TCapRow> CapRows() {
    const TFault Kill = Faults[7];
    std::vector<TCapRow> Rows;
    for (const TPlace Place : {TPlace::Tmp, TPlace::WholeSeconds})
        for (const int Number : {1, CapVersions})
            Rows.push_back({Number, Kill, Place});
    for (const TFault& Fault : {Faults[0], Faults[2]})
        Rows.push_back({CapVersions, Fault, TPlace::Tmp});
    return Rows;
}

INSTANTIATE_TEST_SUITE_P(, RestoreAtTheCap, ::testing::ValuesIn(CapRows()),
                         [](const ::testing::TestParamInfo<TCapRow>& Info) {
                             return std::string(Info.param.Number == 1 ? "newest" : "oldest") +
                                    "_" + PlaceNames[static_cast<int>(Info.param.Place)] + "_" +
                                    Info.param.Fault.Name;
                         });

} // namespace

// ---- what the history says when it cannot do its part ----
//
// A history holding the save as it is, a minute old, and `set` with one
// call failing (EIO) at each of its file-system calls in the save's folder
// and the history's. Whatever call fails, a write that succeeds has either
// kept the old save in the history at its time (the version renewed, or a
// new one) or said why not; and a content kept twice is said too.

namespace {

TEST(HistoryGaps, AWriteThatKeptNoCopySaysWhy) {
    if (const char* Why = NoTracedCli())
        GTEST_SKIP() << Why;
    TTempDir Temp("mired-gaps");
    const TCapScene Scene(Temp.Path());
    std::chrono::system_clock::time_point Start;
    const auto Reset = [&] {
        Scene.Lay();
        Start = std::chrono::system_clock::now();
        Scene.Put(TScene::OldSave(), Start - std::chrono::minutes(1));
    };
    // Copies of the old save in the history, and how many of them are of
    // this run.
    const auto Copies = [&](int& Renewed) {
        int Count = 0;
        Renewed = 0;
        for (const std::string& Name : ListNames(Scene.HistoryDir())) {
            HistoryNames::TVersionName Version;
            if (!HistoryNames::ParseVersionName(Name, Version) ||
                ReadBytes(Scene.HistoryDir() + "/" + Name) != TScene::OldSave())
                continue;
            ++Count;
            Renewed += Version.Time >= Start;
        }
        return Count;
    };

    Reset();
    const std::string ListLog = Temp / "list.log";
    const TRunResult Listed = RunProgram(Traced(ListLog, "", Scene.Set()), Scene.Options());
    ASSERT_EQ(Listed.ExitCode, 0) << Listed.Describe();
    int Renewed = 0;
    ASSERT_EQ(Copies(Renewed), 1);
    ASSERT_EQ(Renewed, 1) << "the version was not renewed";
    const std::vector<TCall> Targets = CallsInTree(ListLog, Temp.Path());
    ASSERT_GE(Targets.size(), 10u);

    const std::string InjectLog = Temp / "inject.log";
    int Said = 0;
    bool SawStatus = false, SawCompare = false;
    for (const TCall& Target : Targets) {
        Reset();
        const std::string Inject =
            Target.Name + ":error=EIO:when=" + std::to_string(Target.Occurrence);
        const TRunResult Result =
            RunProgram(Traced(InjectLog, Inject, Scene.Set()), Scene.Options());
        SCOPED_TRACE("injected " + Inject + " at: " + Target.Line.substr(0, 200) +
                     "\n  ended: " + Result.Describe());
        if (Result.ExitCode != 0)
            continue;
        const int Count = Copies(Renewed);
        const bool Warned = Result.Err.find("mired-cli: warning: history: ") != std::string::npos;
        Said += Warned;
        if (Renewed == 0) {
            EXPECT_TRUE(Warned) << "no copy kept, and not a word";
        }
        if (std::getenv("MIRED_FAULTS_VERBOSE") && Warned)
            std::printf("  %-40s %s", Inject.c_str(), Result.Err.c_str());
        // The copy is read through the lock's descriptor, whose status
        // (fstat) comes before the read; by the name, the look at it (stat).
        SawStatus |=
            Result.Err.find("mired-cli: warning: history: cannot look at " + Scene.SaveFile() +
                            ": Input/output error; no copy of it kept\n") != std::string::npos ||
            (Target.Name.find("stat") != std::string::npos &&
             Result.Err.find("mired-cli: warning: history: cannot read " + Scene.SaveFile() +
                             " to keep a copy of it\n") != std::string::npos);
        SawCompare |= Result.Err.find("mired-cli: warning: history: cannot read " +
                                      Scene.HistoryDir() + "/") != std::string::npos &&
                      Result.Err.find(".tvk: Input/output error; it could not be compared, so the "
                                      "same bytes may now be kept twice\n") != std::string::npos;
        if (Count > 1) {
            EXPECT_NE(Result.Err.find(
                          "; it could not be compared, so the same bytes may now be kept twice\n"),
                      std::string::npos)
                << "kept twice without a word: " << Result.Err;
        }
    }
    EXPECT_TRUE(SawStatus) << "the save's status that could not be read was never said";
    EXPECT_TRUE(SawCompare) << "the version that could not be compared was never said";
    std::printf("%zu calls of set failed one by one: %d said what the history could not do\n",
                Targets.size(), Said);
}

} // namespace

namespace {

// A restore whose save is written but whose .BAK cannot be put in place
// after it says so, as set and import do: the rename of the staged backup
// fails.
TEST(RestoreBackUp, ABackUpNotPutInPlaceIsSaid) {
    if (const char* Why = NoTracedCli())
        GTEST_SKIP() << Why;
    TTempDir Temp("mired-restore-bak");
    const TCapScene Scene(Temp.Path());
    const std::string Wanted = RandomBytes(16384, 51);
    const auto Reset = [&] {
        Scene.Lay();
        Scene.Put(Wanted, std::chrono::system_clock::now() - std::chrono::minutes(1));
    };
    Reset();
    const std::string ListLog = Temp / "list.log";
    const TRunResult Listed = RunProgram(Traced(ListLog, "", Scene.Restore(1)), Scene.Options());
    ASSERT_EQ(Listed.ExitCode, 0) << Listed.Describe();
    std::optional<TCall> Rename;
    for (const TCall& Call : ParseCalls(ReadBytes(ListLog).value_or("")))
        if (Call.Name == "renameat" && Call.Line.find("\"savedat.BAK\"") != std::string::npos)
            Rename = Call;
    ASSERT_TRUE(Rename) << "no rename of the .BAK";

    Reset();
    const TRunResult Result = RunProgram(
        Traced(Temp / "inject.log", "renameat:error=EIO:when=" + std::to_string(Rename->Occurrence),
               Scene.Restore(1)),
        Scene.Options());
    EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
    EXPECT_TRUE(Holds(Scene.SaveFile(), Wanted));
    EXPECT_TRUE(Holds(Scene.BackUpFile(), TScene::OldBackUp()));
    EXPECT_NE(Result.Err.find("mired-cli: warning: " + std::string(BackUpFailure)),
              std::string::npos)
        << Result.Err;
}

} // namespace

// ---- a power cut at every point of a write ----
//
// No block device here can log its writes (the kernel has no device
// mapper), so the writes are logged one level up: the program runs once
// under strace, which logs every call with its data, and the log is replayed
// on a model of the files. A power cut at any point keeps the changes of
// names made before it in their order (a journal's promise), and of each
// file's bytes either all written so far or only those flushed (fsync) the
// last time: both states are laid out on the disk for every point, and the
// scene's checks and the next write run on each.

namespace {

struct TFiles {
    struct TInode {
        std::string Now, Flushed;
    };
    std::vector<TInode> Inodes;
    std::map<std::string, std::size_t> Names; ///< path: inode
    std::vector<std::string> Folders;
    struct TOpen {
        std::size_t Inode = 0;
        std::uint64_t At = 0;
        bool File = false;
    };
    std::map<std::string, TOpen> Open; ///< strace's "fd<path>" text: what it is
};

/// The bytes of strace's quoted text at Text[At] (-x: \xHH and C escapes).
std::string Unquote(const std::string& Text, std::size_t& At) {
    std::string Bytes;
    for (++At; At < Text.size() && Text[At] != '"'; ++At) {
        char C = Text[At];
        if (C == '\\' && At + 1 < Text.size()) {
            const char E = Text[++At];
            if (E == 'x') {
                C = static_cast<char>(std::stoi(Text.substr(At + 1, 2), nullptr, 16));
                At += 2;
            } else {
                C = E == 'n'   ? '\n'
                    : E == 't' ? '\t'
                    : E == 'r' ? '\r'
                    : E == 'v' ? '\v'
                    : E == 'f' ? '\f'
                               : E;
            }
        }
        Bytes += C;
    }
    ++At;
    return Bytes;
}

/// The arguments of one logged call: quoted texts as their bytes, the rest
/// as written; the result after " = ".
struct TArgs {
    std::vector<std::string> Args;
    std::string Result;
};

TArgs Arguments(const std::string& Line) {
    TArgs Parsed;
    std::size_t At = Line.find('(') + 1;
    int Depth = 0;
    std::string Arg;
    while (At < Line.size()) {
        const char C = Line[At];
        if (C == '"' && Depth == 0) {
            Arg += Unquote(Line, At);
            continue;
        }
        if (C == '<' || (C == '(' && Depth < 100)) {
            ++Depth;
        } else if ((C == '>' || C == ')') && Depth > 0 && Depth < 100) {
            --Depth;
            Arg += C;
            ++At;
            continue;
        } else if ((C == '{' || C == '[') && Depth == 0) {
            Depth = 100;
        } else if ((C == '}' || C == ']') && Depth == 100) {
            Depth = 0;
        }
        if (Depth == 0 && (C == ',' || C == ')')) {
            // Quoted bytes are taken whole; the blank after a comma goes.
            Parsed.Args.push_back(!Arg.empty() && Arg[0] == ' ' ? Arg.substr(1) : Arg);
            Arg.clear();
            if (C == ')') {
                const std::size_t Equals = Line.find(" = ", At);
                Parsed.Result = Equals == std::string::npos ? "" : Line.substr(Equals + 3);
                break;
            }
        } else {
            Arg += C;
        }
        ++At;
    }
    return Parsed;
}

/// The path in "fd<path>" or a file descriptor's annotation; AT_FDCWD<cwd>.
std::string Annotated(const std::string& Text) {
    const std::size_t Open = Text.find('<');
    const std::size_t Close = Text.rfind('>');
    return Open == std::string::npos ? "" : Text.substr(Open + 1, Close - Open - 1);
}

std::string Joined(const std::string& DirArg, const std::string& Name) {
    return !Name.empty() && Name[0] == '/' ? Name : Annotated(DirArg) + "/" + Name;
}

/// Applies one logged call to Files; true when it changed a file or a name.
bool Apply(TFiles& Files, const TCall& Call, const std::string& Root) {
    if (!TouchesTree(Call, Root))
        return false;
    TArgs A = Arguments(Call.Line);
    if (A.Result.empty() || A.Result[0] == '-')
        return false;
    // Each call below reads at most five.
    A.Args.resize(std::max<std::size_t>(A.Args.size(), 5));
    const auto Fd = [&](const std::string& Text) -> TFiles::TOpen* {
        const auto It = Files.Open.find(Text.substr(0, Text.find('<')));
        return It == Files.Open.end() ? nullptr : &It->second;
    };
    const std::string& Name = Call.Name;
    if (Name == "openat" || Name == "open") {
        const std::size_t Shift = Name == "openat" ? 1 : 0;
        const std::string Path = Shift ? Joined(A.Args[0], A.Args[1]) : A.Args[0];
        const std::string& Flags = A.Args[1 + Shift];
        const std::string Fd0 = A.Result.substr(0, A.Result.find('<'));
        TFiles::TOpen Opened;
        if (Flags.find("O_DIRECTORY") != std::string::npos) {
            Files.Open[Fd0] = Opened;
            return false;
        }
        bool Changed = false;
        if (Flags.find("O_TMPFILE") != std::string::npos) {
            Files.Inodes.push_back({});
            Opened.Inode = Files.Inodes.size() - 1;
        } else {
            auto Found = Files.Names.find(Path);
            if (Found == Files.Names.end()) {
                Files.Inodes.push_back({});
                Found = Files.Names.emplace(Path, Files.Inodes.size() - 1).first;
                Changed = true;
            }
            Opened.Inode = Found->second;
            if (Flags.find("O_TRUNC") != std::string::npos) {
                Files.Inodes[Opened.Inode].Now.clear();
                Changed = true;
            }
        }
        Opened.File = true;
        Files.Open[Fd0] = Opened;
        return Changed;
    }
    if (Name == "close") {
        Files.Open.erase(A.Args[0].substr(0, A.Args[0].find('<')));
        return false;
    }
    if (Name == "write" || Name == "pwrite64") {
        TFiles::TOpen* Open = Fd(A.Args[0]);
        if (!Open || !Open->File)
            return false;
        std::string& Bytes = Files.Inodes[Open->Inode].Now;
        const std::uint64_t At = Name == "write" ? Open->At : std::stoull(A.Args[3]);
        const std::string& Data = A.Args[1];
        if (Bytes.size() < At + Data.size())
            Bytes.resize(At + Data.size());
        Bytes.replace(At, Data.size(), Data);
        if (Name == "write")
            Open->At += Data.size();
        return true;
    }
    if (Name == "ftruncate") {
        TFiles::TOpen* Open = Fd(A.Args[0]);
        if (!Open || !Open->File)
            return false;
        Files.Inodes[Open->Inode].Now.resize(std::stoull(A.Args[1]));
        return true;
    }
    if (Name == "fsync" || Name == "fdatasync") {
        if (TFiles::TOpen* Open = Fd(A.Args[0]); Open && Open->File)
            Files.Inodes[Open->Inode].Flushed = Files.Inodes[Open->Inode].Now;
        return false;
    }
    if (Name == "renameat" || Name == "renameat2" || Name == "rename") {
        const bool At = Name != "rename";
        const std::string From = At ? Joined(A.Args[0], A.Args[1]) : A.Args[0];
        const std::string To = At ? Joined(A.Args[2], A.Args[3]) : A.Args[1];
        const auto Found = Files.Names.find(From);
        if (Found == Files.Names.end())
            return false;
        const std::size_t Inode = Found->second;
        Files.Names.erase(Found);
        Files.Names[To] = Inode;
        return true;
    }
    if (Name == "unlinkat" || Name == "unlink") {
        return Files.Names.erase(Name == "unlink" ? A.Args[0] : Joined(A.Args[0], A.Args[1])) > 0;
    }
    if (Name == "linkat") {
        const std::string To = Joined(A.Args[2], A.Args[3]);
        if (A.Args[1].rfind("/proc/self/fd/", 0) == 0) {
            for (const auto& [Text, Open] : Files.Open)
                if (Open.File && Text == A.Args[1].substr(14)) {
                    Files.Names[To] = Open.Inode;
                    return true;
                }
            return false;
        }
        const auto Found = Files.Names.find(Joined(A.Args[0], A.Args[1]));
        if (Found == Files.Names.end())
            return false;
        Files.Names[To] = Found->second;
        return true;
    }
    if (Name == "mkdirat" || Name == "mkdir") {
        Files.Folders.push_back(Name == "mkdir" ? A.Args[0] : Joined(A.Args[0], A.Args[1]));
        return true;
    }
    return false;
}

/// The files under Dir as the model starts from them.
void Take(TFiles& Files, const std::string& Dir) {
    for (const std::string& Name : ListNames(Dir)) {
        const std::string Path = Dir + "/" + Name;
        struct stat Info {};
        if (lstat(Path.c_str(), &Info) != 0)
            continue;
        if (S_ISDIR(Info.st_mode)) {
            Files.Folders.push_back(Path);
            Take(Files, Path);
        } else if (S_ISREG(Info.st_mode)) {
            const std::string Bytes = ReadBytes(Path).value_or("");
            Files.Inodes.push_back({Bytes, Bytes});
            Files.Names[Path] = Files.Inodes.size() - 1;
        }
    }
}

/// Lays the files out as a power cut leaves them: every name, each file
/// with its bytes as written (Written) or as last flushed.
void LayOut(const TFiles& Files, const std::string& Root, bool Written) {
    System({"rm", "-rf", Root + "/save", Root + "/home"});
    std::vector<std::string> Folders = Files.Folders;
    std::sort(Folders.begin(), Folders.end());
    for (const std::string& Folder : Folders) {
        if (Folder.rfind(Root + "/", 0) != 0)
            continue;
        mkdir(Folder.c_str(), 0700);
        chmod(Folder.c_str(), Folder.find("/home") != std::string::npos ? 0700 : 0755);
    }
    for (const auto& [Path, Inode] : Files.Names) {
        if (Path.rfind(Root + "/", 0) != 0)
            continue;
        WriteBytes(Path, Written ? Files.Inodes[Inode].Now : Files.Inodes[Inode].Flushed);
        chmod(Path.c_str(), 0600);
    }
}

struct TPowerRow {
    const char* Name;
    int Restore; ///< the version restored at the cap, or 0 for a set
};

class PowerCut : public ::testing::TestWithParam<TPowerRow> {};

TEST_P(PowerCut, EveryPointOfTheWriteLeavesSaveBackUpAndHistoryWhole) {
    const TPowerRow Row = GetParam();
    if (const char* Why = NoTracedCli())
        GTEST_SKIP() << Why;
    TTempDir Temp("mired-power");
    const TCapScene Scene(Temp.Path());
    const std::vector<std::string> Command = Row.Restore ? Scene.Restore(Row.Restore) : Scene.Set();
    Scene.Reset();
    const TRunResult Clean = RunProgram(Command, Scene.Options());
    ASSERT_EQ(Clean.ExitCode, 0) << Clean.Describe();
    const std::string New = ReadBytes(Scene.SaveFile()).value_or("");

    Scene.Reset();
    TFiles Files;
    Take(Files, Temp.Path());
    const std::string Log = Temp / "power.log";
    std::vector<std::string> Argv = {"/usr/bin/strace", "-f", "-x", "-yy", "-s",
                                     "2000000",         "-o", Log,  "--"};
    Argv.insert(Argv.end(), Command.begin(), Command.end());
    const TRunResult Logged = RunProgram(Argv, Scene.Options());
    ASSERT_EQ(Logged.ExitCode, 0) << Logged.Describe();
    ASSERT_TRUE(Holds(Scene.SaveFile(), New));

    int Points = 0;
    for (const TCall& Call : ParseCalls(ReadBytes(Log).value_or(""))) {
        if (!Apply(Files, Call, Temp.Path()))
            continue;
        ++Points;
        for (const bool Written : {false, true}) {
            LayOut(Files, Temp.Path(), Written);
            SCOPED_TRACE(std::string("power cut after ") + Call.Line.substr(0, 200) +
                         (Written ? ", all written kept" : ", only what was flushed kept"));
            ExpectNothingLost(Scene, New, Row.Restore);
            ExpectTheNextWriteMendsIt(Scene);
            if (HasFailure())
                return;
        }
    }
    EXPECT_GE(Points, 5) << "too few changes logged";
    std::printf("%s: power cut at %d points, each with and without what was not flushed\n",
                Row.Name, Points);
}

INSTANTIATE_TEST_SUITE_P(, PowerCut,
                         ::testing::Values(TPowerRow{"set", 0},
                                           TPowerRow{"restore_oldest_at_the_cap", CapVersions}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace

// ---- a power cut at the block level ----
//
// The write runs once on an ext4 (128-byte inodes: whole-second times) on a
// loop device whose backing file is served by a FUSE file system that logs
// every write and fsync of it (block_log.c). The loop device writes its
// file through, turns a flush of the block layer into an fsync of the file,
// and a write that must reach the disk at once (FUA) into the write and an
// fsync: the log is the device's writes and flushes in their order. A power
// cut keeps a prefix of that log; a disk may also keep the writes between
// two flushes in any order, so besides every prefix a stretch of up to six
// writes is replayed as every part of it, and of a longer one each write is
// left out once, the others kept. Each of these disks is laid out over the
// image as it was, mounted (the kernel replays the journal), checked as the
// crash tests check, written to by the next `set`, and then checked by
// e2fsck.

namespace {

/// One record of the block log: a write of Bytes at Offset, or a flush.
struct TBlockRecord {
    bool Flush = false;
    std::uint64_t Offset = 0;
    std::string Bytes;
};

std::vector<TBlockRecord> ReadBlockLog(const std::string& Log, std::size_t Size) {
    const std::string Text = ReadBytes(Log).value_or("").substr(0, Size);
    std::vector<TBlockRecord> Records;
    std::size_t At = 0;
    const auto Number = [&](std::size_t From, int Bytes) {
        std::uint64_t Value = 0;
        for (int I = Bytes - 1; I >= 0; --I)
            Value =
                Value << 8 | static_cast<unsigned char>(Text[From + static_cast<std::size_t>(I)]);
        return Value;
    };
    while (At < Text.size()) {
        TBlockRecord Record;
        if (Text[At] == 'F') {
            Record.Flush = true;
            ++At;
        } else {
            if (Text[At] != 'W' || At + 13 > Text.size())
                break;
            Record.Offset = Number(At + 1, 8);
            const std::size_t Length = Number(At + 9, 4);
            if (At + 13 + Length > Text.size())
                break;
            Record.Bytes = Text.substr(At + 13, Length);
            At += 13 + Length;
        }
        Records.push_back(std::move(Record));
    }
    return Records;
}

void Lay(std::string& Image, const TBlockRecord& Record) {
    if (!Record.Flush)
        Image.replace(Record.Offset, Record.Bytes.size(), Record.Bytes);
}

std::size_t FileSize(const std::string& Path) {
    struct stat Info {};
    return stat(Path.c_str(), &Info) == 0 ? static_cast<std::size_t>(Info.st_size) : 0;
}

std::size_t Flushes(const std::vector<TBlockRecord>& Records) {
    return static_cast<std::size_t>(std::count_if(
        Records.begin(), Records.end(), [](const TBlockRecord& Record) { return Record.Flush; }));
}

/// Why the block-level replay cannot run here, or null when it can.
const char* NoBlockLog() {
#ifdef MIRED_SANITIZED
    // What it holds is the order of writes on the disk, which the
    // sanitizers do not change; its 500 runs of mired-cli belong to the
    // plain build, as the kills do.
    const bool Sanitized = true;
#else
    const bool Sanitized = false;
#endif
    if (Sanitized)
        return "the block-level replay runs in the plain build";
    if (std::string(MIRED_CLI).empty())
        return "mired-cli is not built";
    if (std::string(RELIABILITY_BLOCK_LOG).empty())
        return "the block logger is not built (Debian package libfuse3-dev)";
    if (!IsRoot())
        return "a loop device and a FUSE mount need root";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "no /dev/fuse here";
    if (access("/dev/loop-control", R_OK | W_OK) != 0)
        return "no loop devices here (/dev/loop-control)";
    if (access("/sbin/mkfs.ext4", X_OK) != 0 || access("/sbin/e2fsck", X_OK) != 0)
        return "no mkfs.ext4 or e2fsck (Debian package e2fsprogs)";
    return nullptr;
}

/// The logged disk: the image served by the block logger at Fuse, a loop
/// device on it (buffered), and the ext4 on it mounted at Target.
class TLoggedDisk {
public:
    bool Start(const std::string& Image, const std::string& Log, const std::string& Fuse,
               const std::string& Target, std::string& Error) {
        FFuse = Fuse;
        FPid = StartProgram({RELIABILITY_BLOCK_LOG, Image, Log, Fuse});
        const std::string Disk = Fuse + "/disk";
        for (int Try = 0; Try < 100 && FileSize(Disk) != FileSize(Image); ++Try)
            usleep(50000);
        if (FileSize(Disk) != FileSize(Image)) {
            Error = "the block logger did not come up at " + Fuse;
            return false;
        }
        const std::string Found = Fuse + ".loop";
        if (!System({"/bin/sh", "-c", "losetup --find --show --direct-io=off \"$0\" > \"$1\"", Disk,
                     Found},
                    &Error))
            return false;
        FLoop = ReadBytes(Found).value_or("");
        while (!FLoop.empty() && FLoop.back() == '\n')
            FLoop.pop_back();
        if (FLoop.rfind("/dev/loop", 0) != 0) {
            Error = "losetup named no loop device";
            return false;
        }
        if (!System({"mount", FLoop, Target}, &Error))
            return false;
        FTarget = Target;
        return true;
    }
    /// What of the loop device the log's meaning rests on, as its sysfs
    /// shows it: buffered, a write cache, no FUA of its own.
    std::string Settings() const {
        const std::string Sys = "/sys/block/" + FLoop.substr(5);
        std::string Text;
        for (const char* Name : {"/loop/dio", "/queue/write_cache", "/queue/fua"}) {
            std::string Value = ReadBytes(Sys + Name).value_or("?\n");
            Text += (Text.empty() ? "" : ", ") + Value.substr(0, Value.find('\n'));
        }
        return Text;
    }
    /// Unmounts the ext4 (its last writes are logged too), detaches the
    /// loop device and ends the logger.
    bool Stop() {
        bool Whole = true;
        if (!FTarget.empty())
            Whole &= System({"umount", FTarget});
        FTarget.clear();
        if (!FLoop.empty())
            Whole &= System({"losetup", "-d", FLoop});
        FLoop.clear();
        if (FPid > 0) {
            System({"umount", FFuse});
            Whole &= WaitProgram(FPid).ExitCode == 0;
        }
        FPid = -1;
        return Whole;
    }
    ~TLoggedDisk() {
        if (FPid > 0 && !FTarget.empty()) {
            System({"umount", FTarget});
        }
        if (!FLoop.empty())
            System({"losetup", "-d", FLoop});
        if (FPid > 0) {
            if (!System({"umount", FFuse}))
                kill(FPid, SIGKILL);
            WaitProgram(FPid);
        }
    }

private:
    std::string FFuse, FLoop, FTarget;
    pid_t FPid = -1;
};

/// A disk laid out from a replayed image, mounted at Target until the end.
class TCutDisk {
public:
    /// Mounts Image at Target. Where the kernel refuses it, e2fsck mends it
    /// as a boot would (-p: only what needs no question); Repaired tells.
    bool Mount(const std::string& Image, const std::string& Target, bool& Repaired,
               std::string& Error) {
        Repaired = false;
        if (!System({"mount", "-o", "loop", Image, Target}, &Error)) {
            const int Fsck = RunProgram({"/sbin/e2fsck", "-p", Image}).ExitCode;
            const bool Mended = Fsck == 0 || Fsck == 1;
            if (!Mended || !System({"mount", "-o", "loop", Image, Target}, &Error)) {
                Error = "the kernel cannot mount it (" + Error + ") and e2fsck -p cannot mend it";
                return false;
            }
            Repaired = true;
        }
        FTarget = Target;
        return true;
    }
    bool Unmount() {
        const bool Done = FTarget.empty() || System({"umount", FTarget});
        FTarget.clear();
        return Done;
    }
    ~TCutDisk() { Unmount(); }

private:
    std::string FTarget;
};

/// The longest stretch between two flushes whose every part is replayed
/// (MIRED_REORDER_MAX, 6 unless set; at most 20); of a longer one, each
/// write is left out once.
std::size_t MaxReordered() {
    const char* Set = std::getenv("MIRED_REORDER_MAX");
    return Set ? std::min<std::size_t>(std::strtoul(Set, nullptr, 10), 20) : 6;
}

/// The block size of the replay's ext4: what a disk writes whole.
constexpr std::size_t BlockBytes = 1024;

struct TBlockRow {
    const char* Name;
    int Restore; ///< the version restored at the cap, or 0 for a set
};

void PrintTo(const TBlockRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class BlockPowerCut : public ::testing::TestWithParam<TBlockRow> {};

TEST_P(BlockPowerCut, EveryPrefixOfTheDisksWritesLeavesSaveBackUpAndHistoryWhole) {
    const TBlockRow Row = GetParam();
    if (const char* Why = NoBlockLog())
        GTEST_SKIP() << Why;
    TTempDir Temp("mired-blocks");
    const std::string Image = Temp / "disk.img", Log = Temp / "blocks.log", Fuse = Temp / "fuse",
                      Root = Temp / "disk";
    mkdir(Fuse.c_str(), 0755);
    mkdir(Root.c_str(), 0755);
    std::string Error;
    // Inodes and journal written out now, so that no lazy initialisation
    // writes behind the test's back.
    ASSERT_TRUE(System({"truncate", "-s", "32M", Image}, &Error)) << Error;
    ASSERT_TRUE(System({"/sbin/mkfs.ext4", "-q", "-F", "-b", std::to_string(BlockBytes), "-I",
                        "128", "-E", "lazy_itable_init=0,lazy_journal_init=0", Image},
                       &Error))
        << Error;
    const std::string Initial = ReadBytes(Image).value_or("");
    ASSERT_EQ(Initial.size(), FileSize(Image));

    const TCapScene Scene(Root);
    const std::vector<std::string> Command = Row.Restore ? Scene.Restore(Row.Restore) : Scene.Set();
    std::size_t Start = 0;
    std::string New;
    {
        TLoggedDisk Disk;
        if (!Disk.Start(Image, Log, Fuse, Root, Error))
            GTEST_SKIP() << "no logged loop device here: " << Error;
        // Buffered I/O (no direct I/O), a write cache, and no FUA: the block
        // layer sends a FUA write as the write and a flush after it.
        ASSERT_EQ(Disk.Settings(), "0, write back, 0")
            << "dio, write_cache, fua of the loop device";
        Scene.Reset();
        // The scene reaches the disk; a sync is a flush in the log.
        const std::size_t Before = FileSize(Log);
        ASSERT_TRUE(System({"sync"}, &Error)) << Error;
        Start = FileSize(Log);
        const std::vector<TBlockRecord> Synced = ReadBlockLog(Log, Start);
        ASSERT_GT(Flushes(Synced), Flushes(ReadBlockLog(Log, Before)))
            << "a sync did not reach the log as a flush";

        const TRunResult Result = RunProgram(Command, Scene.Options());
        ASSERT_EQ(Result.ExitCode, 0) << Result.Describe();
        New = ReadBytes(Scene.SaveFile()).value_or("");
        ASSERT_FALSE(New.empty());
        ASSERT_TRUE(Disk.Stop()) << "the logged disk did not come down cleanly";
    }
    const std::vector<TBlockRecord> Records = ReadBlockLog(Log, FileSize(Log));
    const std::size_t First = ReadBlockLog(Log, Start).size();
    ASSERT_GT(Records.size(), First) << "the write reached no block";

    std::string Base = Initial;
    for (std::size_t I = 0; I < First; ++I)
        Lay(Base, Records[I]);
    // The write's own records, each write cut into the file system's
    // blocks (a request may reach the disk in part), and each stretch
    // between two flushes.
    std::vector<TBlockRecord> Writes;
    for (std::size_t I = First; I < Records.size(); ++I) {
        const TBlockRecord& Record = Records[I];
        if (Record.Flush)
            Writes.push_back(Record);
        else
            for (std::size_t At = 0; At < Record.Bytes.size(); At += BlockBytes)
                Writes.push_back({false, Record.Offset + At, Record.Bytes.substr(At, BlockBytes)});
    }
    std::vector<std::pair<std::size_t, std::size_t>> Epochs; ///< [from, to) in Writes
    for (std::size_t I = 0; I < Writes.size();) {
        std::size_t End = I;
        while (End < Writes.size() && !Writes[End].Flush)
            ++End;
        if (End > I)
            Epochs.emplace_back(I, End);
        I = End + 1;
    }

    const std::string Cut = Temp / "cut.img";
    int Repaired = 0;
    // Lays Disk out, mounts it at the scene's place and checks it.
    const auto Check = [&](const std::string& Disk, const std::string& What) {
        SCOPED_TRACE("power cut " + What);
        WriteBytes(Cut, Disk);
        TCutDisk Mounted;
        bool Mended = false;
        std::string Why;
        ASSERT_TRUE(Mounted.Mount(Cut, Root, Mended, Why)) << Why;
        Repaired += Mended;
        ExpectNothingLost(Scene, New, Row.Restore);
        // A version's name is a promise about its bytes, before any next
        // write had a chance to take the file over again.
        std::vector<std::string> Names;
        const std::size_t Whole = Scene.Held(&Names).size();
        EXPECT_EQ(Whole, Names.size()) << "a version is damaged";
        ExpectTheNextWriteMendsIt(Scene);
        ASSERT_TRUE(Mounted.Unmount());
        std::string Fsck;
        EXPECT_TRUE(System({"/sbin/e2fsck", "-fn", Cut}, &Fsck))
            << "the file system is damaged after the journal's replay: " << Fsck;
    };
    std::string Image0 = Base;
    std::size_t Prefixes = 0, Reordered = 0;
    Check(Image0, "before the write's first block");
    for (const auto& [From, To] : Epochs) {
        const std::string EpochStart = Image0;
        for (std::size_t I = From; I < To && !HasFailure(); ++I) {
            Lay(Image0, Writes[I]);
            ++Prefixes;
            Check(Image0, "after step " + std::to_string(I + 1) + " of " +
                              std::to_string(Writes.size()) + " (a write of " +
                              std::to_string(Writes[I].Bytes.size()) + " bytes at " +
                              std::to_string(Writes[I].Offset) + ")");
        }
        // Out of order: a short stretch reached the disk as any part of
        // it, a longer one as all of it but any one write.
        const std::size_t Count = To - From;
        const std::uint64_t Whole = (std::uint64_t{1} << std::min<std::size_t>(Count, 63)) - 1;
        std::vector<std::uint64_t> Parts;
        if (Count <= MaxReordered()) {
            for (std::uint64_t Part = 0; Part <= Whole; ++Part)
                if ((Part & (Part + 1)) != 0) // not a prefix: those are done
                    Parts.push_back(Part);
        } else {
            for (std::size_t Left = 0; Left < Count; ++Left)
                Parts.push_back(Whole & ~(std::uint64_t{1} << Left));
        }
        for (const std::uint64_t Part : Parts) {
            if (HasFailure())
                break;
            std::string Disk = EpochStart;
            std::string Kept;
            for (std::size_t I = From; I < To; ++I)
                if (Part >> (I - From) & 1) {
                    Lay(Disk, Writes[I]);
                    Kept += " " + std::to_string(I + 1);
                }
            ++Reordered;
            Check(Disk, "with steps " + std::to_string(From + 1) + " to " + std::to_string(To) +
                            " written out of order: only" +
                            (Kept.empty() ? std::string(" none") : Kept));
        }
        if (HasFailure())
            return;
    }
    ASSERT_TRUE(SameBytes(Image0, ReadBytes(Image).value_or("")))
        << "the log does not add up to the disk as the logger left it";
    std::printf("%s: %zu block writes and %zu flushes logged; %zu prefixes and %zu disks with "
                "writes out of order replayed, %d mended by e2fsck -p first\n",
                Row.Name, Writes.size() - Flushes(Writes), Flushes(Writes), Prefixes, Reordered,
                Repaired);
}

INSTANTIATE_TEST_SUITE_P(, BlockPowerCut,
                         ::testing::Values(TBlockRow{"set", 0},
                                           TBlockRow{"restore_oldest_at_the_cap", CapVersions}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
