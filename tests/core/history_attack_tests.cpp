// The history tried as another user and a damaged disk would try it: folders
// and files that are not the user's, links planted where it writes, hostile
// settings, a clock once ahead, files too large to copy, damaged versions at
// a restore. Owners, modes, links and FIFOs are POSIX's; the clock, the caps
// and the restore's check run on Windows too.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/history.h"
#include "core/record_editor.h"
#include "core/restore.h"
#include "data_folder.h"
#include "history_fixture.h"
#include "row_name.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace HistoryFixture;

using AttackTest = HistoryFixture::THistoryTest;

// ---- the clock and the caps ----

TEST_F(AttackTest, AVersionDatedInTheFutureDoesNotStopTheKeepRule) {
    // With a keep of 3, ten versions can stay only because none is 30 days old yet. A future
    // version must not make the rule take the others for old, nor let it lose count of them.
    SetEnvironment(THistory::KeepVariable, "3");
    Now = Start + 365 * 24h; // a clock that was a year ahead once
    Write(Content(1));
    Now = Start;
    // Write n keeps what write n-1 left, so Content(n-1) is dated Start + (n-1) minutes. The last
    // pass keeps Content(9) at Start + 9min, just behind Content(0), which is dated a year ahead.
    for (int n = 2; n <= 10; ++n) {
        Now += 1min;
        Write(Content(n));
    }
    ASSERT_EQ(History.Versions(Save).size(), 10u) << "all younger than 30 days";
    EXPECT_EQ(History.Versions(Save)[1].Time, Start + 9min) << "named by the time, not the newest";
    // Content(9) is now 31 days less 9 minutes old. It is past the 30 days and stays only as the
    // third of the newest three. Content(8), a minute older, is the first to go.
    Now = Start + 31 * 24h;
    Write(Content(11));
    // The newest three by name: the future one and the two latest; the
    // others were older than 30 days.
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(0), Content(10), Content(9)}));
}

TEST_F(AttackTest, VersionsKeptInOneMicrosecondAreToldApartByACounter) {
    for (int n = 1; n <= 3; ++n)
        Write(Content(n)); // the clock stands still
    const std::vector<THistory::TVersion> Versions = History.Versions(Save);
    ASSERT_EQ(Versions.size(), 3u);
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(2), Content(1), Content(0)}));
    // The first 26 characters are the time to the microsecond, a dash, the counter and a dash. The
    // counter starts at 0, so the third version of one instant has 2 and sorts as the newest. The
    // rest of the name is left out of the comparison.
    EXPECT_EQ(Versions[0].Name.substr(0, 26), "20260101T120000.000000Z-2-");
    EXPECT_EQ(Versions[2].Name.substr(0, 26), "20260101T120000.000000Z-0-");
}

TEST_F(AttackTest, AFileLargerThanTheCapIsNotCopied) {
    // One byte over the cap, the smallest size that must be refused. The same test later writes
    // exactly MaxCopySize bytes, so both sides of the edge are covered.
    const TBytes Large(THistory::MaxCopySize + 1, 'x');
    WriteFile(Save, Large);
    const TWriteResult Result = Write(Content(1));
    EXPECT_TRUE(Result.Saved);
    EXPECT_EQ(Result.HistoryWarning,
              "history: " + Save + " is larger than 1 MiB; no copy of it kept");
    // By now the save on disk holds the few bytes of Content(1), so the warning can only come from
    // the size passed in. A load hands over the bytes it has read, and they are held to the same
    // cap as a write.
    EXPECT_EQ(History.KeepOnLoad(Save, Large.data(), Large.size()), Result.HistoryWarning);
    EXPECT_TRUE(History.Versions(Save).empty());
    // At the cap it is copied.
    WriteFile(Save, TBytes(THistory::MaxCopySize, 'y'));
    // This write meets a file of exactly MaxCopySize bytes. The empty warning and the single
    // version show that the cap itself is still allowed.
    EXPECT_EQ(Write(Content(2)).HistoryWarning, "");
    EXPECT_EQ(History.Versions(Save).size(), 1u);
}

