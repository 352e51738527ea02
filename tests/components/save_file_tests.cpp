/*
 * These tests save images through TQevFileDump::SaveFile on POSIX and check the result from
 * outside: the returned flag and ErrMsg, the bytes read back, the permission bits, the inode and
 * the listing of the folder. Most cases build an image with Fill, set FileName, save, then
 * compare. The choice between unnamed and named temporaries is a setting that outlives a single
 * test, so the main fixture sets it before each case and puts it back afterwards. Size limits, a
 * change of user and endless saving are confined to forked children, while the parent inspects
 * what they leave on disk.
 */
#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "components/qevfileio.h"
#include "components/safe_file.h"
#include "row_name.h"
#include "tests/components/test_support.h"

namespace {

using namespace ComponentTests;

// Expected when the file could be opened or created but its bytes could not all be written; a save
// refused earlier gives the CannotCreate text instead.
const std::string WriteError = "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";

// The name goes in exactly as the test gave it to FileName, so a comparison with ErrMsg also shows
// that no resolved path or temporary name leaks into the message.
std::string CannotCreate(const std::string& Name) {
    return "ﾌｧｲﾙ " + Name + " を作成できません";
}

// Byte i goes to offset i, so the image ends up as long as Bytes; empty Bytes leave it untouched.
void Fill(TQevFileDump& Image, const TBytes& Bytes) {
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        Image.WriteByte(Bytes[i], static_cast<std::int32_t>(i));
}

// Follows links and gives 0 when the name cannot be examined. An equal number before and after a
// save means the file was rewritten rather than swapped for another.
ino_t InodeOf(const std::string& Name) {
    struct stat St {};
    return ::stat(Name.c_str(), &St) == 0 ? St.st_ino : 0;
}

// Every case runs with unnamed temporaries (O_TMPFILE) and with the named ones
// used where a file system has none.
class SaveFileTest : public testing::TestWithParam<bool> {
protected:
    // GetParam() is true for unnamed temporaries. TearDown restores true because the setting would
    // otherwise carry over into later tests of the same program.
    void SetUp() override { SafeFile::SetUseUnnamedTemporaries(GetParam()); }
    void TearDown() override { SafeFile::SetUseUnnamedTemporaries(true); }

