// Saves against the places a user's disk can really be in: full, read-only in
// its several ways, a link, a directory where the file should be. Each case
// ends with the exact message of its case, and loses nothing.
//
// As root, permission bits do not stop a write, so the read-only cases run
// the program as an unprivileged user, or use an immutable flag (chattr +i)
// or a read-only bind mount; the full disk is a small tmpfs. Where this
// process may not do that, the case skips and says why.

#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/history.h"
#include "tests/reliability/support.h"

namespace {

enum class TSubject { Save, CliSet };
const char* const SubjectNames[] = {"save", "cli_set"};

std::vector<std::string> Command(TSubject Subject, const std::string& SaveFile) {
    if (Subject == TSubject::Save)
        return {RELIABILITY_SAVE_TOOL, "edit", SaveFile};
    return {MIRED_CLI, "set", "countries", SaveFile, "0", "Gold=1234"};
}

bool Available(TSubject Subject) {
    return Subject == TSubject::Save || *MIRED_CLI;
}

/// What the save tool's edit or `set` makes of Old: the same run on a copy.
std::string NewImage(TSubject Subject, const std::string& Old) {
    TTempDir Dir("mired-new");
    WriteBytes(Dir / "savedat.tvk", Old);
    const TRunResult Result = RunProgram(Command(Subject, Dir / "savedat.tvk"));
    EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
    return ReadBytes(Dir / "savedat.tvk").value_or("");
}

/// A mount that is undone when the test ends.
class TMount {
public:
    ~TMount() {
        if (!FTarget.empty())
            umount2(FTarget.c_str(), MNT_DETACH);
    }
    bool Tmpfs(const std::string& Target, const std::string& Size, std::string& Error) {
        return Mount({"mount", "-t", "tmpfs", "-o", "size=" + Size + ",mode=0755", "tmpfs", Target},
                     Target, Error);
    }
    /// A FUSE file system (no unnamed temporaries there) showing Source.
    bool Bindfs(const std::string& Source, const std::string& Target, std::string& Error) {
        return Mount({"bindfs", "--no-allow-other", Source, Target}, Target, Error);
    }
    /// The mount Argv makes at Target (bindfs with options of its own).
    bool Fuse(const std::vector<std::string>& Argv, const std::string& Target, std::string& Error) {
        return Mount(Argv, Target, Error);
    }
    bool ReadOnlyBind(const std::string& Source, const std::string& Target, std::string& Error) {
        if (!Mount({"mount", "--bind", Source, Target}, Target, Error))
            return false;
        return System({"mount", "-o", "remount,bind,ro", Target}, &Error);
    }

private:
    bool Mount(const std::vector<std::string>& Argv, const std::string& Target,
               std::string& Error) {
        if (!System(Argv, &Error))
            return false;
        FTarget = Target;
        return true;
    }
    std::string FTarget;
};

/// chattr +i, taken off again when the test ends.
class TImmutable {
public:
    bool Set(const std::string& Path, std::string& Error) {
        if (!System({"chattr", "+i", Path}, &Error))
            return false;
        FPath = Path;
        return true;
    }
    ~TImmutable() {
        if (!FPath.empty())
            System({"chattr", "-i", FPath});
    }

private:
    std::string FPath;
};

std::string CannotCreate(const std::string& Path) {
    return "ﾌｧｲﾙ " + Path + " を作成できません";
}
std::string CannotOpen(const std::string& Path) {
    return "ﾌｧｲﾙ " + Path + " は開けません";
}
const char WriteError[] = "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";
const char BackUpError[] = "バックアップ処理でエラーが発生しました。";
const char NothingWritten[] = "nothing written: no backup could be made";

// ---- a full disk ----

struct TFullDisk {
    const char* Name;
    const char* DiskSize; ///< of the tmpfs
    std::size_t SaveSize;
    bool OlderBackUp; ///< a .BAK of the same size is there before
    bool SaveFits;    ///< the new save fits beside the old file
};

// The backup is a second link to the old file, which costs no room. Where
// the new save does not fit, nothing is written and the .BAK stays as it was.
const TFullDisk FullDisks[] = {
    {"room_for_one_copy", "1m", 600 * 1024, false, false},
    {"room_for_two_copies", "2m", 800 * 1024, false, true},
    {"room_for_two_with_older_backup", "2m", 800 * 1024, true, false},
};

class FullDisk : public ::testing::TestWithParam<std::tuple<TSubject, TFullDisk>> {};

TEST_P(FullDisk, SaveFailsClearlyOrFitsAndTheFileStaysWhole) {
    const auto [Subject, Disk] = GetParam();
    if (!Available(Subject))
        GTEST_SKIP() << "mired-cli is not built";
    if (!IsRoot())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TTempDir Root("mired-full");
    const std::string Mounted = Root / "disk";
    mkdir(Mounted.c_str(), 0755);
    TMount Mount;
    std::string Error;
    if (!Mount.Tmpfs(Mounted, Disk.DiskSize, Error))
        GTEST_SKIP() << "mount -t tmpfs was refused: " << Error;

    const std::string Save = Mounted + "/savedat.tvk";
    const std::string BackUp = Mounted + "/savedat.BAK";
    const std::string Old = RandomBytes(Disk.SaveSize, 7);
    const std::string Older = RandomBytes(Disk.SaveSize, 8);
    WriteBytes(Save, Old);
    if (Disk.OlderBackUp)
        WriteBytes(BackUp, Older);

    const TRunResult Result = RunProgram(Command(Subject, Save));
    EXPECT_EQ(Result.Err.find(BackUpError), std::string::npos) << Result.Err;
    if (Disk.SaveFits) {
        EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
        EXPECT_TRUE(Holds(Save, NewImage(Subject, Old)));
        EXPECT_TRUE(Holds(BackUp, Old));
        EXPECT_EQ(ListNames(Mounted), (std::vector<std::string>{"savedat.BAK", "savedat.tvk"}));
        return;
    }
    EXPECT_EQ(Result.ExitCode, 1) << Result.Describe();
    EXPECT_NE(Result.Err.find(WriteError), std::string::npos) << Result.Err;
    // mired-cli says why on a line of its own.
    if (Subject == TSubject::CliSet) {
        EXPECT_NE(Result.Err.find("mired-cli: reason: No space left on device"), std::string::npos)
            << Result.Err;
        EXPECT_NE(Result.Err.find("mired-cli: nothing written\n"), std::string::npos) << Result.Err;
    }
    EXPECT_TRUE(Holds(Save, Old)) << "the save did not stay whole";
    if (Disk.OlderBackUp) {
        EXPECT_TRUE(Holds(BackUp, Older)) << "the older backup was harmed";
    } else {
        EXPECT_FALSE(ReadBytes(BackUp)) << "a write that failed left a backup";
    }
    const std::vector<std::string> Expected =
        Disk.OlderBackUp ? std::vector<std::string>{"savedat.BAK", "savedat.tvk"}
                         : std::vector<std::string>{"savedat.tvk"};
    EXPECT_EQ(ListNames(Mounted), Expected) << "a temporary file was left on the full disk";
}

INSTANTIATE_TEST_SUITE_P(, FullDisk,
                         ::testing::Combine(::testing::Values(TSubject::Save, TSubject::CliSet),
                                            ::testing::ValuesIn(FullDisks)),
                         [](const auto& Info) {
                             return std::string(
                                        SubjectNames[static_cast<int>(std::get<0>(Info.param))]) +
                                    "_" + std::get<1>(Info.param).Name;
                         });

// The history on a full disk: the save, on a disk with room, is written and
// backed up all the same, and the run says why no version was kept. (The
// save tool has no history: only the write step of the core keeps one.)
TEST(FullHistoryDisk, OnlyWarnsAndTheWriteGoesOn) {
    const TSubject Subject = TSubject::CliSet;
    if (!Available(Subject))
        GTEST_SKIP() << "mired-cli is not built";
    if (!IsRoot())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TTempDir Root("mired-full-history");
    const std::string Mounted = Root / "data";
    mkdir(Mounted.c_str(), 0755);
    TMount Mount;
    std::string Error;
    // One page: the folders fit, no copy of a save does.
    if (!Mount.Tmpfs(Mounted, "4k", Error))
        GTEST_SKIP() << "mount -t tmpfs was refused: " << Error;
    const std::string Save = Root / "savedat.tvk";
    const std::string Old = RandomBytes(64 * 1024, 9);
    WriteBytes(Save, Old);
    const std::string New = NewImage(Subject, Old);

    TRunOptions Options;
    Options.Environment = {"XDG_DATA_HOME=" + Mounted};
    const TRunResult Result = RunProgram(Command(Subject, Save), Options);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
    EXPECT_NE(Result.Err.find("history: cannot keep a copy in " + Mounted), std::string::npos)
        << Result.Err;
    EXPECT_NE(Result.Err.find("(the disk is full or failed)"), std::string::npos) << Result.Err;
    EXPECT_TRUE(Holds(Save, New));
    EXPECT_TRUE(Holds(Root / "savedat.BAK", Old));
}

// The history on the save's own disk, nearly full: the save comes first. A
// copy that would leave the save too little room is given up, with a word;
// with room for both, both are written. (The backup is a second link to the
// old file and takes no room.)
struct TNearlyFull {
    const char* Name;
    std::size_t FreeKiB; ///< left on the disk beside the save
    bool CopyKept;
};

const TNearlyFull NearlyFullDisks[] = {
    {"room_for_the_save_alone", 16, false},
    {"room_for_the_save_and_a_little", 20, false},
    {"room_for_the_save_but_not_the_copy_and_its_list", 28, false},
    {"room_for_both", 256, true},
};

class NearlyFullDisk : public ::testing::TestWithParam<TNearlyFull> {};

TEST_P(NearlyFullDisk, TheSaveIsWrittenAndTheCopyOnlyWhereItLeavesTheRoom) {
    const TNearlyFull& Disk = GetParam();
    if (!Available(TSubject::CliSet))
        GTEST_SKIP() << "mired-cli is not built";
    if (!IsRoot())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TTempDir Root("mired-nearly-full");
    const std::string Mounted = Root / "disk";
    mkdir(Mounted.c_str(), 0755);
    TMount Mount;
    std::string Error;
    constexpr std::size_t DiskKiB = 512;
    if (!Mount.Tmpfs(Mounted, std::to_string(DiskKiB) + "k", Error))
        GTEST_SKIP() << "mount -t tmpfs was refused: " << Error;
    const std::string Save = Mounted + "/savedat.tvk";
    const std::string Old = RandomBytes(16384, 31);
    WriteBytes(Save, Old);
    const std::string New = NewImage(TSubject::CliSet, Old);
    WriteBytes(Mounted + "/filler", std::string((DiskKiB - 16 - Disk.FreeKiB) * 1024, 'x'));

    TRunOptions Options;
    Options.Environment = {"XDG_DATA_HOME=" + Mounted + "/data"};
    const TRunResult Result = RunProgram(Command(TSubject::CliSet, Save), Options);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
    EXPECT_TRUE(Holds(Save, New));
    EXPECT_TRUE(Holds(Mounted + "/savedat.BAK", Old));
    const std::string Warning = "mired-cli: warning: history: the disk of " + Mounted + "/data/";
    const std::string Why = " KiB free); no copy kept, so that the save has the room\n";
    const std::string Versions = THistory(Mounted + "/data/QEV/MIRED_E/history").SaveFolder(Save);
    std::size_t Copies = 0;
    for (const std::string& Name : ListNames(Versions))
        Copies += Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".tvk") == 0;
    if (Disk.CopyKept) {
        EXPECT_EQ(Result.Err, "");
        EXPECT_EQ(Copies, 1u);
    } else {
        EXPECT_NE(Result.Err.find(Warning), std::string::npos) << Result.Err;
        EXPECT_NE(Result.Err.find(Why), std::string::npos) << Result.Err;
        EXPECT_EQ(Copies, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(, NearlyFullDisk, ::testing::ValuesIn(NearlyFullDisks),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- read-only places, links, directories ----

enum class TOutcome { Saved, Refused };

struct TPlace {
    const char* Name;
    /// Makes the case in Dir, the save folder holding savedat.tvk with the
    /// old save; gives an empty text, or why the case cannot be made here.
    std::string (*Make)(const std::string& Dir, TMount& Mount, TImmutable& Immutable);
    bool NeedsRoot; ///< chattr or mount
    bool AsUser;    ///< run by an unprivileged user (when this is root)
    TOutcome Outcome;
    bool BackUpFails; ///< no copy can be made beside the save
};

std::string GiveToUser(const std::string& Path) {
    if (!IsRoot())
        return "";
    return chown(Path.c_str(), UnprivilegedUser(), UnprivilegedUser()) == 0 ? "" : "chown refused";
}

const TPlace Places[] = {
    {"unwritable_file",
     [](const std::string& Dir, TMount&, TImmutable&) {
         chmod((Dir + "/savedat.tvk").c_str(), 0444);
         return GiveToUser(Dir) + GiveToUser(Dir + "/savedat.tvk");
     },
     false, true, TOutcome::Refused, false},
    {"immutable_file",
     [](const std::string& Dir, TMount&, TImmutable& Immutable) {
         std::string Error;
         return Immutable.Set(Dir + "/savedat.tvk", Error) ? std::string()
                                                           : "chattr +i refused: " + Error;
     },
     true, false, TOutcome::Refused, false},
    // The folder takes no new file, the file itself may be written: the
    // save is written in place, the backup cannot be made.
    {"unwritable_folder_writable_file",
     [](const std::string& Dir, TMount&, TImmutable&) {
         const std::string Given = GiveToUser(Dir) + GiveToUser(Dir + "/savedat.tvk");
         chmod(Dir.c_str(), 0555);
         return Given;
     },
     false, true, TOutcome::Saved, true},
    {"immutable_folder_writable_file",
     [](const std::string& Dir, TMount&, TImmutable& Immutable) {
         std::string Error;
         return Immutable.Set(Dir, Error) ? std::string() : "chattr +i refused: " + Error;
     },
     true, false, TOutcome::Saved, true},
    {"read_only_file_system",
     [](const std::string& Dir, TMount& Mount, TImmutable&) {
         std::string Error;
         return Mount.ReadOnlyBind(Dir, Dir, Error)
                    ? std::string()
                    : "a read-only bind mount was refused: " + Error;
     },
     true, false, TOutcome::Refused, true},
};

class ReadOnlyPlace : public ::testing::TestWithParam<std::tuple<TSubject, TPlace>> {};

TEST_P(ReadOnlyPlace, GivesItsMessageAndLosesNothing) {
    const auto [Subject, Place] = GetParam();
    if (!Available(Subject))
        GTEST_SKIP() << "mired-cli is not built";
    if (Place.NeedsRoot && !IsRoot())
        GTEST_SKIP() << "chattr +i and mounts need root";
    TTempDir Root("mired-ro");
    chmod(Root.Path().c_str(), 0755);
    const std::string Dir = Root / "save";
    mkdir(Dir.c_str(), 0755);
    const std::string Save = Dir + "/savedat.tvk";
    const std::string Old = RandomBytes(16384, 11);
    const std::string Older = RandomBytes(16384, 12);
    WriteBytes(Save, Old);
    // An older backup, which only a write that happens may replace.
    WriteBytes(Dir + "/savedat.BAK", Older);
    const std::string New = NewImage(Subject, Old);

    TMount Mount;
    TImmutable Immutable;
    const std::string NotHere = Place.Make(Dir, Mount, Immutable);
    if (!NotHere.empty()) {
        chmod(Dir.c_str(), 0755);
        GTEST_SKIP() << NotHere;
    }
    TRunOptions Options;
    if (Place.AsUser && IsRoot()) {
        Options.User = UnprivilegedUser();
        ASSERT_EQ(GiveToUser(Dir + "/savedat.BAK"), "");
    }
    const TRunResult Result = RunProgram(Command(Subject, Save), Options);
    if (Subject == TSubject::CliSet && Place.BackUpFails) {
        // mired-cli writes nothing without its backup.
        EXPECT_EQ(Result.ExitCode, 1) << Result.Describe();
        EXPECT_NE(Result.Err.find(NothingWritten), std::string::npos) << Result.Err;
        EXPECT_TRUE(Holds(Save, Old));
    } else if (Place.Outcome == TOutcome::Saved) {
        EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
        EXPECT_TRUE(Holds(Save, New));
    } else {
        EXPECT_EQ(Result.ExitCode, 1) << Result.Describe();
        EXPECT_NE(Result.Err.find(CannotCreate(Save)), std::string::npos) << Result.Err;
        if (Subject == TSubject::CliSet) {
            EXPECT_NE(Result.Err.find("mired-cli: nothing written\n"), std::string::npos)
                << Result.Err;
        }
        EXPECT_TRUE(Holds(Save, Old));
    }
    if (Place.BackUpFails) {
        EXPECT_NE(Result.Err.find(BackUpError), std::string::npos) << Result.Err;
    } else {
        EXPECT_EQ(Result.Err.find(BackUpError), std::string::npos) << Result.Err;
    }
    // No row writes the save with a backup: the older one stays.
    EXPECT_TRUE(Holds(Dir + "/savedat.BAK", Older)) << "the older backup was replaced";
    EXPECT_EQ(ListNames(Dir), (std::vector<std::string>{"savedat.BAK", "savedat.tvk"}))
        << "a stray file in the save folder";
    chmod(Dir.c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(, ReadOnlyPlace,
                         ::testing::Combine(::testing::Values(TSubject::Save, TSubject::CliSet),
                                            ::testing::ValuesIn(Places)),
                         [](const auto& Info) {
                             return std::string(
                                        SubjectNames[static_cast<int>(std::get<0>(Info.param))]) +
                                    "_" + std::get<1>(Info.param).Name;
                         });

// ---- a FUSE mount: named temporaries, visible while they are written ----

/// The modes of the entries of Dir whose names begin with Prefix, each taken
/// as soon as it appears or is written to while Work runs: what any user who
/// may watch the folder (inotify) and read its entries can find there.
std::vector<mode_t> ModesWhileWritten(const std::string& Dir, const std::string& Prefix,
                                      const std::function<void()>& Work) {
    const int Watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(Watch, 0);
    EXPECT_GE(inotify_add_watch(Watch, Dir.c_str(), IN_CREATE | IN_MODIFY), 0);
    std::vector<mode_t> Modes;
    std::atomic<bool> Done{false};
    std::thread Watcher([&] {
        alignas(inotify_event) char Events[4096];
        while (!Done.load()) {
            pollfd Poll{Watch, POLLIN, 0};
            if (poll(&Poll, 1, 10) <= 0)
                continue;
            const ssize_t Got = read(Watch, Events, sizeof Events);
            for (ssize_t At = 0; At < Got;) {
                const auto* Event = reinterpret_cast<const inotify_event*>(Events + At);
                At += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
                struct stat St {};
                if (Event->len > 0 && std::string(Event->name).rfind(Prefix, 0) == 0 &&
                    stat((Dir + "/" + Event->name).c_str(), &St) == 0)
                    Modes.push_back(St.st_mode & 07777);
            }
        }
    });
    Work();
    Done.store(true);
    Watcher.join();
    close(Watch);
    return Modes;
}

mode_t ModeOf(const std::string& Path) {
    struct stat St {};
    return stat(Path.c_str(), &St) == 0 ? St.st_mode & 07777 : 0;
}

/// Why bindfs cannot be mounted here, or null when it can be tried.
const char* NoBindfs() {
    if (!IsRoot())
        return "mounting bindfs needs root here";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "no FUSE here (/dev/fuse is missing or closed)";
    if (access("/usr/bin/bindfs", X_OK) != 0)
        return "bindfs is not installed (scripts/ensure-packages test)";
    return nullptr;
}

class FuseMount : public ::testing::TestWithParam<TSubject> {};

// A private save on bindfs, under umask 0: its temporaries (the save's and,
// where one is copied, the backup's) are never open to others.
TEST_P(FuseMount, TemporariesOfAPrivateSaveArePrivate) {
    const TSubject Subject = GetParam();
    if (!Available(Subject))
        GTEST_SKIP() << "mired-cli is not built";
    if (const char* Why = NoBindfs())
        GTEST_SKIP() << Why;
    TTempDir Root("mired-fuse");
    const std::string Real = Root / "real";
    const std::string Mounted = Root / "mnt";
    mkdir(Real.c_str(), 0755);
    mkdir(Mounted.c_str(), 0755);
    TMount Mount;
    std::string Error;
    if (!Mount.Bindfs(Real, Mounted, Error))
        GTEST_SKIP() << "bindfs was refused: " << Error;
    const std::string Save = Mounted + "/savedat.tvk";
    const std::string Old = RandomBytes(std::size_t{32} << 20, 21);
    WriteBytes(Save, Old);
    chmod(Save.c_str(), 0600);
    const std::string New = NewImage(Subject, Old);

    TRunResult Result;
    const mode_t Before = umask(0);
    const std::vector<mode_t> Modes = ModesWhileWritten(
        Mounted, ".savedat.", [&] { Result = RunProgram(Command(Subject, Save)); });
    umask(Before);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
    EXPECT_FALSE(Modes.empty()) << "no temporary was seen";
    for (const mode_t Mode : Modes)
        EXPECT_EQ(Mode, 0600u) << "a temporary was " << std::oct << Mode;
    EXPECT_TRUE(Holds(Save, New));
    EXPECT_TRUE(Holds(Mounted + "/savedat.BAK", Old));
    EXPECT_EQ(ModeOf(Save), 0600u);
    EXPECT_EQ(ModeOf(Mounted + "/savedat.BAK"), 0600u);
    EXPECT_EQ(ListNames(Mounted), (std::vector<std::string>{"savedat.BAK", "savedat.tvk"}));
}

INSTANTIATE_TEST_SUITE_P(, FuseMount, ::testing::Values(TSubject::Save, TSubject::CliSet),
                         [](const auto& Info) {
                             return std::string(SubjectNames[static_cast<int>(Info.param)]);
                         });

// The history on a file system that ignores chmod or forces its own modes,
// as bindfs can (FAT and many network mounts do the same): what Mired makes
// 0700 and 0600 shows open to others there. No copy of a private save is
// kept where others may read it, and the write says why, at the first write
// (the folders are made) and at the next (they are there).
struct TOpenModes {
    const char* Name;
    std::vector<std::string> Options; ///< bindfs's
};

class OpenModes : public ::testing::TestWithParam<TOpenModes> {};

TEST_P(OpenModes, NoCopyIsKeptWhereOthersMayReadIt) {
    if (!Available(TSubject::CliSet))
        GTEST_SKIP() << "mired-cli is not built";
    if (const char* Why = NoBindfs())
        GTEST_SKIP() << Why;
    TTempDir Root("mired-modes");
    const std::string Real = Root / "real";
    const std::string Mounted = Root / "data";
    mkdir(Real.c_str(), 0755);
    mkdir(Mounted.c_str(), 0755);
    TMount Mount;
    std::string Error;
    std::vector<std::string> Argv = {"bindfs", "--no-allow-other"};
    Argv.insert(Argv.end(), GetParam().Options.begin(), GetParam().Options.end());
    Argv.push_back(Real);
    Argv.push_back(Mounted);
    if (!Mount.Fuse(Argv, Mounted, Error))
        GTEST_SKIP() << "bindfs was refused: " << Error;
    const std::string Save = Root / "savedat.tvk";
    const std::string Old = RandomBytes(16384, 41);
    WriteBytes(Save, Old);
    chmod(Save.c_str(), 0600);
    TRunOptions Options;
    Options.Environment = {"XDG_DATA_HOME=" + Mounted};
    for (const char* Run : {"first", "second"}) {
        SCOPED_TRACE(std::string(Run) + " write");
        const TRunResult Result = RunProgram(Command(TSubject::CliSet, Save), Options);
        EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
        EXPECT_NE(Result.Err.find(": the file system there does not keep the modes Mired sets; "
                                  "no copy kept\n"),
                  std::string::npos)
            << Result.Err;
        EXPECT_NE(Result.Err.find("mired-cli: warning: history: " + Mounted + "/"),
                  std::string::npos)
            << Result.Err;
        EXPECT_NE(Result.Err.find(" may be read by other users (mode 0"), std::string::npos)
            << Result.Err;
        const TRunResult Listed = RunProgram({"/usr/bin/find", Real, "-name", "*.tvk"});
        EXPECT_EQ(Listed.Out, "") << "a copy was kept where others may read it";
    }
}

INSTANTIATE_TEST_SUITE_P(, OpenModes,
                         ::testing::Values(TOpenModes{"forced_modes", {"--perms=a+rX"}},
                                           TOpenModes{
                                               "chmod_ignored",
                                               {"--chmod-ignore", "--create-with-perms=0644,a+X"}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class OddName : public ::testing::TestWithParam<TSubject> {};

// A linked save stays linked: its real file gets the new content, the .BAK
// lies beside the name the user gave.
TEST_P(OddName, LinkedSaveReplacesTheFileItNames) {
    const TSubject Subject = GetParam();
    if (!Available(Subject))
        GTEST_SKIP() << "mired-cli is not built";
    TTempDir Root("mired-link");
    mkdir((Root / "game").c_str(), 0755);
    mkdir((Root / "real").c_str(), 0755);
    const std::string Old = RandomBytes(16384, 12);
    WriteBytes(Root / "real/savedat.tvk", Old);
    ASSERT_EQ(symlink("../real/savedat.tvk", (Root / "game/savedat.tvk").c_str()), 0);

    const TRunResult Result = RunProgram(Command(Subject, Root / "game/savedat.tvk"));
    EXPECT_EQ(Result.ExitCode, 0) << Result.Describe();
    struct stat Info {};
    ASSERT_EQ(lstat((Root / "game/savedat.tvk").c_str(), &Info), 0);
    EXPECT_TRUE(S_ISLNK(Info.st_mode)) << "the link was replaced by a file";
    EXPECT_TRUE(Holds(Root / "real/savedat.tvk", NewImage(Subject, Old)));
    EXPECT_TRUE(Holds(Root / "game/savedat.BAK", Old));
    EXPECT_EQ(ListNames(Root / "real"), std::vector<std::string>{"savedat.tvk"});
    EXPECT_EQ(ListNames(Root / "game"), (std::vector<std::string>{"savedat.BAK", "savedat.tvk"}));
}

// A folder where the save should be: nothing in it is touched.
TEST_P(OddName, FolderNamedAsTheSaveIsLeftAlone) {
    const TSubject Subject = GetParam();
    if (!Available(Subject))
        GTEST_SKIP() << "mired-cli is not built";
    TTempDir Root("mired-dir");
    const std::string Save = Root / "savedat.tvk";
    mkdir(Save.c_str(), 0755);
    WriteBytes(Save + "/keep", "kept");

    const TRunResult Loaded = RunProgram(Command(Subject, Save));
    EXPECT_EQ(Loaded.ExitCode, 1) << Loaded.Describe();
    EXPECT_NE(Loaded.Err.find(CannotOpen(Save)), std::string::npos) << Loaded.Err;

    // An image loaded from elsewhere and saved under the folder's name.
    if (Subject == TSubject::Save) {
        WriteBytes(Root / "other.tvk", RandomBytes(16384, 13));
        const TRunResult Saved =
            RunProgram({RELIABILITY_SAVE_TOOL, "saveas", Root / "other.tvk", Save});
        EXPECT_EQ(Saved.ExitCode, 1) << Saved.Describe();
        EXPECT_NE(Saved.Err.find(CannotCreate(Save)), std::string::npos) << Saved.Err;
        EXPECT_NE(Saved.Err.find(BackUpError), std::string::npos) << Saved.Err;
    }
    EXPECT_EQ(ListNames(Save), std::vector<std::string>{"keep"});
    EXPECT_TRUE(Holds(Save + "/keep", "kept"));
    EXPECT_FALSE(ReadBytes(Root / "savedat.BAK"));
}

INSTANTIATE_TEST_SUITE_P(, OddName, ::testing::Values(TSubject::Save, TSubject::CliSet),
                         [](const auto& Info) {
                             return std::string(SubjectNames[static_cast<int>(Info.param)]);
                         });

} // namespace