TEST_F(AttackTest, ATemporaryAKilledWriterLeftIsRemovedAtTheNextWrite) {
    ASSERT_TRUE(Write(Content(1)).Saved);
    // A leftover in the save's own folder, under a temporary name with another writer's number in
    // it. It must be gone after the next write and must never be listed as a version, hence the
    // check of Contents() as well.
    const std::string Left = History.SaveFolder(Save) + "/.~mired-99999-0";
    WriteFile(Left, Content(7));
    Now += 1min;
    ASSERT_TRUE(Write(Content(2)).Saved);
    EXPECT_FALSE(fs::exists(Left));
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(1), Content(0)}));
}

// A write takes the versions from the folder's list while no name there has
// changed; a list that does not hold is not taken.

TEST_F(AttackTest, AVersionPutThereByHandCountsAtTheNextWrite) {
    SetEnvironment(THistory::KeepVariable, "1");
    ASSERT_TRUE(Write(Content(1)).Saved);
    // Of 40 days ago, as an older Mired or a user's copy would leave it.
    const TBytes Old = Content(7);
    // The name is built with the same functions the history uses, with the true size and hash of
    // the bytes, so the file counts as a whole version and differs from the others only in its
    // age.
    HistoryNames::TVersionName Name;
    Name.Time = Start - 40 * 24h;
    Name.HasSize = true;
    Name.Size = Old.size();
    Name.Hash = HistoryNames::ContentHash(Old.data(), Old.size());
    WriteFile(History.SaveFolder(Save) + "/" + HistoryNames::VersionName(Name), Old);
    ASSERT_EQ(History.Versions(Save).size(), 2u);
    // At this write Content(1) is new and is the one version that the keep of 1 protects.
    // Content(0) is a minute old and stays for its youth. Content(7) is 40 days and a minute old
    // and has neither reason to stay, but it goes only if the write notices that the folder has
    // changed since its list was made.
    Now += 1min;
    ASSERT_TRUE(Write(Content(2)).Saved);
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(1), Content(0)}))
        << "the one 40 days old is beyond the last one and goes";
}

TEST_F(AttackTest, AListOfVersionsCutShortIsNotTaken) {
    SetEnvironment(THistory::KeepVariable, "1");
    ASSERT_TRUE(Write(Content(1)).Saved);
    Now += 1min;
    ASSERT_TRUE(Write(Content(2)).Saved);
    const std::string List = History.SaveFolder(Save) + "/versions";
    const TBytes Text = ReadFile(List);
    if (Text.empty())
        GTEST_SKIP() << "no list where the folder tells no stamp";
    // As a writer killed in the middle of it leaves it: the head, the stamp
    // and the count, no versions. Written in place, the folder's names and so
    // its stamp unchanged.
    std::size_t Lines = 0, Cut = 0;
    // Cut stops just after the third newline. For a text "a\nb\nc\nd\n" it ends at 6 and
    // "a\nb\nc\n" is left. A text with fewer newlines would be kept whole, as the loop also ends
    // at its end.
    while (Cut < Text.size() && Lines < 3)
        Lines += Text[Cut++] == '\n';
    WriteFile(List, TBytes(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(Cut)));
    // Content(0) is now 31 days and a minute old and Content(1) 31 days, so with a keep of 1 both
    // must go. The cut list names neither of them, so they are removed only if the write reads the
    // folder itself.
    Now += 31 * 24h;
    ASSERT_TRUE(Write(Content(3)).Saved);
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(2)})) << "both older ones are 30 days old";
}

struct TCapCase {
    const char* Name;
    std::size_t Count;  ///< versions, newest first, a minute apart
    std::uint64_t Size; ///< bytes each
    int Keep;
    std::chrono::hours Age; ///< of the newest
    std::size_t FirstGone;  ///< the first position removed (Count: none)
};

// Calls the keep rule directly on made-up times and sizes. No files are written, so hundreds of
// versions and totals of 64 MiB cost nothing.
class CapTest : public testing::TestWithParam<TCapCase> {};

