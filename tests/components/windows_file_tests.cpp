// The file layer's promises on Windows, where the POSIX tests' means (modes,
// fork, rlimit) do not exist: read-only saves, saves held open by another
// program, names outside any ANSI code page, long paths, attributes kept,
// leftovers of killed savers, copies onto the source itself.

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "components/path_name.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "components/safe_file.h"
#include "row_name.h"
#include "tests/components/test_support.h"

namespace {

using namespace ComponentTests;

const std::string WriteError = "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";
const std::string BackUpFailed = "バックアップ処理でエラーが発生しました。";

// Tests compare the whole message, so the name must appear in it exactly as it was given to the
// component, neither shortened nor converted.
std::string CannotCreate(const std::string& Name) {
    return "ﾌｧｲﾙ " + Name + " を作成できません";
}

// The system's own message for Error, asked of FormatMessageW here.
std::string SystemText(DWORD Error) {
    wchar_t* Buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the buffer argument, hence the cast of &Buffer and the LocalFree below.
    // IGNORE_INSERTS is needed because no arguments are passed for placeholders such as %1.
    const DWORD Length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    std::wstring Text(Buffer, Length);
    ::LocalFree(Buffer);
    // System messages end in a line break, which would spoil the comparison with
    // SafeFile::ErrorText.
    while (!Text.empty() && (Text.back() == L'\r' || Text.back() == L'\n' || Text.back() == L' '))
        Text.pop_back();
    // The first call only measures. As the length is passed explicitly, no terminating null is
    // counted and the string gets exactly the bytes that the second call fills.
    std::string Utf8(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, Text.data(),
                                                                    static_cast<int>(Text.size()),
                                                                    nullptr, 0, nullptr, nullptr)),
                     '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Utf8.data(),
                          static_cast<int>(Utf8.size()), nullptr, nullptr);
    return Utf8;
}

std::wstring Wide(const std::string& Name) {
    return PathOf(Name).wstring();
}

// Gives INVALID_FILE_ATTRIBUTES, which has every bit set, when the file cannot be queried. A test
// of a single bit therefore means something only once the file is known to exist.
DWORD AttributesOf(const std::string& Name) {
    return GetFileAttributesW(Wide(Name).c_str());
}

// Uses a fresh image for each call, so nothing of an earlier save or load carries over. ErrMsg, if
// asked for, is copied on success as well as on failure.
bool Save(const std::string& Name, const TBytes& Bytes, std::string* ErrMsg = nullptr) {
    TQevFileDump Image;
    Image.FileName = Name;
    for (std::size_t I = 0; I < Bytes.size(); ++I)
        Image.WriteByte(Bytes[I], static_cast<std::int32_t>(I));
    const bool Saved = Image.SaveFile();
    if (ErrMsg != nullptr)
        *ErrMsg = Image.ErrMsg;
    return Saved;
}

/// Another process holding Name open with the share mode Share, for Hold
/// milliseconds or (0) until this object ends it.
class THolder {
public:
    THolder(const std::string& Name, DWORD Share, DWORD Hold = 0)
        : FProcess({MIRED_FILE_HOLDER, Name, std::to_string(Share), std::to_string(Hold)}, true) {
        // The child answers with one byte once it has tried to open the file, '1' for success.
        // Reading it here settles whether the file is held before the test goes on, without any
        // sleep.
        Open = FProcess.ReadByte() == '1';
    }

    DWORD Pid() const { return FProcess.Pid(); }
    bool Open = false;

private:
    // Ends with the THolder. In the fixture tests that is a local of the test body, so it is gone
    // before the fixture's TTempDir is destroyed.
    TChildProcess FProcess;
};

class WindowsSaveTest : public testing::Test {
protected:
    void SetUp() override { WriteFile(Target, Old); }

    // Must stay ahead of Target, whose initializer uses it; members are initialized in the order
    // of declaration.
    TTempDir Dir;
    std::string Target = Dir / "savedat.tvk";
    TBytes Old = Pattern(5000, 1);
    // Differs from Old in length as well as in pattern, so a save cut at 5000 bytes would not
    // compare equal to it.
    TBytes New = Pattern(7000, 2);
};

