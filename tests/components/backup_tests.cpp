/*
 * Checks how a backup name is derived from a save's path, how copying, restoring and deleting
 * report their outcome, and how a staged backup behaves until it is committed, discarded or
 * dropped. The name and code page tests run tables of rows against the process-wide path code page
 * and set it back to 0 afterwards, since the setting outlives a test. The file tests drive a
 * component on real files and then compare its result, its message and the bytes on disk, often
 * with the folder's whole listing, where a temporary left behind shows as an extra name. Cases
 * that need a full disk or another user run in a child process and hand their outcome back as one
 * text.
 */
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "components/path_name.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "components/safe_file.h"
#include "row_name.h"
#include "tests/components/test_support.h"

namespace {

using namespace ComponentTests;

// These messages are compared in full, so a change of wording in the component has to be made here
// as well.
const std::string NoSource = "バックアップ対象のファイル名が指定されていません。";
const std::string BackUpFailed = "バックアップ処理でエラーが発生しました。";
const std::string Wildcard = "ファイル名にワイルドカードが含まれています。";
const std::string NoRestoreTarget = "復元先のファイル名が指定されていません。";
const std::string NoRestoreSource = "復元もとのファイル名が指定されていません。";
const std::string RestoreFailed = "復元処理でエラーが発生しました。";
const std::string NoDeleteName = "削除するファイル名が指定されていません。";

// Shift-JIS characters whose second byte is 0x5C, the backslash.
const std::string So = "\x83\x5C";        // ソ
const std::string Hyo = "\x95\x5C";       // 表
const std::string No = "\x94\x5C";        // 能
// The hex escapes end by themselves, as t and g are no hex digits. The trail bytes are 0x74 and
// 0x67, so neither of them looks like a separator.
const std::string Futo = "\x83t\x83g";    // フト
// 0xB1 is outside the lead byte ranges of Shift-JIS, so the byte after it is read as itself.
const std::string HalfA = "\xB1";         // ｱ, one byte
// Read as Shift-JIS, E3 81 makes a pair and 82 is left over as a lead byte. The character that
// follows, a dot or a slash, is then the one at risk of being swallowed.
const std::string Utf8A = "\xE3\x81\x82"; // あ in UTF-8

// The backup name rule.

struct TNameCase {
    const char* Name;
    // 0 stands for a row that holds in both code pages; NameCases replaces it, so the test itself
    // sees 932 or 65001.
    int CodePage;
    std::string Path;
    std::string Expected; // empty: the wildcard failure
};

class BackUpNameTest : public testing::TestWithParam<TNameCase> {
protected:
    // Without this a row's code page would still be in force for the next test in the same
    // process.
    void TearDown() override { SetPathCodePage(0); }
};

TEST_P(BackUpNameTest, DerivesTheName) {
    const TNameCase& Row = GetParam();
    SetPathCodePage(Row.CodePage);
    TQevBackUpFile BackUp;
    // A marker that is neither empty nor a real message: it shows that a successful call leaves
    // ErrMsg alone instead of clearing it.
    BackUp.ErrMsg = "before";
    EXPECT_EQ(BackUp.MakeBackUpFileName(Row.Path), Row.Expected);
    EXPECT_EQ(BackUp.ErrMsg, Row.Expected.empty() ? Wildcard : "before");
}

// The rows pin the rule down: the last dot of the last path component starts the extension, and
// what stands before it gets .BAK. A name with nothing before the dot becomes ~QEVBKUP.BAK without
// a directory, but plain .BAK behind one. The components . and .. count as directories and are
// kept whole, so D:\GAME\.. gives D:\GAME\...BAK; three dots are a name that loses its last dot,
// so D:\... gives D:\...BAK.
std::vector<TNameCase> NameCases() {
    // The code page decides where a path splits. The bytes 95 5C are one character in 932, so the
    // name keeps them; in 65001 the 5C is a backslash, the name behind it is just .TVK, and the
    // result ends in \.BAK.
    std::vector<TNameCase> Cases = {
        // The same in both code pages.
        {"FullPath", 0, "D:\\GAME\\SAVEDAT.TVK", "D:\\GAME\\SAVEDAT.BAK"},
        {"BareName", 0, "savedat.tvk", "savedat.BAK"},
        {"DotInDirectoryOnly", 0, "D:\\OLD.DATA\\SAVE", "D:\\OLD.DATA\\SAVE.BAK"},
        {"TwoDotsDropOnlyTheLast", 0, "SAVE.2.TVK", "SAVE.2.BAK"},
        {"ExtensionOnly", 0, ".TVK", "~QEVBKUP.BAK"},
        {"Empty", 0, "", "~QEVBKUP.BAK"},
        {"EndsInSeparator", 0, "D:\\GAME\\", "D:\\GAME\\.BAK"},
        {"ExtensionOnlyInDirectory", 0, "D:\\GAME\\.TVK", "D:\\GAME\\.BAK"},
        {"ForwardSlashes", 0, "/home/user/game/savedat.tvk", "/home/user/game/savedat.BAK"},
        {"MixedSeparators", 0, "D:/GAME\\sub/SAVE.TVK", "D:/GAME\\sub/SAVE.BAK"},
        {"DotInDirectorySlash", 0, "save.d/savedat", "save.d/savedat.BAK"},
        {"DriveOnly", 0, "D:", "D:.BAK"},
        {"DriveAndName", 0, "D:SAVE.TVK", "D:SAVE.BAK"},
        {"ColonElsewhereIsOrdinary", 0, "a:b:c.tvk", "a:b:c.BAK"},
        {"DotDotIsDirectory", 0, "D:\\GAME\\..", "D:\\GAME\\...BAK"},
        {"DotIsDirectory", 0, ".", "..BAK"},
        {"ThreeDotsIsAName", 0, "D:\\...", "D:\\...BAK"},
        {"AsteriskInName", 0, "D:\\GAME\\SAVE*.TVK", ""},
        {"QuestionMarkInExtension", 0, "SAVEDAT.TV?", ""},
        {"WildcardInDirectoryNotReported", 0, "D:\\G*ME\\SAVE.TVK", "D:\\G*ME\\SAVE.BAK"},
        // Shift-JIS: a trail byte 0x5C is no separator.
        {"SjisSoInDirectory", 932, "D:\\" + So + Futo + "\\SAVEDAT.TVK",
         "D:\\" + So + Futo + "\\SAVEDAT.BAK"},
        {"SjisHyoEndsTheBaseName", 932, "D:\\GAME\\" + Hyo + ".TVK", "D:\\GAME\\" + Hyo + ".BAK"},
        {"SjisNoWithoutExtension", 932, "D:\\" + No, "D:\\" + No + ".BAK"},
        {"SjisNoEndsTheDirectory", 932, "D:\\" + No + "\\.TVK", "D:\\" + No + "\\.BAK"},
        {"SjisNameOnly", 932, So + ".TVK", So + ".BAK"},
        {"DriveThenDotDot", 0, "D:..", "D:...BAK"},
        // ':' is never the second byte of a character: the lead byte stands alone.
        {"SjisLeadByteBeforeColonStandsAlone", 932, "\x83:..", "\x83:...BAK"},
        {"Utf8ByteBeforeColonIsADriveLetter", 65001, "\x83:..", "\x83:...BAK"},
        {"SjisHalfWidthKanaIsOneByte", 932, "D:\\" + HalfA + "\\SAVE.TVK",
         "D:\\" + HalfA + "\\SAVE.BAK"},
        {"SjisLeadByteAtTheEnd", 932, "SAVE\x81", "SAVE\x81.BAK"},
        // UTF-8 names read as Shift-JIS: a lead byte before '.', '/' or ':' does
        // not swallow it, so the backup stays in the save's own folder.
        {"SjisUtf8NameKeepsItsDot", 932, Utf8A + ".tvk", Utf8A + ".BAK"},
        {"SjisUtf8FolderKeepsItsSeparator", 932, "W/x.d" + Utf8A + "/savedat",
         "W/x.d" + Utf8A + "/savedat.BAK"},
        {"SjisLeadByteBeforeSlash", 932, "a\x81/b.tvk", "a\x81/b.BAK"},
        // The same bytes read as UTF-8 paths: no byte is stepped over.
        {"Utf8KeepsTheDot", 65001, Utf8A + ".tvk", Utf8A + ".BAK"},
        {"Utf8Directory", 65001, "/home/" + Utf8A + "/" + Utf8A + ".tvk",
         "/home/" + Utf8A + "/" + Utf8A + ".BAK"},
        {"Utf8SjisBytesSplitAtTheirBackslash", 65001, "D:\\GAME\\" + Hyo + ".TVK",
         "D:\\GAME\\\x95\\.BAK"},
        {"Utf8SjisBytesGiveAnExtensionOnlyName", 65001, So + ".TVK", "\x83\\.BAK"},
    };
    std::vector<TNameCase> Both;
    for (const TNameCase& Case : Cases) {
        if (Case.CodePage != 0) {
            Both.push_back(Case);
            continue;
        }
        // A neutral row must give the same name under either reading, so it is run once with each
        // code page.
        for (const int CodePage : {932, 65001}) {
            TNameCase Copy = Case;
            Copy.CodePage = CodePage;
            Both.push_back(Copy);
        }
    }
    return Both;
}

INSTANTIATE_TEST_SUITE_P(Rule, BackUpNameTest, testing::ValuesIn(NameCases()),
                         [](const testing::TestParamInfo<TNameCase>& Info) {
                             // The code page is part of the name because a neutral row runs twice
                             // and gtest wants each name once: FullPath becomes FullPath_932 and
                             // FullPath_65001.
                             return std::string(Info.param.Name) + "_" +
                                    std::to_string(Info.param.CodePage);
                         });

#ifndef _WIN32
// The code page of paths, from the locale the environment names.

struct TLocaleCase {
    const char* Name;
    const char* Locale;
    int CodePage;
};

class PathCodePageTest : public testing::TestWithParam<TLocaleCase> {
protected:
    // LC_ALL goes first, so that resetting the code page cannot pick up the row's locale again.
    void TearDown() override {
        ::unsetenv("LC_ALL");
        SetPathCodePage(0);
    }
};

TEST_P(PathCodePageTest, FollowsTheCodesetOfTheLocale) {
    ::setenv("LC_ALL", GetParam().Locale, 1);
    // Comes after the environment is set: 0 gives up a fixed code page and lets the locale decide.
    SetPathCodePage(0);
    EXPECT_EQ(GetPathCodePage(), GetParam().CodePage);
    // A code page set by hand wins over the locale; in the Utf8 row the answer has to change from
    // 65001 to 932.
    SetPathCodePage(932);
    EXPECT_EQ(GetPathCodePage(), 932);
}

// The Shift-JIS spellings differ in case and punctuation, and a modifier such as @x is no part of
// the codeset. Other codesets, eucJP and the C locale among them, give 65001.
INSTANTIATE_TEST_SUITE_P(Locales, PathCodePageTest,
                         testing::Values(TLocaleCase{"Sjis", "ja_JP.SJIS", 932},
                                         TLocaleCase{"ShiftJis", "ja_JP.Shift_JIS", 932},
                                         TLocaleCase{"Cp932", "ja_JP.cp932", 932},
                                         TLocaleCase{"Windows31J", "ja_JP.windows-31j@x", 932},
                                         TLocaleCase{"Ms932", "ja_JP.MS932", 932},
                                         TLocaleCase{"Utf8", "ja_JP.UTF-8", 65001},
                                         TLocaleCase{"EucJp", "ja_JP.eucJP", 65001},
                                         TLocaleCase{"Posix", "C", 65001}),
                         RowName);
#endif

// Copies.

TEST_F(BackUpFileTest, TrimsTheNameDerivesTheBackupAndReplacesAnEarlierOne) {
    // The earlier backup differs from the save in content and, on POSIX, in mode, so the checks
    // below can tell a replaced backup from one that was left alone.
    WriteFile(Backup, Pattern(10, 9));
#ifndef _WIN32
    ::chmod(Save.c_str(), 0640);
    ::chmod(Backup.c_str(), 0666);
#endif
    // The trimming takes control characters such as \x01 too, not just blanks and line ends.
    Component.OrgFileName = " \t\x01" + Save + " \r\n";
    ASSERT_TRUE(Component.BackUp());
    EXPECT_EQ(Component.BackUpFileName, Backup);
    // The trimmed name is used for the work alone; the field keeps the caller's text.
    EXPECT_EQ(Component.OrgFileName, " \t\x01" + Save + " \r\n");
    EXPECT_EQ(ReadFile(Backup), Content);
#ifndef _WIN32
    // The mode comes from the save, 0640, and not from the 0666 of the backup that was replaced.
    EXPECT_EQ(ModeOf(Backup), 0640u);
#endif
    EXPECT_EQ(Component.ErrMsg, "");
    EXPECT_EQ(ListDir(Dir.Path()), (std::set<std::string>{"savedat.tvk", "savedat.BAK"}));
}

TEST_F(BackUpFileTest, BlankSourceCopiesNothingAndKeepsTheBackupName) {
    Component.OrgFileName = "  \t ";
    Component.BackUpFileName = "";
    EXPECT_FALSE(Component.BackUp());
    EXPECT_EQ(Component.ErrMsg, NoSource);
    // The source is checked before a name is derived, so a blank source leaves the empty field
    // empty.
    EXPECT_EQ(Component.BackUpFileName, "");
    Component.BackUpFileName = Backup;
    EXPECT_FALSE(Component.BackUp());
    EXPECT_EQ(Component.BackUpFileName, Backup);
    EXPECT_EQ(ListDir(Dir.Path()), std::set<std::string>{"savedat.tvk"});
}

TEST_F(BackUpFileTest, WildcardInTheNameCopiesNothing) {
    const std::string Starred = Dir / "save*.tvk";
#ifdef _WIN32
    // No such file can exist here; the name alone is refused all the same.
    const std::set<std::string> Files{"savedat.tvk"};
#else
    // The file really exists, so the refusal can come from the name alone and not from a missing
    // source.
    WriteFile(Starred, Content);
    const std::set<std::string> Files{"savedat.tvk", "save*.tvk"};
#endif
    Component.OrgFileName = Starred;
    EXPECT_FALSE(Component.BackUp());
    EXPECT_EQ(Component.ErrMsg, Wildcard);
    EXPECT_EQ(Component.BackUpFileName, "");
    EXPECT_EQ(ListDir(Dir.Path()), Files);
}

TEST_F(BackUpFileTest, PresetBackupNameIsUsedTrimmedAndKept) {
    // A preset name is not checked for wildcards (Windows has no such names).
#ifdef _WIN32
    const std::string Name = "my copy.bak";
#else
    const std::string Name = "my*.bak";
#endif
    const std::string Preset = "  " + (Dir / Name) + "  ";
    Component.OrgFileName = Save;
    Component.BackUpFileName = Preset;
    ASSERT_TRUE(Component.BackUp());
    // The blanks around the preset name are still there: as with the source, the field is not
    // rewritten.
    EXPECT_EQ(Component.BackUpFileName, Preset);
    EXPECT_EQ(ReadFile(Dir / Name), Content);
}

// The first call leaves savedat.BAK in BackUpFileName and the second takes it as a preset, so
// other.tvk lands in savedat.BAK and not in other.BAK. A caller who wants a new name derived has
// to empty the field between two backups.
TEST_F(BackUpFileTest, ADerivedNameStaysForTheNextBackUp) {
    const std::string Other = Dir / "other.tvk";
    WriteFile(Other, Pattern(50, 2));
    Component.OrgFileName = Save;
    ASSERT_TRUE(Component.BackUp());
    Component.OrgFileName = Other;
    ASSERT_TRUE(Component.BackUp());
    EXPECT_EQ(Component.BackUpFileName, Backup);
    EXPECT_EQ(ReadFile(Backup), Pattern(50, 2));
}

TEST_F(BackUpFileTest, ExtensionOnlyNameBacksUpInTheCurrentFolder) {
    WriteFile(Dir / ".TVK", Content);
    const std::filesystem::path Before = std::filesystem::current_path();
    std::filesystem::current_path(PathOf(Dir.Path()));
    Component.OrgFileName = ".TVK";
    const bool Done = Component.BackUp();
    // The working directory belongs to the whole process. It is put back before the ASSERT, which
    // on failure leaves the test at once and would strand later tests in this folder.
    std::filesystem::current_path(Before);
    ASSERT_TRUE(Done);
    EXPECT_EQ(Component.BackUpFileName, "~QEVBKUP.BAK");
    EXPECT_EQ(ReadFile(Dir / "~QEVBKUP.BAK"), Content);
}

TEST_F(BackUpFileTest, MissingSourceFailsAndKeepsAnEarlierBackup) {
    WriteFile(Backup, Pattern(10, 9));
    Component.OrgFileName = Dir / "missing.tvk";
    Component.BackUpFileName = Backup;
    EXPECT_FALSE(Component.BackUp());
    EXPECT_EQ(Component.ErrMsg, BackUpFailed);
    // The failure has to come before the earlier backup is touched, or a mistyped source would
    // cost the user the last good copy.
    EXPECT_EQ(ReadFile(Backup), Pattern(10, 9));
}

TEST_F(BackUpFileTest, SourceThatIsAFolderFails) {
    Component.OrgFileName = Dir.Path();
    Component.BackUpFileName = Backup;
    EXPECT_FALSE(Component.BackUp());
    EXPECT_EQ(Component.ErrMsg, BackUpFailed);
}

#ifndef _WIN32
// POSIX links; Windows has its own counterpart.
// (A symbolic link at the backup's name is no way onto the file itself: the
// link is replaced by the copy; the cli tests' backup-link table shows it.)
TEST_F(BackUpFileTest, CopyOntoItselfFailsAndLeavesTheFile) {
    ASSERT_EQ(::link(Save.c_str(), (Dir / "hard.tvk").c_str()), 0);
    // The second target has another name but is the same file, so comparing the two names would
    // not be enough to catch it.
    for (const std::string& Target : {Save, Dir / "hard.tvk"}) {
        Component.OrgFileName = Save;
        Component.BackUpFileName = Target;
        EXPECT_FALSE(Component.BackUp()) << Target;
        EXPECT_EQ(Component.ErrMsg, BackUpFailed);
        EXPECT_EQ(ReadFile(Save), Content);
    }
}
#endif

#ifndef _WIN32
// A full disk through a file size limit: POSIX only.
TEST_F(BackUpFileTest, FailedCopyKeepsTheEarlierBackupAndLeavesNoTemporary) {
    WriteFile(Save, Pattern(100000, 3));
    WriteFile(Backup, Pattern(10, 9));
    // Both kinds of temporary file are tried, because each has its own way of being cleaned up
    // after a failed write.
    for (const bool Unnamed : {true, false}) {
        // The size limit belongs to the process, so it ends with the child; the files are then
        // checked from the parent, which can still write.
        const TChildResult Result = RunInChild([&] {
            SafeFile::SetUseUnnamedTemporaries(Unnamed);
            FillTheDisk();
            Component.OrgFileName = Save;
            Component.BackUpFileName = "";
            return std::string(Component.BackUp() ? "true" : "false") + "|" + Component.ErrMsg;
        });
        ASSERT_TRUE(Result.Text.has_value());
        EXPECT_EQ(*Result.Text, "false|" + BackUpFailed);
        EXPECT_EQ(ReadFile(Backup), Pattern(10, 9));
        EXPECT_EQ(ListDir(Dir.Path()), (std::set<std::string>{"savedat.tvk", "savedat.BAK"}));
    }
}
#endif

// The backup of a write, staged: only its commit replaces an earlier backup.

enum class TAfterStage { Commit, Discard, Destroy };

struct TStageCase {
    const char* Name;
    // Destroy calls neither method, so the destructor alone has to drop the staged copy.
    TAfterStage After;
};

// The parameter comes through WithParamInterface, since BackUpFileTest already is a gtest fixture
// and TestWithParam would bring in a second Test base.
class StagedBackUpTest : public BackUpFileTest, public testing::WithParamInterface<TStageCase> {};

TEST_P(StagedBackUpTest, OnlyTheCommitReplacesTheEarlierBackup) {
    const TBytes Earlier = Pattern(10, 9);
    WriteFile(Backup, Earlier);
    {
        // The component lives in a block of its own so that its destructor has run before the
        // folder is checked.
        TQevBackUpFile Staging;
        Staging.OrgFileName = Save;
        ASSERT_TRUE(Staging.StageBackUp()) << Staging.ErrMsg;
        EXPECT_EQ(Staging.BackUpFileName, Backup);
        EXPECT_EQ(ReadFile(Backup), Earlier) << "the stage touched the backup";
        // What the save does meanwhile does not reach the staged copy.
        WriteFile(Save + ".new", Pattern(4000, 5));
        // The save changes between stage and commit. If the staged copy still shared its bytes
        // with the save, the Commit row would find these 4000 bytes in the backup instead of
        // Content.
        ASSERT_EQ(SafeFile::CopyOver(Save + ".new", Save), SafeFile::TStatus::Ok);
        // Removed so that the listing at the end shows just the save and the backup.
        SafeFile::RemoveName(Save + ".new");
        if (GetParam().After == TAfterStage::Commit)
            ASSERT_TRUE(Staging.CommitBackUp()) << Staging.ErrMsg;
        else if (GetParam().After == TAfterStage::Discard)
            Staging.DiscardBackUp();
    }
    EXPECT_EQ(ReadFile(Backup), GetParam().After == TAfterStage::Commit ? Content : Earlier);
    EXPECT_EQ(ReadFile(Save), Pattern(4000, 5));
    EXPECT_EQ(ListDir(Dir.Path()), (std::set<std::string>{"savedat.tvk", "savedat.BAK"}));
}

INSTANTIATE_TEST_SUITE_P(Steps, StagedBackUpTest,
                         testing::Values(TStageCase{"Commit", TAfterStage::Commit},
                                         TStageCase{"Discard", TAfterStage::Discard},
                                         TStageCase{"Destroy", TAfterStage::Destroy}),
                         RowName);

TEST_F(BackUpFileTest, StageFailsAsBackUpWouldAndTouchesNothing) {
    WriteFile(Backup, {7});
    Component.OrgFileName = " ";
    EXPECT_FALSE(Component.StageBackUp());
    EXPECT_EQ(Component.ErrMsg, NoSource);
    Component.OrgFileName = Dir / "missing.tvk";
    Component.BackUpFileName = Backup;
    EXPECT_FALSE(Component.StageBackUp());
    EXPECT_EQ(Component.ErrMsg, BackUpFailed);
    // ErrMsg is the same for each failed copy, so ErrCode has to carry the system's reason.
    EXPECT_NE(Component.ErrCode, 0);
    Component.OrgFileName = Save;
    // Naming the save as its own backup is refused at the stage already, before a caller goes on
    // to write the save.
    Component.BackUpFileName = Save;
    EXPECT_FALSE(Component.StageBackUp());
    EXPECT_EQ(Component.ErrMsg, BackUpFailed);
    // After a failed stage the commit reports false and leaves the earlier backup as it is.
    EXPECT_FALSE(Component.CommitBackUp()) << "nothing staged, nothing to commit";
    EXPECT_EQ(ReadFile(Backup), (TBytes{7}));
    EXPECT_EQ(ReadFile(Save), Content);
    EXPECT_EQ(ListDir(Dir.Path()), (std::set<std::string>{"savedat.tvk", "savedat.BAK"}));
}

#ifndef _WIN32
// Looks at the name itself and does not follow a symbolic link. A name that cannot be looked up
// gives 0, which differs from a real inode, so the tests that compare inodes also read the files.
ino_t InodeOf(const std::string& Name) {
    struct stat St {};
    return ::lstat(Name.c_str(), &St) == 0 ? St.st_ino : 0;
}

// Where the save is replaced by a rename, the staged backup is the old file
// itself under a second name: no byte is copied.
TEST_F(BackUpFileTest, StagedBackUpOfAReplacedSaveIsTheOldFileItself) {
    ::chmod(Save.c_str(), 0640);
    // Taken before the replacement, because afterwards the save's name stands for another file.
    const ino_t Old = InodeOf(Save);
    Component.OrgFileName = Save;
    ASSERT_TRUE(Component.StageBackUp());
    const TBytes New = Pattern(5000, 4);
    // The replacement puts a new file under the save's name, and the old one lives on through its
    // staged second name.
    ASSERT_EQ(SafeFile::ReplaceWithBytes(Save, New.data(), New.size()), SafeFile::TStatus::Ok);
    ASSERT_TRUE(Component.CommitBackUp());
    EXPECT_EQ(InodeOf(Backup), Old);
    EXPECT_NE(InodeOf(Save), Old);
    EXPECT_EQ(ReadFile(Backup), Content);
    EXPECT_EQ(ReadFile(Save), New);
    EXPECT_EQ(ModeOf(Backup), 0640u);
}

// A save with another name already (a hard link the game or the user may
// write in place) gets a copy of its own: the backup shares no file with it.
TEST_F(BackUpFileTest, StagedBackUpOfASaveWithAnotherNameIsACopy) {
    ASSERT_EQ(::link(Save.c_str(), (Dir / "other.tvk").c_str()), 0);
    Component.OrgFileName = Save;
    ASSERT_TRUE(Component.StageBackUp());
    const TBytes New = Pattern(5000, 4);
    ASSERT_EQ(SafeFile::ReplaceWithBytes(Save, New.data(), New.size()), SafeFile::TStatus::Ok);
    ASSERT_TRUE(Component.CommitBackUp());
    // Compared with other.tvk, not with the save: the save has a new inode by now in either case,
    // while other.tvk still holds the old file and would show a backup that shares it.
    EXPECT_NE(InodeOf(Backup), InodeOf(Dir / "other.tvk"));
    EXPECT_EQ(ReadFile(Backup), Content);
}

// Run as an ordinary user ("nobody"); root writes through any bits.
class StagedAsUserTest : public BackUpFileTest {
protected:
    // Runs Body as nobody: its text, or "skip".
    std::string AsUser(const std::function<std::string()>& Body) {
        // A child that gave no text yields "died", which fails the comparison in the test instead
        // of passing for a skip.
        const TChildResult Result = RunInChild(Body, true, Dir.Path());
        return Result.Skipped ? "skip" : Result.Text.value_or("died");
    }
    // Joins result, message and system error into one text, as a text is what the child hands
    // back. On success the error is taken as 0, whose text is empty, so a clean run reads
    // "true||".
    static std::string Said(bool Result, const TQevBackUpFile& Files) {
        return std::string(Result ? "true" : "false") + "|" + Files.ErrMsg + "|" +
               SafeFile::ErrorText(Result ? 0 : Files.ErrCode);
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and must
// leave the test itself.
#define SKIP_IF_NO_USER(Result)                                                                    \
    if ((Result) == "skip")                                                                        \
    GTEST_SKIP() << "cannot run as an ordinary user here (needs setuid to nobody and a TMPDIR "    \
                    "every user may enter)"

// A save that is written in place (its folder takes no new file) after its
// backup was staged as a second link: the backup gets a file of its own
// first, and keeps the old bytes.
TEST_F(StagedAsUserTest, SaveWrittenInPlaceDoesNotReachItsStagedBackUp) {
    OpenToEveryone(Dir);
    // Closed is 0755 and belongs to whoever runs the tests. The user nobody, given the save by the
    // chown below, can write that file but can create none beside it, which forces the write in
    // place. Open is 0777, so the backup can be made there.
    const std::string Closed = Dir / "closed";
    const std::string Open = Dir / "open";
    ::mkdir(Closed.c_str(), 0755);
    ::mkdir(Open.c_str(), 0755);
    // Whatever the umask: the modes are the case.
    ::chmod(Closed.c_str(), 0755);
    ::chmod(Open.c_str(), 0777);
    const std::string InPlace = Closed + "/savedat.tvk";
    WriteFile(InPlace, Content);
    ::chown(InPlace.c_str(), 65534, 65534);
    const std::string Result = AsUser([&] {
        TQevBackUpFile Files;
        Files.OrgFileName = InPlace;
        Files.BackUpFileName = Open + "/savedat.BAK";
        // Each step reports under its own prefix, so a failed comparison tells which one stopped.
        if (!Files.StageBackUp())
            return "stage: " + SafeFile::ErrorText(Files.ErrCode);
        TQevFileDump Image;
        Image.FileName = InPlace;
        // One byte at position 0 makes an image one byte long, hence the single 0x55 expected in
        // the save.
        Image.WriteByte(0x55, 0);
        if (!Image.SaveFile())
            return "save: " + Image.ErrMsg;
        // Files is passed by reference, so Said reads the message and the code after the commit
        // has set them.
        return Said(Files.CommitBackUp(), Files);
    });
    SKIP_IF_NO_USER(Result);
    EXPECT_EQ(Result, "true||");
    EXPECT_EQ(ReadFile(Open + "/savedat.BAK"), Content);
    EXPECT_EQ(ReadFile(InPlace), (TBytes{0x55}));
    // A backup still linked to the save would have the same inode and would hold 0x55 too.
    EXPECT_NE(InodeOf(Open + "/savedat.BAK"), InodeOf(InPlace));
    EXPECT_EQ(ListDir(Open), std::set<std::string>{"savedat.BAK"});
}

// In a sticky folder another user's backup cannot be replaced: the stage
// says so before the save is written, and the backup stays.
TEST_F(StagedAsUserTest, AnotherUsersBackUpInAStickyFolderFailsTheStage) {
    ::chmod(Dir.Path().c_str(), 01777);
    // The backup belongs to the user running the tests and gets mode 0666, so its own bits do not
    // stand in the way; what keeps nobody from replacing it is the folder's sticky bit.
    WriteFile(Backup, {7});
    ::chmod(Backup.c_str(), 0666);
    ::chown(Save.c_str(), 65534, 65534);
    const std::string Result = AsUser([&] {
        TQevBackUpFile Files;
        Files.OrgFileName = Save;
        return Said(Files.StageBackUp(), Files);
    });
    SKIP_IF_NO_USER(Result);
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's backup needs root to arrange";
    // EPERM is the answer of the sticky rule; missing permission bits would give EACCES.
    EXPECT_EQ(Result, "false|" + BackUpFailed + "|" + SafeFile::ErrorText(EPERM));
    EXPECT_EQ(ReadFile(Backup), (TBytes{7}));
    EXPECT_EQ(ListDir(Dir.Path()), (std::set<std::string>{"savedat.tvk", "savedat.BAK"}));
}
#endif

// With both names blank the target is the one reported; the source is named once the target is
// filled in. BackUpFileName stays a blank, where BackUp would have derived savedat.BAK.
TEST_F(BackUpFileTest, RestoreChecksTheTargetFirstAndDerivesNothing) {
    Component.OrgFileName = " ";
    Component.BackUpFileName = " ";
    EXPECT_FALSE(Component.Restore());
    EXPECT_EQ(Component.ErrMsg, NoRestoreTarget);
    Component.OrgFileName = Save;
    EXPECT_FALSE(Component.Restore());
    EXPECT_EQ(Component.ErrMsg, NoRestoreSource);
    EXPECT_EQ(Component.BackUpFileName, " ");
    EXPECT_EQ(ReadFile(Save), Content);
}

TEST_F(BackUpFileTest, RestoreCopiesTheBackupBack) {
    Component.OrgFileName = Save;
    ASSERT_TRUE(Component.BackUp());
    WriteFile(Save, Pattern(20, 5));
    // Works without setting a name, because BackUp left the derived one in BackUpFileName.
    ASSERT_TRUE(Component.Restore());
    EXPECT_EQ(ReadFile(Save), Content);
    EXPECT_EQ(ReadFile(Backup), Content);
}

TEST_F(BackUpFileTest, RestoreFromAMissingBackupKeepsTheFile) {
    Component.OrgFileName = Save;
    Component.BackUpFileName = Backup;
    EXPECT_FALSE(Component.Restore());
    EXPECT_EQ(Component.ErrMsg, RestoreFailed);
    EXPECT_EQ(ReadFile(Save), Content);
}

TEST_F(BackUpFileTest, DeleteBackUp) {
    // The field is still empty here, which is an error; a name whose file does not exist, as
    // below, is not.
    EXPECT_FALSE(Component.DeleteBackUp());
    EXPECT_EQ(Component.ErrMsg, NoDeleteName);
    Component.BackUpFileName = " " + Backup + " ";
    EXPECT_TRUE(Component.DeleteBackUp()); // nothing there yet
    WriteFile(Backup, {1});
    EXPECT_TRUE(Component.DeleteBackUp());
    // ReadFile gives no value for a missing file, so this tells a deleted backup from an emptied
    // one.
    EXPECT_FALSE(ReadFile(Backup).has_value());
    EXPECT_EQ(ReadFile(Save), Content);
    // The failure's message outlives the successes.
    EXPECT_EQ(Component.ErrMsg, NoDeleteName);
}

TEST_F(BackUpFileTest, ErrMsgOutlivesLaterSuccesses) {
    Component.OrgFileName = Dir / "missing.tvk";
    ASSERT_FALSE(Component.BackUp());
    Component.OrgFileName = Save;
    // Emptied so that the name is derived from Save and not carried over from the missing file.
    Component.BackUpFileName = "";
    ASSERT_TRUE(Component.BackUp());
    ASSERT_TRUE(Component.Restore());
    // Success does not clear ErrMsg. Callers have to go by the return value, as the text may
    // belong to an earlier failure.
    EXPECT_EQ(Component.ErrMsg, BackUpFailed);
}

#ifndef _WIN32
// An ordinary user through setuid; Windows has its own counterpart.
TEST_F(BackUpFileTest, ReadOnlyBackupIsNotReplaced) {
    // With the folder open to everyone and the save readable at 0644, the backup's own mode, 0444,
    // is what must stop the copy.
    OpenToEveryone(Dir);
    ::chmod(Save.c_str(), 0644);
    WriteFile(Backup, {7});
    ::chmod(Backup.c_str(), 0444);
    const TChildResult Result = RunInChild(
        [&] {
            Component.OrgFileName = Save;
            return std::string(Component.BackUp() ? "true" : "false") + "|" + Component.ErrMsg;
        },
        true, Dir.Path());
    if (Result.Skipped)
        GTEST_SKIP() << "cannot run as an ordinary user here (needs setuid to nobody and a TMPDIR "
                        "every user may enter)";
    ASSERT_TRUE(Result.Text.has_value());
    EXPECT_EQ(*Result.Text, "false|" + BackUpFailed);
    EXPECT_EQ(ReadFile(Backup), (TBytes{7}));
}
#endif

} // namespace