TEST_P(CapTest, TheOldestBeyondTheCapsGoFirstWhateverTheirAge) {
    const TCapCase& Case = GetParam();
    std::vector<HistoryKeep::TKept> Versions;
    for (std::size_t i = 0; i < Case.Count; ++i) {
        HistoryKeep::TKept Kept;
        // The list must be newest first, as positions in it are what the rule returns. Position i
        // is i minutes older than the newest, and a negative Age moves the whole list into the
        // future: with -24h, position 0 is at Start + 24h.
        Kept.Name.Time = Start - Case.Age - std::chrono::minutes(i);
        Kept.Size = Case.Size;
        Versions.push_back(Kept);
    }
    std::vector<std::size_t> Expected;
    // The positions from FirstGone to the end, in rising order, which the comparison of vectors
    // also demands of ToRemove. With FirstGone equal to Count the list stays empty and nothing may
    // be removed.
    for (std::size_t i = Case.FirstGone; i < Case.Count; ++i)
        Expected.push_back(i);
    EXPECT_EQ(HistoryKeep::ToRemove(Versions, Case.Keep, Start), Expected);
}

// Each case lets one limit decide. 501 versions of 16 KiB are about 8 MiB, so only the cap of 500
// can remove one. 65 versions of 1 MiB are far below 500, but 64 of them fill the 64 MiB and
// position 64 goes. A keep of 10000 does not lift the cap of 500.
INSTANTIATE_TEST_SUITE_P(
    Caps, CapTest,
    testing::Values(TCapCase{"FiveHundredYoungOnesStay", 500, 16384, 50, 0h, 500},
                    TCapCase{"TheFiveHundredFirstGoesThoughYoung", 501, 16384, 50, 0h, 500},
                    TCapCase{"AKeepAboveTheCapIsCapped", 600, 100, 10000, 0h, 500},
                    TCapCase{"SixtyFourMiBStay", 64, 1 << 20, 50, 0h, 64},
                    TCapCase{"TheByteBeyondSixtyFourMiBGoes", 65, 1 << 20, 50, 0h, 64},
                    // Dated a day ahead: of no known age, kept only as one of the newest Keep.
                    TCapCase{"FutureOnesBeyondKeepGo", 10, 100, 4, -24h, 4}),
    RowName);

TEST(CapCountTest, VersionsThatGoForTheirAgeTakeNoPlaceUnderTheCaps) {
    // A clock a day ahead left 450 versions; 100 young ones came after it.
    std::vector<HistoryKeep::TKept> Versions;
    for (std::size_t i = 0; i < 550; ++i) {
        HistoryKeep::TKept Kept;
        // Positions 0 to 449 lie between 24h and about 16h30 ahead of Start, and positions 450 to
        // 549 between 7h30 and about 9h10 before it. The times still fall from one position to the
        // next, so the list is newest first throughout.
        Kept.Name.Time = Start + (i < 450 ? 24h : 0h) - std::chrono::minutes(i);
        Kept.Size = 100;
        Versions.push_back(Kept);
    }
    std::vector<std::size_t> Expected;
    // Only positions 50 to 449 go: they are in the future and beyond the keep of 50. Were the cap
    // of 500 counted before they are taken out, the young versions at positions 500 to 549 would
    // be lost too.
    for (std::size_t i = 50; i < 450; ++i)
        Expected.push_back(i);
    EXPECT_EQ(HistoryKeep::ToRemove(Versions, 50, Start), Expected)
        << "the newest 50 and every young one stay: 150 versions, under the cap of 500";
}

// ---- the restore checks the version against its name ----

struct TDamageCase {
    const char* Name;
    /// Damages the version at Path (its content was Bytes).
    std::function<void(const std::string& Path, const TBytes& Bytes, const std::string& Dir)>
        Damage;
    const char* What; ///< the message after the version's path
    bool PosixOnly;
};

// Each case damages a version that was kept properly, so its name still tells the true size and
// hash. The restore must find the difference by itself and say which one it was.
class RestoreCheckTest : public AttackTest, public testing::WithParamInterface<TDamageCase> {};