TEST_F(WindowsSaveTest, ReadOnlySaveIsRefusedAndKept) {
    ASSERT_TRUE(SetFileAttributesW(Wide(Target).c_str(), FILE_ATTRIBUTE_READONLY));
    TQevFileDump Image;
    Image.FileName = Target;
    Image.WriteByte(1, 0);
    EXPECT_FALSE(Image.SaveFile());
    EXPECT_EQ(Image.ErrMsg, CannotCreate(Target));
    // The system's own reason, as opening the file for writing gives it.
    EXPECT_EQ(Image.ErrCode, EACCES);
    // ErrCode holds an errno value while the text is the system's, so this checks the way back:
    // EACCES must read as ERROR_ACCESS_DENIED does.
    EXPECT_EQ(SafeFile::ErrorText(Image.ErrCode), SystemText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadFile(Target), Old);
    // The save as the only entry shows that the failed attempt left no temporary beside it.
    EXPECT_EQ(ListDir(Dir.Path()), std::set<std::string>{"savedat.tvk"});
}

TEST_F(WindowsSaveTest, SaveHeldByAnotherProgramFailsWithTheOldFileWhole) {
    // Share mode 0 refuses every other open, and a hold of 0 lasts until Holder is destroyed, so
    // no amount of retrying inside SaveFile can succeed.
    THolder Holder(Target, 0);
    ASSERT_TRUE(Holder.Open);
    std::string ErrMsg;
    EXPECT_FALSE(Save(Target, New, &ErrMsg));
    EXPECT_EQ(ErrMsg, CannotCreate(Target));
    EXPECT_EQ(ListDir(Dir.Path()), std::set<std::string>{"savedat.tvk"});
}