    TTempDir Dir;
    // Must stay below Dir: members are initialised in order of declaration and this one uses the
    // folder's path.
    std::string Save = Dir / "savedat.tvk";
};

std::string TemporaryKind(const testing::TestParamInfo<bool>& Info) {
    return Info.param ? "Unnamed" : "Named";
}

TEST_P(SaveFileTest, ReplacesALongerFileWithExactlyTheImage) {
    // Going from 5000 bytes to 300 exposes a save that overwrites without cutting the file: 4700
    // old bytes would remain at the end.
    WriteFile(Save, Pattern(5000, 1));
    const TBytes Bytes = Pattern(300, 2);
    TQevFileDump Image;
    Fill(Image, Bytes);
    Image.FileName = Save;
    ASSERT_TRUE(Image.SaveFile());
    EXPECT_EQ(ReadFile(Save), Bytes);
    EXPECT_EQ(Image.ErrMsg, "");
    // A temporary left behind under any name would appear here as a second entry.
    EXPECT_EQ(ListDir(Dir.Path()), std::set<std::string>{"savedat.tvk"});
}

TEST_P(SaveFileTest, EmptyImageLeavesAnEmptyFile) {
    WriteFile(Save, Pattern(100, 1));
    TQevFileDump Image;
    Image.FileName = Save;
    ASSERT_TRUE(Image.SaveFile());
    // ReadFile gives no value for a missing file, so this tells an empty file from one that was
    // removed.
    EXPECT_EQ(ReadFile(Save), TBytes());
}

TEST_P(SaveFileTest, LoadWriteAtTheEndSaveGivesALongerFile) {
    const TBytes Bytes = Pattern(64, 3);
    WriteFile(Save, Bytes);
    TQevFileDump Image;
    Image.FileName = Save;
    ASSERT_TRUE(Image.LoadFile());
    // The loaded bytes occupy offsets 0 to 63, so 64 is the first one past the end. The word is
    // stored low byte first, AA then BB, which makes a file of 66 bytes.
    Image.WriteWord(0xBBAA, 64);
    ASSERT_TRUE(Image.SaveFile());
    TBytes Expected = Bytes;
    Expected.push_back(0xAA);
    Expected.push_back(0xBB);
    EXPECT_EQ(ReadFile(Save), Expected);
}

TEST_P(SaveFileTest, NewFileGetsTheCreationMode) {
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // would leave the function on failure. Taking 027 away from 0666 gives the 0640 expected
    // below.
    const mode_t Old = ::umask(027);
    TQevFileDump Image;
    Fill(Image, {1, 2});
    Image.FileName = Save;
    const bool Saved = Image.SaveFile();
    ::umask(Old);
    ASSERT_TRUE(Saved);
    EXPECT_EQ(ModeOf(Save), 0640u);
    EXPECT_EQ(ReadFile(Save), (TBytes{1, 2}));
}

TEST_P(SaveFileTest, KeepsThePermissionBitsOfTheFileItReplaces) {
    // With the common umask 022 a new file would get 0644, which is none of these, so each mode
    // can only have come from the replaced file. It is set with chmod, which the umask does not
    // trim.
    for (const mode_t Mode : {0600u, 0640u, 0604u}) {
        WriteFile(Save, {9});
        ASSERT_EQ(::chmod(Save.c_str(), Mode), 0);
        TQevFileDump Image;
        Fill(Image, {1, 2, 3});
        Image.FileName = Save;
        ASSERT_TRUE(Image.SaveFile());
        EXPECT_EQ(ModeOf(Save), Mode);
    }
}

TEST_P(SaveFileTest, FollowsASymbolicLinkToTheFileItNames) {
    ASSERT_EQ(::mkdir((Dir / "real").c_str(), 0700), 0);
    WriteFile(Dir / "real/savedat.tvk", Pattern(10, 1));
    // The link text is relative, so it counts from the folder holding the link and not from the
    // working directory of the test.
    ASSERT_EQ(::symlink("real/savedat.tvk", Save.c_str()), 0);
    TQevFileDump Image;
    Fill(Image, Pattern(20, 2));
    Image.FileName = Save;
    ASSERT_TRUE(Image.SaveFile());
    struct stat St {};
    // lstat looks at the link itself. A save that renamed its temporary over the link would have
    // left a regular file here.
    ASSERT_EQ(::lstat(Save.c_str(), &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
    EXPECT_EQ(ReadFile(Dir / "real/savedat.tvk"), Pattern(20, 2));
    EXPECT_EQ(ListDir(Dir / "real"), std::set<std::string>{"savedat.tvk"});
}

TEST_P(SaveFileTest, DanglingLinkNamesTheFileToCreate) {
    // Nothing exists under target.tvk yet, so the link leads nowhere until the save creates that
    // file; afterwards both names must read the same bytes.
    ASSERT_EQ(::symlink("target.tvk", Save.c_str()), 0);
    TQevFileDump Image;
    Fill(Image, {4, 5, 6});
    Image.FileName = Save;
    ASSERT_TRUE(Image.SaveFile());
    EXPECT_EQ(ReadFile(Dir / "target.tvk"), (TBytes{4, 5, 6}));
    EXPECT_EQ(ReadFile(Save), (TBytes{4, 5, 6}));
}

TEST_P(SaveFileTest, RemovesTemporariesLeftByAVanishedProcessOnly) {
    // The child exits at once and is then reaped, which frees its process id. Until waitpid has
    // run, a zombie would still hold the id and would not count as vanished.
    const pid_t Gone = ::fork();
    if (Gone == 0)
        ::_exit(0);
    ASSERT_GT(Gone, 0);
    ::waitpid(Gone, nullptr, 0);
    const std::string Prefix = SafeFile::TemporaryPrefix("savedat.tvk");
    const std::string Stale = Prefix + std::to_string(Gone) + "-0badf00d";
    const std::string Live = Prefix + "1-0badf00d"; // process 1 always runs
    // Carries the same dead process id but the prefix of another save, so saving savedat.tvk must
    // leave it alone.
    const std::string Other = SafeFile::TemporaryPrefix("other.tvk") + std::to_string(Gone) + "-1";
    for (const std::string& Name : {Stale, Live, Other})
        WriteFile(Dir / Name, {0});
    TQevFileDump Image;
    Fill(Image, {1});
    Image.FileName = Save;
    ASSERT_TRUE(Image.SaveFile());
    // Of the three planted files only Stale is gone: Live belongs to a running process and Other
    // to a different save.
    EXPECT_EQ(ListDir(Dir.Path()), (std::set<std::string>{"savedat.tvk", Live, Other}));
}

// Saves refused before a byte is written; the name and what lies there stay.
struct TRefusal {
    const char* Name;
    // Runs once in the fresh folder, before the listing is taken, and may create what the name is
    // to collide with.
    std::function<std::string(const TTempDir&)> Prepare; // gives the FileName
};

class SaveRefusalTest : public testing::TestWithParam<TRefusal> {};

TEST_P(SaveRefusalTest, FailsWithCannotCreate) {
    TTempDir Dir;
    const std::string Name = GetParam().Prepare(Dir);
    // Taken after Prepare, so its FIFO or links belong to the state that has to survive the
    // refusal.
    const std::set<std::string> Before = ListDir(Dir.Path());
    TQevFileDump Image;
    Fill(Image, {1, 2, 3});
    Image.FileName = Name;
    EXPECT_FALSE(Image.SaveFile());
    EXPECT_EQ(Image.ErrMsg, CannotCreate(Name));
    EXPECT_EQ(ListDir(Dir.Path()), Before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRefusalTest,
    testing::Values(
        TRefusal{"EmptyName", [](const TTempDir&) { return std::string(); }},
        TRefusal{"Directory", [](const TTempDir& D) { return D.Path(); }},
        TRefusal{"DirectoryWithSlash", [](const TTempDir& D) { return D.Path() + "/"; }},
        TRefusal{"MissingFolder", [](const TTempDir& D) { return D / "no/such/savedat.tvk"; }},
        TRefusal{"Fifo",
                 [](const TTempDir& D) {
                     ::mkfifo((D / "fifo").c_str(), 0600);
                     // An ordinary open of a FIFO for writing waits for a reader, and none comes
                     // here, so a save that tried it would hang instead of failing.
                     return D / "fifo";
                 }},
        TRefusal{"LinkLoop",
                 [](const TTempDir& D) {
                     ::symlink("b", (D / "a").c_str());
                     ::symlink("a", (D / "b").c_str());
                     // a leads to b and b back to a, so following the links never reaches a file.
                     // Unlike a dangling link, this gives no name to create.
                     return D / "a";
                 }}),
    RowName);

TEST(SaveFile, EmptyNameLeavesNothingInPlaceOfTheName) {
    TQevFileDump Image;
    // FileName is never set here, and the message shows an empty name: the two spaces that
    // surround it stand side by side.
    EXPECT_FALSE(Image.SaveFile());
    EXPECT_EQ(Image.ErrMsg, "ﾌｧｲﾙ  を作成できません");
}

// A file system that runs out of room: the file size limit cuts writes short
// just as a full disk does.
TEST_P(SaveFileTest, FullDiskFailsAndKeepsTheOldFile) {
    const TBytes Old = Pattern(100, 7);
    WriteFile(Save, Old);
    const bool Unnamed = GetParam();
    // The size limit and the ignored signal would hamper later tests, so they are set in a child.
    // Its result comes back as text through a pipe, which the file size limit does not touch.
    const TChildResult Result = RunInChild([this, Unnamed] {
        SafeFile::SetUseUnnamedTemporaries(Unnamed);
        FillTheDisk();
        TQevFileDump Image;
        // 100000 bytes are well past the 16384 that FillTheDisk allows, so the write starts and
        // then falls short.
        Fill(Image, Pattern(100000, 1));
        Image.FileName = Save;
        return std::string(Image.SaveFile() ? "true" : "false") + "|" + Image.ErrMsg;
    });
    // No text means that the child died or threw, which is kept apart from a save that returned
    // false.
    ASSERT_TRUE(Result.Text.has_value());
    EXPECT_EQ(*Result.Text, "false|" + WriteError);
    EXPECT_EQ(ReadFile(Save), Old);
    // The failed save must also take away its half-written temporary.
    EXPECT_EQ(ListDir(Dir.Path()), std::set<std::string>{"savedat.tvk"});
}

// Killed at random moments while saving two contents in turn: the file always
// holds one of them whole, and the next save leaves no temporary behind.
TEST_P(SaveFileTest, KilledAnywhereLeavesTheOldFileOrTheNew) {
    const TBytes A = Pattern(1000, 1);
    // Length and seed both differ from A, so a cut or mixed file equals neither. The larger size
    // gives the kill more time to land in the middle of a write.
    const TBytes B = Pattern(200000, 2);
    WriteFile(Save, A);
    // The fixed seed repeats the same delays, from 0 to 19999 microseconds, on each run; where the
    // child has got to by then still depends on scheduling.
    std::mt19937 Random(12345);
    for (int Round = 0; Round < 20; ++Round) {
        const pid_t Pid = ::fork();
        if (Pid == 0) {
            SafeFile::SetUseUnnamedTemporaries(GetParam());
            TQevFileDump First, Second;
            Fill(First, A);
            Fill(Second, B);
            First.FileName = Second.FileName = Save;
            // The child never leaves this loop and so never runs on into the parent's part of the
            // test; only SIGKILL ends it. The larger content goes first because the file starts
            // out as A.
            for (;;) {
                Second.SaveFile();
                First.SaveFile();
            }
        }
        // Also guards the kill below: after a failed fork Pid is -1, and kill would then signal
        // every process this user may reach.
        ASSERT_GT(Pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(Random() % 20000));
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
        // The child has been reaped by now, so nothing writes to the file while it is read.
        const auto Content = ReadFile(Save);
        ASSERT_TRUE(Content.has_value());
        ASSERT_TRUE(*Content == A || *Content == B)
            << "round " << Round << ": " << Content->size() << " bytes";
    }
    // The killed savers are gone and reaped, so this save has to recognise and remove whatever
    // named temporaries they left.
    TQevFileDump Image;
    Fill(Image, {1});
    Image.FileName = Save;
    ASSERT_TRUE(Image.SaveFile());
    EXPECT_EQ(ListDir(Dir.Path()), std::set<std::string>{"savedat.tvk"});
}

// The modes of the files whose names begin with Prefix in Dir, each taken
// as soon as the file appears or is written to while Work runs: what an
// unprivileged watcher (inotify) finds there.
std::vector<mode_t> ModesWhileWritten(const std::string& Dir, const std::string& Prefix,
                                      const std::function<void()>& Work) {
    const int Watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(Watch, 0);
    // The watch is in place before Work starts, so the creation of a temporary cannot slip by
    // ahead of it.
    EXPECT_GE(::inotify_add_watch(Watch, Dir.c_str(), IN_CREATE | IN_MODIFY), 0);
    // Only the watcher thread touches Modes until it is joined, so no lock is needed.
    std::vector<mode_t> Modes;
    std::atomic<bool> Done{false};
    std::thread Watcher([&] {
        // Events are read in place through a pointer, so the buffer needs their alignment. A
        // single event with the longest file name fits many times over.
        alignas(inotify_event) char Events[4096];
        while (!Done.load()) {
            // The 10 ms timeout lets the loop look at Done again even when nothing happens in the
            // folder.
            pollfd Poll{Watch, POLLIN, 0};
            if (::poll(&Poll, 1, 10) <= 0)
                continue;
            const ssize_t Got = ::read(Watch, Events, sizeof Events);
            // A failed read gives -1 and skips the loop.
            for (ssize_t At = 0; At < Got;) {
                const auto* Event = reinterpret_cast<const inotify_event*>(Events + At);
                // Records vary in length: a fixed header, then len bytes of padded name. With a
                // header of 16 and a len of 32 the next record starts 48 bytes on.
                At += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
                struct stat St {};
                // rfind from position 0 tests whether the name begins with Prefix. A file already
                // renamed or removed fails the stat and is left out.
                if (Event->len > 0 && std::string(Event->name).rfind(Prefix, 0) == 0 &&
                    ::stat((Dir + "/" + Event->name).c_str(), &St) == 0)
                    Modes.push_back(St.st_mode & 07777);
            }
        }
    });
    Work();
    Done.store(true);
    Watcher.join();
    ::close(Watch);
    return Modes;
}

// A private save (0600) is never readable by others on its way to disk: its
// temporary is private from its creation (what matters where a file system
// has no unnamed files, as FUSE and NFS), whatever the umask.
TEST_P(SaveFileTest, TemporariesArePrivateWhileTheyAreWritten) {
    // With no umask at all, a mode of 0600 can only come from the code that creates the file.
    const mode_t Old = ::umask(0);
    WriteFile(Save, {1});
    ::chmod(Save.c_str(), 0600);
    const std::string Backup = Dir / "savedat.BAK";
    TQevFileDump Image;
    // 16 MiB, so that the write lasts long enough for the watcher to look at the temporary while
    // it exists.
    Fill(Image, Pattern(std::size_t{16} << 20, 3));
    Image.FileName = Save;
    bool Saved = false;
    // Starts as a failure, so the check below cannot pass unless CopyOver really reported Ok.
    SafeFile::TStatus Copied = SafeFile::TStatus::CannotCreate;
    const std::vector<mode_t> SaveModes = ModesWhileWritten(
        Dir.Path(), SafeFile::TemporaryPrefix("savedat.tvk"), [&] { Saved = Image.SaveFile(); });
    const std::vector<mode_t> CopyModes =
        ModesWhileWritten(Dir.Path(), SafeFile::TemporaryPrefix("savedat.BAK"),
                          [&] { Copied = SafeFile::CopyOver(Save, Backup); });
    ::umask(Old);
    ASSERT_TRUE(Saved);
    ASSERT_EQ(Copied, SafeFile::TStatus::Ok);
    // An unnamed temporary has no entry in the folder while it is written, so only the named kind
    // must have been seen. The loops below check whatever modes were caught in either case.
    if (!GetParam()) {
        EXPECT_FALSE(SaveModes.empty()) << "no named temporary was seen";
        EXPECT_FALSE(CopyModes.empty()) << "no named temporary was seen";
    }
    // Each mode seen counts, not just the last: someone who opened the file while it was readable
    // keeps access after a later chmod.
    for (const mode_t Mode : SaveModes)
        EXPECT_EQ(Mode, 0600u) << "the save's temporary was " << std::oct << Mode;
    for (const mode_t Mode : CopyModes)
        EXPECT_EQ(Mode, 0600u) << "the backup's temporary was " << std::oct << Mode;
    EXPECT_EQ(ModeOf(Save), 0600u);
    EXPECT_EQ(ModeOf(Backup), 0600u);
}

// Bool() runs each case twice, with false as Named and true as Unnamed.
INSTANTIATE_TEST_SUITE_P(Temporaries, SaveFileTest, testing::Bool(), TemporaryKind);

// Permission cases, run as an ordinary user: root writes through any bits.

class SaveAsUserTest : public testing::Test {
protected:
    // The child running as "nobody" does not own the folder, so without this it could not enter it
    // and the test would be skipped.
    void SetUp() override { OpenToEveryone(Dir); }

    // Saves Bytes to Name as "nobody"; "true|" or "false|" and the message.
    std::string SaveAsUser(const std::string& Name, const TBytes& Bytes) {
        // Capturing by reference works because the forked child has its own copy of this frame.
        // Passing Dir.Path() makes the child check that it can enter the folder before it saves.
        const TChildResult Result = RunInChild(
            [&] {
                TQevFileDump Image;
                Fill(Image, Bytes);
                Image.FileName = Name;
                return std::string(Image.SaveFile() ? "true" : "false") + "|" + Image.ErrMsg;
            },
            true, Dir.Path());
        // Neither "skip" nor "died" contains the bar that a real result has, so they cannot be
        // mistaken for one.
        if (Result.Skipped)
            return "skip";
        return Result.Text.value_or("died");
    }

    TTempDir Dir;
    std::string Folder = Dir / "game";
    std::string Save = Folder + "/savedat.tvk";
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. It expands to an if without braces, closed by the caller's semicolon, so no else may
// follow it.
#define SKIP_IF_NO_USER(Result)                                                                    \
    if ((Result) == "skip")                                                                        \
    GTEST_SKIP() << "cannot run as an ordinary user here (needs setuid to nobody and a TMPDIR "    \
                    "every user may enter)"

TEST_F(SaveAsUserTest, UnwritableFolderWritableFileIsWrittenInPlace) {
    ASSERT_EQ(::mkdir(Folder.c_str(), 0755), 0);
    WriteFile(Save, Pattern(5000, 1));
    ASSERT_EQ(::chmod(Save.c_str(), 0666), 0);
    // Last, since the file must be created before the folder is closed. With 0555 "nobody" can
    // neither add nor rename entries, which rules out a temporary, while the 0666 file can still
    // be opened for writing.
    ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
    const ino_t Inode = InodeOf(Save);
    // First shrinks the file from 5000 to 300 bytes, then grows it to 9000, so both cutting and
    // extending in place are covered.
    for (const std::size_t Size : {std::size_t{300}, std::size_t{9000}}) {
        const std::string Result = SaveAsUser(Save, Pattern(Size, 4));
        SKIP_IF_NO_USER(Result);
        EXPECT_EQ(Result, "true|");
        EXPECT_EQ(ReadFile(Save), Pattern(Size, 4));
    }
    EXPECT_EQ(InodeOf(Save), Inode);
    EXPECT_EQ(ListDir(Folder), std::set<std::string>{"savedat.tvk"});
}

TEST_F(SaveAsUserTest, UnwritableFolderNewFileCannotBeCreated) {
    // There is no file to write in place and no right to add one, so both ways of saving are
    // closed.
    ASSERT_EQ(::mkdir(Folder.c_str(), 0555), 0);
    const std::string Result = SaveAsUser(Save, {1});
    SKIP_IF_NO_USER(Result);
    EXPECT_EQ(Result, "false|" + CannotCreate(Save));
    EXPECT_EQ(ListDir(Folder), std::set<std::string>{});
}

TEST_F(SaveAsUserTest, ReadOnlyFileIsNotReplaced) {
    // In a 0777 folder a rename could replace the file whatever its own bits say, so the refusal
    // there shows that the file's missing write permission is respected. With 0555 neither way is
    // open.
    for (const mode_t FolderMode : {0777u, 0555u}) {
        ASSERT_EQ(::mkdir(Folder.c_str(), 0755), 0);
        WriteFile(Save, {7, 7});
        ASSERT_EQ(::chmod(Save.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(Folder.c_str(), FolderMode), 0);
        const std::string Result = SaveAsUser(Save, {1, 2, 3});
        SKIP_IF_NO_USER(Result);
        EXPECT_EQ(Result, "false|" + CannotCreate(Save)) << "folder " << std::oct << FolderMode;
        EXPECT_EQ(ReadFile(Save), (TBytes{7, 7}));
        EXPECT_EQ(ListDir(Folder), std::set<std::string>{"savedat.tvk"});
        ::chmod(Folder.c_str(), 0755);
        // Deleting entries needs write permission on the folder, hence the chmod just before; the
        // next round's mkdir would fail if the folder were still there.
        std::filesystem::remove_all(Folder);
    }
}

// Writing in place works on the only copy, so this case checks the result and the message and
// expects nothing of the content, unlike FullDiskFailsAndKeepsTheOldFile.
TEST_F(SaveAsUserTest, FullDiskInPlaceIsAFailure) {
    ASSERT_EQ(::mkdir(Folder.c_str(), 0755), 0);
    WriteFile(Save, Pattern(100, 1));
    ASSERT_EQ(::chmod(Save.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
    const TChildResult Result = RunInChild(
        [&] {
            // Runs after the child has become "nobody", which is fine because lowering a limit
            // takes no privilege.
            FillTheDisk();
            TQevFileDump Image;
            Fill(Image, Pattern(100000, 2));
            Image.FileName = Save;
            return std::string(Image.SaveFile() ? "true" : "false") + "|" + Image.ErrMsg;
        },
        true, Dir.Path());
    if (Result.Skipped)
        GTEST_SKIP() << "cannot run as an ordinary user here";
    ASSERT_TRUE(Result.Text.has_value());
    EXPECT_EQ(*Result.Text, "false|" + WriteError);
}

} // namespace