TEST_P(RestoreCheckTest, ADamagedVersionIsRefusedAndNothingWritten) {
    const TDamageCase& Case = GetParam();
#ifdef _WIN32
    if (Case.PosixOnly)
        GTEST_SKIP() << "links need a privilege on Windows";
#endif
    Now += 1min;
    ASSERT_TRUE(Write(Content(1)).Saved); // keeps "version 0"
    // The only version, holding Content(0). Its text "version 0" is 9 bytes long, the number the
    // expected messages quote, so a change to Content() changes them as well.
    const THistory::TVersion Version = History.Versions(Save).at(0);
    Case.Damage(Version.Path, Content(0), Dir.Path());
    // The write above left a .BAK. With it removed, finding one after the refusal would show that
    // the restore had already begun its write when it looked at the version.
    fs::remove(Dir / "savedat.BAK");
    TRestore Restore;
    TQevBackUpFile BackUp;
    EXPECT_EQ(Restore.Run(Save, Version, {}, BackUp), TRestore::TStatus::Refused);
    EXPECT_EQ(Restore.Message, Version.Path + Case.What);
    EXPECT_EQ(ReadFile(Save), Content(1));
    EXPECT_FALSE(fs::exists(Dir / "savedat.BAK"));
}

INSTANTIATE_TEST_SUITE_P(
    Damages, RestoreCheckTest,
    testing::Values(
        TDamageCase{
            "Emptied",
            [](const std::string& Path, const TBytes&, const std::string&) { WriteFile(Path, {}); },
            " is damaged: it holds 0 bytes, its name says 9", false},
        TDamageCase{"Cut",
                    [](const std::string& Path, const TBytes& Bytes, const std::string&) {
                        WriteFile(Path, TBytes(Bytes.begin(), Bytes.begin() + 4));
                    },
                    " is damaged: it holds 4 bytes, its name says 9", false},
        TDamageCase{"OneByteChanged",
                    [](const std::string& Path, TBytes Bytes, const std::string&) {
                        Bytes[3] ^= 1;
                        WriteFile(Path, Bytes);
                    },
                    " is damaged: its content does not match the hash in its name", false},
        // Even a link to the very bytes is no version of the user's.
        TDamageCase{"ReplacedByALink",
                    [](const std::string& Path, const TBytes& Bytes, const std::string& Dir) {
                        WriteFile(Dir + "/elsewhere", Bytes);
                        fs::remove(Path);
                        fs::create_symlink(Dir + "/elsewhere", Path);
                    },
                    " is a symbolic link, which is not followed", true}),
    RowName);

TEST_F(AttackTest, AWholeVersionIsRestoredThroughTheWriteStep) {
    Now += 1min;
    ASSERT_TRUE(Write(Content(1)).Saved);
    TRestore Restore;
    TQevBackUpFile BackUp;
    // The clock moves on so that the version made by the restore gets a later time than Content(0)
    // and stands first in Contents(). Content(0) is restored from the history and also stays in
    // it.
    Now += 1min;
    EXPECT_EQ(Restore.Run(Save, History.Versions(Save).at(0), {}, BackUp),
              TRestore::TStatus::Restored);
    EXPECT_EQ(ReadFile(Save), Content(0));
    EXPECT_EQ(ReadFile(Dir / "savedat.BAK"), Content(1));
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(1), Content(0)}))
        << "the file it replaced went into the history";
}

#ifndef _WIN32
// ---- folders and files that are not the user's own ----

bool IsRoot() {
    // The effective user counts, as it is the one whose rights decide whether chown to another
    // user succeeds.
    return ::geteuid() == 0;
}

// Used as user and as group. The expected messages spell the number out, so they must change
// together with it.
constexpr uid_t Nobody = 65534;

/// The history's root as Mired makes it (0700), whatever the umask, for the
/// cases that plant something below it.
void MakePrivateRoot(const std::string& Root) {
    fs::create_directories(Root);
    ::chmod(Root.c_str(), 0700);
}