TEST_F(WindowsSaveTest, SaveHeldWithoutDeleteSharingFailsToo) {
    // Others may read and write it, but nobody may replace it.
    THolder Holder(Target, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(Holder.Open);
    std::string ErrMsg;
    // Replacing or deleting a file needs delete access, which this holder does not share. Writing
    // in place would be let through, so a save that fell back to it would return true here.
    EXPECT_FALSE(Save(Target, New, &ErrMsg));
    EXPECT_EQ(ErrMsg, CannotCreate(Target));
    EXPECT_EQ(ListDir(Dir.Path()), std::set<std::string>{"savedat.tvk"});
}

TEST_F(WindowsSaveTest, SaveHeldBrieflyIsWrittenOnceItIsFree) {
    // The child lets go by itself after 500 ms, normally while Save is already running, so a save
    // that gave up at the first sharing violation would fail.
    THolder Holder(Target, 0, 500);
    ASSERT_TRUE(Holder.Open);
    EXPECT_TRUE(Save(Target, New));
    EXPECT_EQ(ReadFile(Target), New);
    EXPECT_EQ(ListDir(Dir.Path()), std::set<std::string>{"savedat.tvk"});
}

TEST_F(WindowsSaveTest, HeldSaveStillLoadsWhenItsHolderLetsOthersRead) {
    THolder Holder(Target, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(Holder.Open);
    TQevFileDump Image;
    Image.FileName = Target;
    // Windows checks sharing both ways: the loader's own share mode must also admit the access
    // that the holder already has.
    ASSERT_TRUE(Image.LoadFile());
    EXPECT_EQ(TBytes(Image.Data(), Image.Data() + Image.GetSize()), Old);
}

TEST_F(WindowsSaveTest, ReplacementKeepsTheAttributesOfTheSave) {
    ASSERT_TRUE(
        SetFileAttributesW(Wide(Target).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(Save(Target, New));
    EXPECT_EQ(ReadFile(Target), New);
    // Hidden is the telling bit: a newly created file lacks it, whereas the system itself usually
    // sets the archive bit on new files.
    EXPECT_NE(AttributesOf(Target) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

struct TRefusedTarget {
    const char* Name;
    // The rows are built before any test runs, when no folder exists yet, so each brings a
    // function that makes its target inside the test's own folder. Lambdas without captures
    // convert to this plain pointer.
    std::string (*Make)(const TTempDir& Dir);
    int Cause; ///< what the failure's ErrCode must be
};

class RefusedTargetTest : public testing::TestWithParam<TRefusedTarget> {};

TEST_P(RefusedTargetTest, IsNotCreatedAndSaysWhy) {
    TTempDir Dir;
    const std::string Target = GetParam().Make(Dir);
    TQevFileDump Image;
    Image.FileName = Target;
    Image.WriteByte(1, 0);
    EXPECT_FALSE(Image.SaveFile());
    EXPECT_EQ(Image.ErrMsg, CannotCreate(Target));
    EXPECT_EQ(Image.ErrCode, GetParam().Cause) << SafeFile::ErrorText(Image.ErrCode);
}

// NUL needs a check of its own, since Windows opens it for writing without complaint and discards
// the data. The bytes FF FE never occur in UTF-8, so that name cannot be converted and counts as
// not found, like the empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTargetTest,
    testing::Values(TRefusedTarget{"Folder",
                                   [](const TTempDir& D) {
                                       std::filesystem::create_directory(PathOf(D / "folder"));
                                       return D / "folder";
                                   },
                                   EISDIR},
                    TRefusedTarget{"MissingFolder",
                                   [](const TTempDir& D) { return D / "none\\save.tvk"; }, ENOENT},
                    TRefusedTarget{"Device", [](const TTempDir&) { return std::string("NUL"); },
                                   SafeFile::ErrNotRegular},
                    TRefusedTarget{"NoUtf8", [](const TTempDir& D) { return D / "\xFF\xFE.tvk"; },
                                   ENOENT},
                    TRefusedTarget{"Empty", [](const TTempDir&) { return std::string(); }, ENOENT}),
    RowName);

// Names: every one the system can hold, whatever the ANSI code page.

struct TNameCase {
    const char* Name;
    std::string Folder;
    std::string File;
    std::string Backup;
};

class UnicodeNameTest : public testing::TestWithParam<TNameCase> {
protected:
    // The code page outlives a single test, and TearDown runs even after a failed ASSERT, so later
    // tests start from the default again.
    void TearDown() override { SetPathCodePage(0); }
};

TEST_P(UnicodeNameTest, SavesLoadsAndBacksUp) {
    SetPathCodePage(65001);
    TTempDir Dir;
    const TNameCase& Row = GetParam();
    std::filesystem::create_directory(PathOf(Dir / Row.Folder));
    const std::string Name = Dir / (Row.Folder + "\\" + Row.File);
    const TBytes Bytes = Pattern(300, 5);
    ASSERT_TRUE(Save(Name, Bytes));
    // The very name, not its ANSI rendering, is on disk.
    EXPECT_TRUE(std::filesystem::exists(PathOf(Name)));
    TQevFileDump Image;
    Image.FileName = Name;
    ASSERT_TRUE(Image.LoadFile()) << Image.ErrMsg;
    EXPECT_EQ(TBytes(Image.Data(), Image.Data() + Image.GetSize()), Bytes);
    TQevBackUpFile BackUp;
    BackUp.OrgFileName = Name;
    ASSERT_TRUE(BackUp.BackUp()) << BackUp.ErrMsg;
    EXPECT_EQ(BackUp.BackUpFileName, Dir / (Row.Folder + "\\" + Row.Backup));
    EXPECT_EQ(ReadFile(BackUp.BackUpFileName), Bytes);
}

// Only the last extension of the file name gives way: save.data.tvk becomes save.data.BAK. A dot
// in the folder does not count, so x.日本語\savedat gains .BAK at its end. In Shift-JIS the second
// byte of ソ, 表 and 能 is 5C, the backslash, which a bytewise search would take for a separator.
INSTANTIATE_TEST_SUITE_P(
    Names, UnicodeNameTest,
    testing::Values(TNameCase{"Japanese", "セーブ", "天下統一.tvk", "天下統一.BAK"},
                    TNameCase{"TrailByte5CInShiftJis", "ソ表能", "ソ.tvk", "ソ.BAK"},
                    TNameCase{"OutsideEveryAnsiCodePage", "Ωмир", "💾 save.tvk", "💾 save.BAK"},
                    TNameCase{"DotsAndSpaces", "a.b c", "save.data.tvk", "save.data.BAK"},
                    TNameCase{"NoExtensionInAFolderWithADot", "x.日本語", "savedat",
                              "savedat.BAK"}),
    RowName);

// Names reach the file layer as UTF-8 whatever the ANSI code page, so the
// backup rule reads them as UTF-8: under code page 932 it would take the
// last byte of 語 and the backslash after it for one character.
TEST(WindowsNames, BackupRuleReadsUtf8WhateverTheAnsiCodePage) {
    SetPathCodePage(0);
    // Setting 0 selects the default, which reads back as 65001, UTF-8, and not as the system's
    // ANSI code page.
    EXPECT_EQ(GetPathCodePage(), 65001);
    SetPathCodePage(0);
}

TEST(WindowsNames, LongPathsWork) {
    TTempDir Dir;
    std::string Folder = Dir.Path();
    for (int Level = 0; Level < 6; ++Level) {
        Folder += "\\" + std::string(60, static_cast<char>('a' + Level));
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Wide(Folder)).c_str(), nullptr));
    }
    const std::string Name = Folder + "\\savedat.tvk";
    ASSERT_GT(Name.size(), 300u);
    const TBytes Bytes = Pattern(2000, 3);
    ASSERT_TRUE(Save(Name, Bytes));
    // The first save creates the file and this one replaces it, so both ways meet the long name.
    // Being shorter, 100 bytes after 2000, it would also expose an old tail left behind.
    ASSERT_TRUE(Save(Name, Pattern(100, 4)));
    TQevFileDump Image;
    Image.FileName = Name;
    ASSERT_TRUE(Image.LoadFile()) << Image.ErrMsg;
    EXPECT_EQ(TBytes(Image.Data(), Image.Data() + Image.GetSize()), Pattern(100, 4));
    TQevBackUpFile BackUp;
    BackUp.OrgFileName = Name;
    ASSERT_TRUE(BackUp.BackUp()) << BackUp.ErrMsg;
    EXPECT_EQ(BackUp.BackUpFileName, Folder + "\\savedat.BAK");
    ASSERT_TRUE(BackUp.DeleteBackUp());
    // Removed, long name and all.
    EXPECT_EQ(GetFileAttributesW((L"\\\\?\\" + Wide(BackUp.BackUpFileName)).c_str()),
              INVALID_FILE_ATTRIBUTES);
}

// Temporaries.

TEST_F(WindowsSaveTest, LeftoversOfGoneSaversGoThoseOfLiveOnesStay) {
    const std::string Prefix = SafeFile::TemporaryPrefix("savedat.tvk");
    // Process ids are multiples of 4; 4294967292 is none that runs.
    const std::string Gone = Prefix + "4294967292-1";
    // Its process is gone too, but it belongs to another save, so saving savedat.tvk must leave it
    // alone.
    const std::string Other = SafeFile::TemporaryPrefix("other.tvk") + "4294967292-1";
    WriteFile(Dir / Gone, {1});
    WriteFile(Dir / Other, {1});
    WriteFile(Dir / "hold", {1});
    // Serves only to supply the id of a process that is running during the save; the file it holds
    // plays no part.
    THolder Live(Dir / "hold", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    const std::string Running = Prefix + std::to_string(Live.Pid()) + "-1";
    WriteFile(Dir / Running, {1});
    ASSERT_TRUE(Save(Target, New));
    EXPECT_EQ(ListDir(Dir.Path()), (std::set<std::string>{"savedat.tvk", "hold", Other, Running}));
}

// Copies.

class WindowsBackUpTest : public BackUpFileTest {};

TEST_F(WindowsBackUpTest, CopyOntoItselfFailsAndLeavesTheFile) {
    ASSERT_TRUE(CreateHardLinkW(Wide(Dir / "hard.tvk").c_str(), Wide(Save).c_str(), nullptr));
    // The same file under three names: its own, a hard link, and a path spelled differently.
    // Comparing the strings would catch only the first, and the hard link differs even as a full
    // path.
    for (const std::string& Target : {Save, Dir / "hard.tvk", Dir / ".\\savedat.tvk"}) {
        Component.OrgFileName = Save;
        Component.BackUpFileName = Target;
        EXPECT_FALSE(Component.BackUp()) << Target;
        EXPECT_EQ(Component.ErrMsg, BackUpFailed);
        // Opening the target for writing would empty the source before a byte was read, so the
        // content is checked after each attempt.
        EXPECT_EQ(ReadFile(Save), Content);
    }
}

TEST_F(WindowsBackUpTest, ReadOnlyBackupIsNotReplaced) {
    WriteFile(Backup, {7});
    ASSERT_TRUE(SetFileAttributesW(Wide(Backup).c_str(), FILE_ATTRIBUTE_READONLY));
    Component.OrgFileName = Save;
    EXPECT_FALSE(Component.BackUp());
    EXPECT_EQ(Component.ErrMsg, BackUpFailed);
    EXPECT_EQ(ReadFile(Backup), (TBytes{7}));
}

TEST_F(WindowsBackUpTest, SaveHeldForWritingIsNotCopied) {
    // A copy of a save the game is writing would be neither file.
    WriteFile(Backup, {7});
    // This holder shares everything, so the refusal has to come from the copying side, whose open
    // must not tolerate a writer.
    THolder Holder(Save, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(Holder.Open);
    Component.OrgFileName = Save;
    EXPECT_FALSE(Component.BackUp());
    EXPECT_EQ(Component.ErrMsg, BackUpFailed);
    EXPECT_EQ(ReadFile(Backup), (TBytes{7}));
    // Neither a temporary nor a partial copy may remain beside the save and its earlier backup.
    EXPECT_EQ(ListDir(Dir.Path()), (std::set<std::string>{"savedat.tvk", "savedat.BAK"}));
}

} // namespace
