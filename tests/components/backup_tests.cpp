#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "components/path_name.h"
#include "components/qevbkup.h"
#include "components/safe_file.h"
#include "row_name.h"
#include "tests/components/test_support.h"

namespace {

using namespace ComponentTests;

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
const std::string Futo = "\x83t\x83g";    // フト
const std::string HalfA = "\xB1";         // ｱ, one byte
const std::string Utf8A = "\xE3\x81\x82"; // あ in UTF-8

// The backup name rule.

struct TNameCase {
    const char* Name;
    int CodePage;
    std::string Path;
    std::string Expected; // empty: the wildcard failure
};

class BackUpNameTest : public testing::TestWithParam<TNameCase> {
protected:
    void TearDown() override { SetPathCodePage(0); }
};

TEST_P(BackUpNameTest, DerivesTheName) {
    const TNameCase& Row = GetParam();
    SetPathCodePage(Row.CodePage);
    TQevBackUpFile BackUp;
    BackUp.ErrMsg = "before";
    EXPECT_EQ(BackUp.MakeBackUpFileName(Row.Path), Row.Expected);
    EXPECT_EQ(BackUp.ErrMsg, Row.Expected.empty() ? Wildcard : "before");
}

std::vector<TNameCase> NameCases() {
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
    void TearDown() override {
        ::unsetenv("LC_ALL");
        SetPathCodePage(0);
    }
};

TEST_P(PathCodePageTest, FollowsTheCodesetOfTheLocale) {
    ::setenv("LC_ALL", GetParam().Locale, 1);
    SetPathCodePage(0);
    EXPECT_EQ(GetPathCodePage(), GetParam().CodePage);
    SetPathCodePage(932);
    EXPECT_EQ(GetPathCodePage(), 932);
}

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
    WriteFile(Backup, Pattern(10, 9));
#ifndef _WIN32
    ::chmod(Save.c_str(), 0640);
    ::chmod(Backup.c_str(), 0666);
#endif
    Component.OrgFileName = " \t\x01" + Save + " \r\n";
    ASSERT_TRUE(Component.BackUp());
    EXPECT_EQ(Component.BackUpFileName, Backup);
    EXPECT_EQ(Component.OrgFileName, " \t\x01" + Save + " \r\n");
    EXPECT_EQ(ReadFile(Backup), Content);
#ifndef _WIN32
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
    EXPECT_EQ(Component.BackUpFileName, Preset);
    EXPECT_EQ(ReadFile(Dir / Name), Content);
}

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
    for (const bool Unnamed : {true, false}) {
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
    EXPECT_FALSE(Component.DeleteBackUp());
    EXPECT_EQ(Component.ErrMsg, NoDeleteName);
    Component.BackUpFileName = " " + Backup + " ";
    EXPECT_TRUE(Component.DeleteBackUp()); // nothing there yet
    WriteFile(Backup, {1});
    EXPECT_TRUE(Component.DeleteBackUp());
    EXPECT_FALSE(ReadFile(Backup).has_value());
    EXPECT_EQ(ReadFile(Save), Content);
    // The failure's message outlives the successes.
    EXPECT_EQ(Component.ErrMsg, NoDeleteName);
}

TEST_F(BackUpFileTest, ErrMsgOutlivesLaterSuccesses) {
    Component.OrgFileName = Dir / "missing.tvk";
    ASSERT_FALSE(Component.BackUp());
    Component.OrgFileName = Save;
    Component.BackUpFileName = "";
    ASSERT_TRUE(Component.BackUp());
    ASSERT_TRUE(Component.Restore());
    EXPECT_EQ(Component.ErrMsg, BackUpFailed);
}

#ifndef _WIN32
// An ordinary user through setuid; Windows has its own counterpart.
TEST_F(BackUpFileTest, ReadOnlyBackupIsNotReplaced) {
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