struct TForeignCase {
    const char* Name;
    bool NeedsRoot;
    /// Prepares the history root or the save's folder in Dir.
    std::function<void(const std::string& Root, const std::string& SaveFolder,
                       const std::string& Dir)>
        Plant;
    bool SaveFolder; ///< the message names the save's folder, else the root
    const char* Why;
};

// Every case plants a history folder that must be refused. The save and its .BAK must be written
// all the same, and only the copy is left out, with one warning that says why.
class ForeignFolderTest : public AttackTest, public testing::WithParamInterface<TForeignCase> {};

TEST_P(ForeignFolderTest, IsNotUsedTheWriteGoesOnWithOneWarning) {
    const TForeignCase& Case = GetParam();
    if (Case.NeedsRoot && !IsRoot())
        GTEST_SKIP() << "another user's folder needs root to arrange";
    // Taken before anything is planted, since the plants need the path and the history must not
    // have made the folder itself yet.
    const std::string Folder = History.SaveFolder(Save);
    // The target must exist before the links to it are made. A copy written through a link would
    // then succeed and show up here, where the test looks for it afterwards.
    fs::create_directories(Dir / "elsewhere");
    Case.Plant(Root, Folder, Dir.Path());
    const TWriteResult Result = Write(Content(1));
    EXPECT_TRUE(Result.Saved);
    EXPECT_TRUE(Result.BackedUp);
    EXPECT_EQ(ReadFile(Save), Content(1));
    EXPECT_EQ(Result.HistoryWarning,
              "history: " + (Case.SaveFolder ? Folder : Root) + " " + Case.Why + "; no copy kept");
    EXPECT_TRUE(fs::is_empty(Dir / "elsewhere"));
    std::string Warning;
    // Reading the list is held to the same rule as writing: an untrusted folder gives no versions.
    // The warning has the same reason but not the ending "; no copy kept", as no copy was to be
    // made.
    EXPECT_TRUE(History.Versions(Save, &Warning).empty());
    EXPECT_EQ(Warning, "history: " + (Case.SaveFolder ? Folder : Root) + " " + Case.Why);
    std::error_code Error;
    // symlink_status does not follow a link at Folder, so a planted link is skipped here and is
    // covered by the check of "elsewhere". A folder that was never made is skipped too.
    if (fs::is_directory(fs::symlink_status(Folder, Error))) {
        EXPECT_TRUE(fs::is_empty(Folder)) << "a copy went into it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ForeignFolderTest,
    testing::Values(
        TForeignCase{"SaveFolderOfAnotherUser", true,
                     [](const std::string& Root, const std::string& Folder, const std::string&) {
                         MakePrivateRoot(Root);
                         fs::create_directory(Folder);
                         ::chmod(Folder.c_str(), 0700);
                         ::chown(Folder.c_str(), Nobody, Nobody);
                     },
                     true, "is owned by another user (uid 65534)"},
        TForeignCase{"SaveFolderAllMayWrite", false,
                     [](const std::string& Root, const std::string& Folder, const std::string&) {
                         MakePrivateRoot(Root);
                         fs::create_directory(Folder);
                         ::chmod(Folder.c_str(), 0777);
                     },
                     true, "may be written by other users (mode 0777)"},
        TForeignCase{"RootItsGroupMayWrite", false,
                     [](const std::string& Root, const std::string&, const std::string&) {
                         fs::create_directories(Root);
                         ::chmod(Root.c_str(), 0770);
                     },
                     false, "may be written by other users (mode 0770)"},
        TForeignCase{
            "SaveFolderALink", false,
            [](const std::string& Root, const std::string& Folder, const std::string& Dir) {
                MakePrivateRoot(Root);
                fs::create_directory_symlink(Dir + "/elsewhere", Folder);
            },
            true, "is a symbolic link"},
        TForeignCase{"RootALink", false,
                     [](const std::string& Root, const std::string&, const std::string& Dir) {
                         fs::create_directory_symlink(Dir + "/elsewhere", Root);
                     },
                     false, "is a symbolic link"}),
    RowName);

// ---- links planted where it writes ----

// A link at the name the next version would take is listed as what is
// there (no version to restore), so the copy takes the next counter beside
// it; nothing is made through the link.
TEST_F(AttackTest, ALinkAtTheNextVersionsNameIsNotWrittenThrough) {
    ASSERT_TRUE(Write(Content(1)).Saved); // makes the folders
    const TBytes Kept = Content(1);
    HistoryNames::TVersionName Next;
    Next.Time = Now + 1min;
    Next.Size = Kept.size();
    Next.Hash = HistoryNames::ContentHash(Kept.data(), Kept.size());
    const std::string Planted = History.SaveFolder(Save) + "/" + HistoryNames::VersionName(Next);
    fs::create_symlink(Dir / "created-through-the-link", Planted);
    WriteFile(Dir / "victim", {'m', 'i', 'n', 'e'});
    fs::create_symlink(Dir / "victim", Root + "/settings");
    Now += 1min;
    EXPECT_TRUE(Write(Content(2)).Saved);
    EXPECT_FALSE(fs::exists(Dir / "created-through-the-link"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Planted)));
    const std::vector<THistory::TVersion> Versions = History.Versions(Save);
    ASSERT_EQ(Versions.size(), 3u);
    EXPECT_EQ(Versions[1].Path, Planted);
    EXPECT_EQ(Versions[0].Name.substr(0, 26), Versions[1].Name.substr(0, 24) + "1-");
    EXPECT_EQ(ReadFile(Versions[0].Path), Kept);
    TBytes Bytes;
    std::string Error;
    EXPECT_FALSE(History.ReadVersion(Save, Versions[1], Bytes, Error));
    EXPECT_EQ(Error, Planted + " is a symbolic link, which is not followed");
    // The settings are stored over the link, not into the file it names.
    ASSERT_EQ(History.SetKeep(7), "");
    EXPECT_EQ(ReadFile(Dir / "victim"), (TBytes{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Root + "/settings")));
    EXPECT_EQ(History.Keep(), 7);
}

// A link in a version's place is listed (as no version that can be
// restored) and goes as a damaged version does, when the keep rule lets it
// go: the link itself, never the file it names. It holds none of the
// history's bytes, so its going makes room for nothing: the new version is
// a file of its own.
TEST_F(AttackTest, ALinkInAVersionsPlaceGoesAsADamagedVersionDoes) {
    SetEnvironment(THistory::KeepVariable, "1");
    ASSERT_TRUE(Write(Content(1)).Saved); // Content(0) kept
    const THistory::TVersion Version = History.Versions(Save).at(0);
    const std::string Elsewhere = Dir / "elsewhere";
    WriteFile(Elsewhere, Content(0));
    fs::remove(Version.Path);
    fs::create_symlink(Elsewhere, Version.Path);
    const std::vector<THistory::TVersion> Listed = History.Versions(Save);
    ASSERT_EQ(Listed.size(), 1u) << "a link does not vanish from the list";
    EXPECT_EQ(Listed[0].Name, Version.Name);
    EXPECT_EQ(Listed[0].Size, Content(0).size()) << "as its name says";

    Now += 1min; // still young: it stays, as a damaged one would
    ASSERT_TRUE(Write(Content(2)).Saved);
    ASSERT_EQ(History.Versions(Save).size(), 2u);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Version.Path)));

    Now += 31 * 24h; // beyond the last one and 30 days old: it goes
    ASSERT_TRUE(Write(Content(3)).Saved);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Version.Path)));
    EXPECT_EQ(ReadFile(Elsewhere), Content(0)) << "the file it named is untouched";
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(2)}));
    for (const THistory::TVersion& Each : History.Versions(Save))
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Each.Path))) << Each.Path;
}

// Files written in place, or taken over for a new version, are never one
// reached through a link or by another name.
struct TInPlaceCase {
    const char* Name;
    const char* Planted; ///< in the save's folder: "newest", "versions", or
                         ///< null for a second name of the oldest version
};

// A file that is rewritten in place changes under all its names. Each case gives one such file a
// link or a second name called "other" and checks that "other" keeps its bytes through a write.
class InPlaceTest : public HistoryFixture::THistoryTest,
                    public testing::WithParamInterface<TInPlaceCase> {};

TEST_P(InPlaceTest, WritesNoFileOfAnotherName) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows writes these files anew";
#else
    SetEnvironment(THistory::KeepVariable, "1");
    ASSERT_TRUE(Write(Content(1)).Saved); // Content(0) kept
    const std::string Folder = History.SaveFolder(Save);
    const std::string Other = Dir / "other";
    if (const char* Planted = GetParam().Planted) {
        WriteFile(Other, {'m', 'i', 'n', 'e'});
        // create_symlink fails where a name is taken, so the file the history made there goes
        // first.
        fs::remove(Folder + "/" + Planted);
        fs::create_symlink(Other, Folder + "/" + Planted);
    } else {
        // A hard link is no link to look at: both names are the same regular file, and only its
        // count of names tells it apart. Reusing the old version's file for Content(1) would
        // change "other" as well.
        fs::create_hard_link(History.Versions(Save).at(0).Path, Other);
    }
    // "mine" for the planted links, and Content(0) for the second name.
    const TBytes Before = ReadFile(Other);
    // Content(0) is 31 days old and goes: its file would carry Content(1).
    Now += 31 * 24h;
    ASSERT_TRUE(Write(Content(2)).Saved);
    EXPECT_EQ(ReadFile(Other), Before);
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(1)}));
    if (const char* Planted = GetParam().Planted) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Folder + "/" + Planted)));
    }
    // One more write shows that the history still works after the replacement. Content(1) is a
    // minute old and stays beside Content(2) although the keep is 1.
    Now += 1min;
    ASSERT_TRUE(Write(Content(3)).Saved);
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(2), Content(1)}));
#endif
}

INSTANTIATE_TEST_SUITE_P(Planted, InPlaceTest,
                         testing::Values(TInPlaceCase{"ALinkAtTheIndexOfTheNewest", "newest"},
                                         TInPlaceCase{"ALinkAtTheListOfVersions", "versions"},
                                         TInPlaceCase{"ASecondNameOfTheVersionThatGoes", nullptr}),
                         RowName);

TEST_F(AttackTest, UnderUmask000EveryFolderIs0700AndEveryFile0600) {
    const std::string Data = Dir / "data";
    // Copied into a string at once, as the pointer from getenv may no longer hold after the
    // variable is set anew.
    const std::string Before = std::getenv(DataFolderVariable);
    SetEnvironment(DataFolderVariable, Data.c_str());
    // Without a root of its own this history takes its folder from the environment, below Data.
    // None of the folders exist yet, so every one of them is made under the open umask.
    THistory Environment({}, [this] { return Now; });
    THistory::Install(&Environment);
    // With a umask of 0 nothing narrows the modes a file or folder is made with, so the modes seen
    // later are those the history asked for. The umask belongs to the whole process and must be
    // put back.
    const mode_t Mask = ::umask(0);
    // Results are only stored here and asserted after the umask and the variable are restored. A
    // failing ASSERT leaves the test at once and would pass both on to the tests that follow.
    const bool Saved = Write(Content(1)).Saved;
    const std::string SetError = Environment.SetKeep(9);
    const fs::path SaveFolder = Environment.SaveFolder(Save);
    ::umask(Mask);
    SetEnvironment(DataFolderVariable, Before.c_str());
    ASSERT_TRUE(Saved);
    ASSERT_EQ(SetError, "");
    const auto Mode = [](const fs::path& Path) {
        // Zeroed first, so a path that cannot be read gives mode 0 and fails the comparison. The
        // mask 07777 keeps the setuid, setgid and sticky bits too, so 0700 and 0600 must match
        // exactly.
        struct stat St {};
        ::lstat(Path.c_str(), &St);
        return St.st_mode & 07777;
    };
    fs::path Folder = Data;
    for (const char* Step : {"QEV", "MIRED_E", "history"}) {
        Folder /= Step;
        EXPECT_EQ(Mode(Folder), 0700u) << Folder;
    }
    EXPECT_EQ(Mode(Folder / "settings"), 0600u);
    EXPECT_EQ(SaveFolder.parent_path(), Folder);
    EXPECT_EQ(Mode(SaveFolder), 0700u);
    std::size_t Files = 0;
    for (const fs::directory_entry& Entry : fs::directory_iterator(SaveFolder)) {
        EXPECT_EQ(Mode(Entry.path()), 0600u) << Entry.path();
        ++Files;
    }
    EXPECT_EQ(Files, 3u) << "the version, the index of the newest and the list";
}

// ---- a hostile settings file: a warning and the default, never a hang ----

struct TSettingsCase {
    const char* Name;
    bool NeedsRoot;
    std::function<void(const std::string& Settings)> Plant;
    const char* Why; ///< after "history: SETTINGS "
};

// Settings that cannot be relied on count as none: the default applies, with a warning. Unlike a
// refused folder, they do not stop the copy from being kept.
class HostileSettingsTest : public AttackTest, public testing::WithParamInterface<TSettingsCase> {};

TEST_P(HostileSettingsTest, GivesTheDefaultWithAWarning) {
    const TSettingsCase& Case = GetParam();
    if (Case.NeedsRoot && !IsRoot())
        GTEST_SKIP() << "another user's file needs root to arrange";
    // The root is made by hand and set to 0700, so that the folder passes its own check and the
    // settings file is the only thing to complain about.
    fs::create_directories(Root);
    ::chmod(Root.c_str(), 0700);
    const std::string Settings = Root + "/settings";
    Case.Plant(Settings);
    std::string Warning;
    EXPECT_EQ(History.Keep(&Warning), THistory::DefaultKeep);
    EXPECT_EQ(Warning,
              "history: " + Settings + " " + Case.Why + "; the default of 50 versions is kept");
    // And a write goes on, keeping its copy.
    const TWriteResult Result = Write(Content(1));
    EXPECT_TRUE(Result.Saved);
    // The write reads the settings again and passes on the very same warning, while its copy is
    // still made under the default keep.
    EXPECT_EQ(Result.HistoryWarning, Warning);
    EXPECT_EQ(History.Versions(Save).size(), 1u);
}

void PlantKeepZero(const std::string& Settings) {
    // A well-formed setting that would turn the history off. If it were believed, Keep() would
    // give 0 and the write would keep no copy, so both checks would notice. The stream is closed
    // at the end of the statement, before the caller changes owner or mode.
    std::ofstream(Settings) << "keep=0\n";
}

// The first two would hang a careless reader: opening a FIFO to read waits for a writer that never
// comes, and /dev/zero has no end. The others are ordinary files, each with one thing wrong: its
// length, its owner or its mode.
INSTANTIATE_TEST_SUITE_P(
    Settings, HostileSettingsTest,
    testing::Values(TSettingsCase{"Fifo", false,
                                  [](const std::string& Settings) {
                                      ::mkfifo(Settings.c_str(), 0600);
                                  },
                                  "is no regular file"},
                    TSettingsCase{"LinkToDevZero", false,
                                  [](const std::string& Settings) {
                                      fs::create_symlink("/dev/zero", Settings);
                                  },
                                  "is a symbolic link"},
                    TSettingsCase{"TooLarge", false,
                                  [](const std::string& Settings) {
                                      // 5000 bytes are over the limit of 4096. The mode is set to
                                      // 0600 so that the length is the only reason left to refuse
                                      // the file.
                                      std::ofstream(Settings) << std::string(5000, '#');
                                      ::chmod(Settings.c_str(), 0600);
                                  },
                                  "is longer than 4096 bytes"},
                    TSettingsCase{"AnotherUsersKeepZero", true,
                                  [](const std::string& Settings) {
                                      PlantKeepZero(Settings);
                                      ::chown(Settings.c_str(), Nobody, Nobody);
                                  },
                                  "is owned by another user (uid 65534)"},
                    TSettingsCase{"OthersMayWrite", false,
                                  [](const std::string& Settings) {
                                      PlantKeepZero(Settings);
                                      ::chmod(Settings.c_str(), 0666);
                                  },
                                  "may be written by other users (mode 0666)"}),
    RowName);
#endif

} // namespace
