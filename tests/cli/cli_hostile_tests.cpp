// mired-cli tried as a hostile user and a careless one would try it: links
// planted at the backup's name, backups that cannot be made, permissions and
// owners, Shift-JIS paths, files that are no saves, hostile import data,
// lost output. The real executable on files in a temporary folder; cases
// that need root or a second user run as "nobody" when this is root and skip
// with the reason otherwise. Links, owners, modes, devices, locales and
// POSIX streams are POSIX's; the files that are no saves, hostile data and
// CSV run on Windows too.

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "row_name.h"

namespace {

using namespace CliTests;

const char BackUpFailed[] = "mired-cli: バックアップ処理でエラーが発生しました。";
const char NothingWritten[] =
    "mired-cli: nothing written: no backup could be made (--no-backup writes without one)";

#ifndef _WIN32
bool IsRoot() {
    return ::geteuid() == 0;
}

uid_t Nobody() {
    const struct passwd* Entry = ::getpwnam("nobody");
    return Entry ? Entry->pw_uid : 65534;
}

struct stat LinkStat(const fs::path& Path) {
    struct stat St {};
    ::lstat(Path.c_str(), &St);
    return St;
}

#endif

class HostileTest : public CliTest {
protected:
#ifndef _WIN32
    /// Gives the folder and everything in it to nobody, so that a run as
    /// nobody meets the permission bits as any user does.
    void GiveFolderToNobody() const {
        for (const auto& Entry : fs::recursive_directory_iterator(Dir))
            ::lchown(Entry.path().c_str(), Nobody(), Nobody());
        ::chown(Dir.c_str(), Nobody(), Nobody());
    }
#endif
    std::string Expected(const TBytes& Bytes) const {
        return std::string(Bytes.begin(), Bytes.end());
    }
};

#ifndef _WIN32
// Links, modes and owners, and the reasons as POSIX words them.

// ---- a link at the backup's name is replaced, never written through ----

struct TLinkCase {
    const char* Name;
    /// Plants the link (and what it points at) in the folder.
    std::function<void(const fs::path& Dir)> Plant;
    bool AsNobody;          ///< run by an ordinary user (needs root to arrange)
    bool ReadOnlySave;      ///< the save may not be written: the set fails
    const char* Untouched;  ///< a file that must keep "mine" as its content, or ""
    const char* NotCreated; ///< a file that must not come to exist, or ""
};
void PrintTo(const TLinkCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class BackUpLinkTest : public HostileTest, public testing::WithParamInterface<TLinkCase> {};

TEST_P(BackUpLinkTest, LinkIsReplacedByTheBackup) {
    const TLinkCase& Case = GetParam();
    if (Case.AsNobody && !IsRoot())
        GTEST_SKIP() << "a second user needs root to arrange";
    Case.Plant(Dir);
    if (Case.ReadOnlySave)
        ::chmod(Save.c_str(), 0444);
    const mode_t VictimMode = 0600;
    if (*Case.Untouched)
        ::chmod((Dir / Case.Untouched).c_str(), VictimMode);
    TRunHow How;
    if (Case.AsNobody) {
        GiveFolderToNobody();
        How.User = Nobody();
    }
    const TRun Result = RunWith({"set", "countries", "{FILE}", "1", "Gold=5"}, How);
    if (*Case.Untouched) {
        EXPECT_EQ(Text(Dir / Case.Untouched), "mine") << "the link was written through";
        EXPECT_EQ(LinkStat(Dir / Case.Untouched).st_mode & 07777, VictimMode);
    }
    if (*Case.NotCreated) {
        EXPECT_FALSE(fs::exists(Dir / Case.NotCreated)) << "the dangling link created its file";
    }
    if (Case.ReadOnlySave) {
        // A write that does not happen leaves the backup's name as it was.
        EXPECT_TRUE(S_ISLNK(LinkStat(BackUp()).st_mode)) << "a refused write replaced the link";
    } else {
        EXPECT_TRUE(S_ISREG(LinkStat(BackUp()).st_mode)) << "the link is still there";
        EXPECT_EQ(Bytes(BackUp()), Sample);
    }
    if (Case.ReadOnlySave) {
        EXPECT_EQ(Result.Status, 1) << Result.Err;
        EXPECT_EQ(Bytes(Save), Sample);
    } else {
        EXPECT_EQ(Result.Status, 0) << Result.Err;
        EXPECT_EQ(GetValue(Bytes(Save), CountryAt(1) + Gold, 2), 5u);
    }
}

void PlantVictim(const fs::path& Dir) {
    std::ofstream(Dir / "victim") << "mine";
}

const TLinkCase LinkCases[] = {
    {"LinkToAnotherFile",
     [](const fs::path& Dir) {
         PlantVictim(Dir);
         fs::create_symlink(Dir / "victim", Dir / "savedat.BAK");
     },
     false, false, "victim", ""},
    {"DanglingLink",
     [](const fs::path& Dir) { fs::create_symlink(Dir / "created", Dir / "savedat.BAK"); }, false,
     false, "", "created"},
    {"LinkToTheSave",
     [](const fs::path& Dir) { fs::create_symlink("savedat.tvk", Dir / "savedat.BAK"); }, false,
     false, "", ""},
    {"ChainOfLinks",
     [](const fs::path& Dir) {
         PlantVictim(Dir);
         fs::create_symlink(Dir / "victim", Dir / "hop");
         fs::create_symlink("hop", Dir / "savedat.BAK");
     },
     false, false, "victim", ""},
    // The save may not be written: the set fails, the link stays, and the
    // file it points at was not touched on the way.
    {"LinkWhileTheSaveIsReadOnly",
     [](const fs::path& Dir) {
         PlantVictim(Dir);
         fs::create_symlink(Dir / "victim", Dir / "savedat.BAK");
     },
     true, true, "victim", ""},
    // In a sticky folder the link is another user's: it is replaced all the same.
    {"LinkOfAnotherUserInAStickyFolder",
     [](const fs::path& Dir) {
         PlantVictim(Dir);
         ::chmod(Dir.c_str(), 01777);
         fs::create_symlink(Dir / "victim", Dir / "savedat.BAK");
         if (::geteuid() == 0)
             ::lchown((Dir / "savedat.BAK").c_str(), Nobody(), Nobody());
     },
     false, false, "victim", ""},
};
INSTANTIATE_TEST_SUITE_P(Planted, BackUpLinkTest, testing::ValuesIn(LinkCases), RowName);

// ---- no backup, no write (unless --no-backup) ----

struct TNoBackUpCase {
    const char* Name;
    const char* SaveName; ///< the save's name in the folder
    std::function<void(const fs::path& Dir, const fs::path& Save)> Make;
    bool AsNobody;       ///< root would get past the permission bits
    const char* Message; ///< the first line of stderr
    const char* Reason;  ///< the second line, or "" when there is none
};
void PrintTo(const TNoBackUpCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class NoBackUpTest : public HostileTest, public testing::WithParamInterface<TNoBackUpCase> {};

TEST_P(NoBackUpTest, WritesNothingUnlessToldTo) {
    const TNoBackUpCase& Case = GetParam();
    const fs::path Odd = Dir / Case.SaveName;
    ASSERT_TRUE(WriteBytesToFile(Odd.string(), Sample));
    if (Odd != Save)
        fs::remove(Save);
    TRunHow How;
    if (Case.AsNobody) {
        if (IsRoot()) {
            GiveFolderToNobody();
            How.User = Nobody();
        }
    }
    Case.Make(Dir, Odd);
    const std::vector<std::string> Set{"set", "countries", Odd.string(), "1", "Gold=5"};
    const TRun Refused = RunWith(Set, How);
    EXPECT_EQ(Refused.Status, 1);
    EXPECT_EQ(Refused.Out, "");
    std::string Err = std::string(Case.Message) + "\n";
    if (*Case.Reason)
        Err += std::string("mired-cli: reason: ") + Case.Reason + "\n";
    EXPECT_EQ(Refused.Err, Err + NothingWritten + "\n");
    EXPECT_EQ(Bytes(Odd), Sample) << "written without a backup";

    std::vector<std::string> Told = Set;
    Told.push_back("--no-backup");
    const TRun Written = RunWith(Told, How);
    EXPECT_EQ(Written.Status, 0) << Written.Err;
    EXPECT_EQ(Written.Out, "Gold: 639 -> 5\n");
    EXPECT_EQ(GetValue(Bytes(Odd), CountryAt(1) + Gold, 2), 5u);
    ::chmod(Dir.c_str(), 0700);
}

const std::string LongName(255, 'a');

const TNoBackUpCase NoBackUpCases[] = {
    {"BackUpNameIsAFolder", "savedat.tvk",
     [](const fs::path& Dir, const fs::path&) { fs::create_directory(Dir / "savedat.BAK"); }, false,
     BackUpFailed, "Is a directory"},
    {"WildcardInTheName", "save?.tvk", [](const fs::path&, const fs::path&) {}, false,
     "mired-cli: ファイル名にワイルドカードが含まれています。", ""},
    {"SaveIsNamedAsItsBackUp", "savedat.BAK", [](const fs::path&, const fs::path&) {}, false,
     BackUpFailed, "the backup would be the file itself"},
    {"TrailingBlank", "savedat.tvk ", [](const fs::path&, const fs::path&) {}, false,
     "mired-cli: no backup made: the file name begins or ends with a blank", ""},
    {"BackUpNameTooLong", LongName.c_str(), [](const fs::path&, const fs::path&) {}, false,
     BackUpFailed, "File name too long"},
    // The folder takes no new file: the save would be written in place.
    {"ReadOnlyFolder", "savedat.tvk",
     [](const fs::path& Dir, const fs::path&) { ::chmod(Dir.c_str(), 0555); }, true, BackUpFailed,
     "Permission denied"},
    {"StaleReadOnlyBackUp", "savedat.tvk",
     [](const fs::path& Dir, const fs::path&) {
         std::ofstream(Dir / "savedat.BAK") << "old";
         ::chmod((Dir / "savedat.BAK").c_str(), 0444);
         if (::geteuid() == 0)
             ::chown((Dir / "savedat.BAK").c_str(), Nobody(), Nobody());
     },
     true, BackUpFailed, "Permission denied"},
};
INSTANTIATE_TEST_SUITE_P(Cases, NoBackUpTest, testing::ValuesIn(NoBackUpCases), RowName);

#endif

TEST_F(HostileTest, ImportWritesNothingWithoutABackUp) {
    fs::create_directory(BackUp());
    const TRun Result = Run({"import", "{FILE}", "-"}, R"({"countries":[{"index":1,"Gold":5}]})");
    EXPECT_EQ(Result.Status, 1);
    EXPECT_NE(Result.Err.find(NothingWritten), std::string::npos) << Result.Err;
    EXPECT_EQ(Bytes(Save), Sample);
}

#ifndef _WIN32
// ACLs, owners, FIFOs, devices, locales and paths as long as PATH_MAX.

// ---- ACL, extended attributes, owners ----

std::optional<std::string> Attribute(const fs::path& Path, const char* Name) {
    char Value[4096];
    const ssize_t Size = ::getxattr(Path.c_str(), Name, Value, sizeof Value);
    if (Size < 0)
        return std::nullopt;
    return std::string(Value, static_cast<std::size_t>(Size));
}

bool SetFacl(const std::string& How, const fs::path& Path) {
    for (const char* Program : {"/usr/bin/setfacl", "/bin/setfacl"}) {
        if (::access(Program, X_OK) != 0)
            continue;
        const std::string Command =
            std::string(Program) + " -m '" + How + "' '" + Path.string() + "' 2>/dev/null";
        return std::system(Command.c_str()) == 0;
    }
    return false;
}

TEST_F(HostileTest, WriteKeepsTheAclAndTheAttributes) {
    ::chmod(Save.c_str(), 0600);
    if (!SetFacl("u:nobody:rw,g::-", Save))
        GTEST_SKIP() << "setfacl (Debian package acl) is missing or the file system takes no ACL";
    const bool UserAttributes = ::setxattr(Save.c_str(), "user.mired", "kept", 4, 0) == 0;
    const std::optional<std::string> Acl = Attribute(Save, "system.posix_acl_access");
    ASSERT_TRUE(Acl);
    const mode_t Mode = LinkStat(Save).st_mode & 07777;

    const TRun Result = Run({"set", "countries", "{FILE}", "1", "Gold=5"});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(GetValue(Bytes(Save), CountryAt(1) + Gold, 2), 5u);
    for (const fs::path& File : {Save, BackUp()}) {
        EXPECT_EQ(Attribute(File, "system.posix_acl_access"), Acl) << File;
        EXPECT_EQ(LinkStat(File).st_mode & 07777, Mode) << File;
        if (UserAttributes) {
            EXPECT_EQ(Attribute(File, "user.mired"), std::optional<std::string>("kept")) << File;
        }
    }
}

TEST_F(HostileTest, RootKeepsTheOwnerOfTheSaveAndItsBackUp) {
    if (!IsRoot())
        GTEST_SKIP() << "a write by root needs root";
    ::chmod(Save.c_str(), 0600);
    ASSERT_EQ(::chown(Save.c_str(), Nobody(), Nobody()), 0);
    const TRun Result = Run({"set", "countries", "{FILE}", "1", "Gold=5"});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    for (const fs::path& File : {Save, BackUp()}) {
        EXPECT_EQ(LinkStat(File).st_uid, Nobody()) << File;
        EXPECT_EQ(LinkStat(File).st_gid, static_cast<gid_t>(Nobody())) << File;
        EXPECT_EQ(LinkStat(File).st_mode & 07777, 0600u) << File;
    }
}

struct TForeignCase {
    const char* Name;
    mode_t FolderMode;
};
void PrintTo(const TForeignCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class ForeignSaveTest : public HostileTest, public testing::WithParamInterface<TForeignCase> {};

// A save of another user's that everyone may write keeps its owner: it is
// written in place, neither given to the writer nor refused by a sticky folder.
TEST_P(ForeignSaveTest, KeepsItsOwner) {
    if (!IsRoot())
        GTEST_SKIP() << "a second user needs root to arrange";
    ::chmod(Save.c_str(), 0666);
    ::chmod(Dir.c_str(), GetParam().FolderMode);
    TRunHow How;
    How.User = Nobody();
    const TRun Result = RunWith({"set", "countries", "{FILE}", "1", "Gold=5"}, How);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(GetValue(Bytes(Save), CountryAt(1) + Gold, 2), 5u);
    EXPECT_EQ(LinkStat(Save).st_uid, 0u);
    EXPECT_EQ(LinkStat(Save).st_mode & 07777, 0666u);
    EXPECT_EQ(Bytes(BackUp()), Sample);
    ::chmod(Dir.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Folders, ForeignSaveTest,
                         testing::Values(TForeignCase{"Shared", 0777},
                                         TForeignCase{"Sticky", 01777}),
                         RowName);

// ---- the cause on a second line ----

struct TReasonCase {
    const char* Name;
    std::function<std::string(const fs::path& Dir)> Make; ///< gives the file to read
    bool AsNobody;
    const char* Reason;
};
void PrintTo(const TReasonCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class ReasonTest : public HostileTest, public testing::WithParamInterface<TReasonCase> {};

TEST_P(ReasonTest, FollowsTheMessage) {
    const TReasonCase& Case = GetParam();
    if (Case.AsNobody && !IsRoot())
        GTEST_SKIP() << "an unreadable file needs a second user (root to arrange)";
    const std::string File = Case.Make(Dir);
    TRunHow How;
    if (Case.AsNobody)
        How.User = Nobody();
    const TRun Result = RunWith({"list", "countries", File}, How);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, "mired-cli: ﾌｧｲﾙ " + File +
                              " は開けません\nmired-cli: reason: " + Case.Reason + "\n");
}

const TReasonCase ReasonCases[] = {
    {"Missing", [](const fs::path& Dir) { return (Dir / "missing").string(); }, false,
     "No such file or directory"},
    {"Folder", [](const fs::path& Dir) { return Dir.string(); }, false, "Is a directory"},
    {"Fifo",
     [](const fs::path& Dir) {
         ::mkfifo((Dir / "fifo").c_str(), 0600);
         return (Dir / "fifo").string();
     },
     false, "not a regular file"},
    {"Device", [](const fs::path&) { return std::string("/dev/null"); }, false,
     "not a regular file"},
    {"Unreadable",
     [](const fs::path& Dir) {
         ::chmod(Dir.c_str(), 0755);
         ::chmod((Dir / "savedat.tvk").c_str(), 0600);
         return (Dir / "savedat.tvk").string();
     },
     true, "Permission denied"},
};
INSTANTIATE_TEST_SUITE_P(Files, ReasonTest, testing::ValuesIn(ReasonCases), RowName);

// ---- Shift-JIS locale, UTF-8 folders ----

TEST_F(HostileTest, ShiftJisLocaleKeepsTheBackUpInTheSavesFolder) {
    const fs::path Folder = Dir / "W" / "x.dあ";
    fs::create_directories(Folder);
    const fs::path Odd = Folder / "savedat";
    ASSERT_TRUE(WriteBytesToFile(Odd.string(), Sample));
    std::ofstream(Dir / "W" / "x.BAK") << "mine";
    TRunHow How;
    How.Environment = {"LANG=ja_JP.SJIS", "LC_ALL=ja_JP.SJIS", "LC_CTYPE=ja_JP.SJIS"};
    const TRun Result = RunWith({"set", "warlords", Odd.string(), "5", "Age=30"}, How);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Text(Dir / "W" / "x.BAK"), "mine") << "the backup landed outside the folder";
    EXPECT_EQ(Bytes(Folder / "savedat.BAK"), Sample);
}

// ---- a path near PATH_MAX ----

TEST_F(HostileTest, SaveWithAPathNearPathMaxIsWritten) {
    std::string Path = Dir.string();
    const std::string Part(200, 'd');
    while (Path.size() + Part.size() + 1 + 20 < 4090) {
        Path += "/" + Part;
        ASSERT_EQ(::mkdir(Path.c_str(), 0700), 0) << Path.size();
    }
    Path += "/" + std::string(4090 - Path.size() - 1 - 4, 's') + ".tvk";
    ASSERT_EQ(Path.size(), 4090u);
    ASSERT_TRUE(WriteBytesToFile(Path, Sample));
    const TRun Result = Run({"set", "countries", Path, "1", "Gold=5"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(GetValue(Bytes(Path), CountryAt(1) + Gold, 2), 5u);
    EXPECT_EQ(Bytes(Path.substr(0, Path.size() - 4) + ".BAK"), Sample);
}

#endif

// ---- files that are no saves ----

struct TShortCase {
    const char* Name;
    std::function<std::string(const fs::path& Dir)> Make; ///< gives the file
    const char* Length; ///< its length as the warning names it, or "" for any
};
void PrintTo(const TShortCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class ShortFileTest : public HostileTest, public testing::WithParamInterface<TShortCase> {};

TEST_P(ShortFileTest, IsNamedAndItsMissingFieldsHaveNoValue) {
    const std::string File = GetParam().Make(Dir);
    if (File.empty())
        GTEST_SKIP() << "no such file here";
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"list", "countries", File},
          std::vector<std::string>{"show", "countries", File, "0"},
          std::vector<std::string>{"export", File, "--table", "countries"}}) {
        const TRun Result = Run(Args);
        EXPECT_EQ(Result.Status, 0) << Args[0];
        const std::string Prefix = "mired-cli: warning: " + File + " is ";
        EXPECT_EQ(Result.Err.rfind(Prefix, 0), 0u) << Args[0] << ": " << Result.Err;
        EXPECT_NE(Result.Err.find(std::string(GetParam().Length) +
                                  " bytes long; the countries table needs 15804\n"),
                  std::string::npos)
            << Result.Err;
    }
    // Export has no value for what the file does not hold, and an import of
    // that export changes nothing in a real save.
    const TRun Json = Run({"export", File});
    const auto Doc = nlohmann::json::parse(Json.Out);
    EXPECT_TRUE(Doc["countries"][37]["Castle"].is_null());
    const TRun Csv = Run({"export", File, "--format", "csv", "--table", "warlords", "--no-bom"});
    EXPECT_EQ(Lines(Csv.Out).at(255), "254,\"\",,,,,,,,,,");
    for (const std::string& Data : {Json.Out, Csv.Out}) {
        const TRun Import = Run({"import", "{FILE}", "-"}, Data);
        EXPECT_EQ(Import.Status, 0) << Import.Err;
        EXPECT_EQ(Import.Out, "");
        ExpectUntouched();
    }
}

const TShortCase ShortCases[] = {
    {"Empty",
     [](const fs::path& Dir) {
         std::ofstream(Dir / "empty");
         return (Dir / "empty").string();
     },
     "0"},
    {"OneByte",
     [](const fs::path& Dir) {
         std::ofstream(Dir / "one") << "x";
         return (Dir / "one").string();
     },
     "1"},
#ifndef _WIN32
    // /proc files report a length of 0 and have content (under Wine the name
    // is a path on the current drive).
    {"ProcFile",
     [](const fs::path&) {
         return fs::exists("/proc/self/status") ? std::string("/proc/self/status") : std::string();
     },
     ""},
#endif
};
INSTANTIATE_TEST_SUITE_P(Files, ShortFileTest, testing::ValuesIn(ShortCases), RowName);

#ifndef _WIN32
// /proc is Linux's.

TEST_F(HostileTest, ProcFileIsReadToItsEnd) {
    if (!fs::exists("/proc/self/status"))
        GTEST_SKIP() << "no /proc here";
    const TRun Result = Run({"list", "countries", "/proc/self/status"});
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Err.rfind("mired-cli: warning: /proc/self/status is ", 0), 0u) << Result.Err;
    EXPECT_EQ(Result.Err.find(" is 0 bytes long"), std::string::npos) << Result.Err;
}

#endif

// ---- CSV for spreadsheets ----

void PutName(TBytes& Save, std::size_t At, const std::string& Name) {
    for (std::size_t i = 0; i < 14; ++i)
        Save[At + i] = i < Name.size() ? static_cast<std::uint8_t>(Name[i]) : 0;
}

TEST_F(HostileTest, CsvNamesAreQuotedAndNeverFormulas) {
    const std::vector<std::pair<std::string, std::string>> Names = {
        {"=2+5", "\"'=2+5\""},
        {"@SUM(1+1)", "\"'@SUM(1+1)\""},
        {"+1+1", "\"'+1+1\""},
        {"-1+1", "\"'-1+1\""},
        {"=cmd|'/c x'!Z", "\"'=cmd|'/c x'!Z\""},
        {"\tx", "\"'\tx\""},
        {"a;b", "\"a;b\""},
        {"plain", "\"plain\""},
    };
    for (std::size_t i = 0; i < Names.size(); ++i)
        PutName(Sample, WarlordAt(i), Names[i].first);
    ASSERT_TRUE(WriteBytesToFile(Save.string(), Sample));
    const TRun Csv = Run({"export", "{FILE}", "--format", "csv", "--table", "warlords"});
    ASSERT_EQ(Csv.Status, 0);
    const std::vector<std::string> Rows = Lines(Csv.Out);
    for (std::size_t i = 0; i < Names.size(); ++i)
        EXPECT_EQ(Rows.at(i + 1).rfind(std::to_string(i) + "," + Names[i].second + ",", 0), 0u)
            << Rows.at(i + 1);
    // JSON stays exact, and the CSV imports again unchanged.
    const auto Doc = nlohmann::json::parse(Run({"export", "{FILE}"}).Out);
    EXPECT_EQ(Doc["warlords"][0]["name"], "=2+5");
    const TRun Import = Run({"import", "{FILE}", "-"}, Csv.Out);
    EXPECT_EQ(Import.Status, 0) << Import.Err;
    EXPECT_FALSE(fs::exists(BackUp()));
}

TEST_F(HostileTest, CsvToAFileHasAByteOrderMarkUnlessNoBom) {
    const std::vector<std::string> Export{"export", "{FILE}",  "--format",
                                          "csv",    "--table", "countries"};
    EXPECT_EQ(Run(Export).Out.rfind("\xEF\xBB\xBFindex,name,", 0), 0u);
    std::vector<std::string> NoBom = Export;
    NoBom.push_back("--no-bom");
    const TRun Plain = Run(NoBom);
    EXPECT_EQ(Plain.Out.rfind("index,name,", 0), 0u);
    // Import takes it with and without the mark.
    for (const std::string& Data : {Run(Export).Out, Plain.Out})
        EXPECT_EQ(Run({"import", "{FILE}", "-"}, Data).Status, 0);
    ExpectUntouched();
}

#ifndef _WIN32
// /dev/full, closed descriptors, pipes without a reader and pipes on stdin.

// ---- written, but the output is lost ----

TEST_F(HostileTest, WrittenButOutputLostHasItsOwnStatus) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    TRunHow Full;
    Full.OutTo = "/dev/full";
    TRunHow Closed;
    Closed.CloseStdout = true;
    // ( mired-cli set ...; echo $? ) | true
    TRunHow ReaderGone;
    ReaderGone.BrokenPipeOut = true;
    int Value = 5;
    for (const TRunHow& How : {Full, Closed, ReaderGone}) {
        for (const std::vector<std::string>& Args :
             {std::vector<std::string>{"set", "countries", "{FILE}", "1",
                                       "Gold=" + std::to_string(Value)},
              std::vector<std::string>{"import", "{FILE}", "-"}}) {
            TRunHow Each = How;
            Each.Input = R"({"countries":[{"index":1,"Gold":)" + std::to_string(Value + 1) + "}]}";
            const TRun Result = RunWith(Args, Each);
            EXPECT_EQ(Result.Status, 3) << Args[0] << ": " << Result.Err;
            EXPECT_NE(Result.Err.find("the file was written"), std::string::npos) << Result.Err;
            const std::uint32_t Stored = GetValue(Bytes(Save), CountryAt(1) + Gold, 2);
            EXPECT_EQ(Stored, static_cast<std::uint32_t>(Args[0] == "set" ? Value : Value + 1));
            Value += 2;
        }
    }
    // The save never took the output in place of a closed stdout.
    EXPECT_EQ(Bytes(Save).size(), Sample.size());
}

// ---- import from pipes, stdin ----

TEST_F(HostileTest, ImportReadsPipesAndSaysWhyStdinFails) {
    const std::string Data = R"({"countries":[{"index":1,"Gold":5}]})";
    TRunHow Pipe;
    Pipe.StdinPipe = true;
    Pipe.Input = Data;
    for (const char* Name : {"/dev/stdin", "-"}) {
        const TRun Result = RunWith({"import", "--dry-run", "{FILE}", Name}, Pipe);
        EXPECT_EQ(Result.Status, 0) << Name << ": " << Result.Err;
        EXPECT_EQ(Result.Out, "countries[1].Gold: 639 -> 5\n") << Name;
    }
    TRunHow Closed;
    Closed.CloseStdin = true;
    const TRun Result = RunWith({"import", "{FILE}", "-"}, Closed);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(
        Result.Err,
        "mired-cli: cannot read the data from stdin\nmired-cli: reason: Bad file descriptor\n");
    ExpectUntouched();
}

// A pipe has no length to read first: it is read up to the cap, and the
// message says how much was read.
TEST_F(HostileTest, ImportFromAPipeOverTheCapSaysWhatWasRead) {
    TRunHow Pipe;
    Pipe.StdinPipe = true;
    Pipe.Input = std::string((std::size_t{64} << 20) + 1, ' ');
    const TRun Result = RunWith({"import", "{FILE}", "-"}, Pipe);
    EXPECT_EQ(Result.Status, 1);
    const std::string Start = "mired-cli: the data in stdin is longer than 64 MiB; read ";
    const std::string End = " bytes, then stopped; nothing written\n";
    ASSERT_EQ(Result.Err.substr(0, Start.size()), Start) << Result.Err;
    ASSERT_GT(Result.Err.size(), Start.size() + End.size());
    EXPECT_EQ(Result.Err.substr(Result.Err.size() - End.size()), End);
    const std::string Count =
        Result.Err.substr(Start.size(), Result.Err.size() - Start.size() - End.size());
    EXPECT_GT(std::stoull(Count), std::size_t{64} << 20);
    ExpectUntouched();
}

#endif

// ---- hostile import data: a clear error, nothing written ----

struct TBadDataCase {
    const char* Name;
    std::string Data;
    std::string FirstLine; ///< of stderr
    std::size_t MaxLines;  ///< of stderr
};
void PrintTo(const TBadDataCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class BadDataTest : public HostileTest, public testing::WithParamInterface<TBadDataCase> {};

TEST_P(BadDataTest, StopsWithAClearMessage) {
    WriteText(Dir / "data", GetParam().Data);
    const TRun Result = Run({"import", "{FILE}", "{DIR}/data"});
    EXPECT_EQ(Result.Status, 1);
    const std::vector<std::string> ErrLines = Lines(Result.Err);
    ASSERT_FALSE(ErrLines.empty());
    EXPECT_EQ(ErrLines.front(), Expand(GetParam().FirstLine));
    EXPECT_LE(ErrLines.size(), GetParam().MaxLines);
    ExpectUntouched();
}

std::string Repeat(const std::string& Text, std::size_t Times) {
    std::string Out;
    Out.reserve(Text.size() * Times);
    for (std::size_t i = 0; i < Times; ++i)
        Out += Text;
    return Out;
}

const std::string Nul(1, '\0');

const TBadDataCase BadDataCases[] = {
    {"NulEndsNoJson", std::string(R"({"countries":[{"index":1,"Gold":5}]})") + Nul + "garbage",
     "mired-cli: JSON: byte 37 is a NUL byte", 1},
    {"EscapedNulInAValue", R"({"countries":[{"index":1,"Gold":"\u0000 7"}]})",
     "mired-cli: countries[1].Gold: the value holds a NUL byte", 1},
    {"NulInACsvIndex", "index,Gold\n5" + Nul + ",1\n",
     "mired-cli: CSV row 2: index: the value holds a NUL byte", 1},
    {"NulInACsvValue", "index,Gold\n5,1" + Nul + "\n",
     "mired-cli: countries[5].Gold: the value holds a NUL byte", 1},
    // Linear in the data: 1.2 MB of empty records finishes, its messages cut.
    {"ManyEmptyRecords", "{\"countries\":[" + Repeat("{},", 400000) + "{}]}",
     "mired-cli: countries item 0: \"index\" is missing", 101},
    {"DeepNesting", "{\"countries\":[" + Repeat("[", 1000000),
     "mired-cli: countries item 0: must be an object", 3},
    {"ManyDuplicateCsvRows", "index,Gold\n" + Repeat("1,1\n", 200000),
     "mired-cli: CSV row 3: record 1 is given twice (also row 2)", 101},
    // A file's length is known before a byte of it is read.
    {"TooLong", std::string((std::size_t{64} << 20) + 1, ' '),
     "mired-cli: the data in {DIR}/data is 67108865 bytes, longer than 64 MiB; nothing read", 1},
    {"TooLongWithAFault", "[" + std::string(std::size_t{64} << 20, ' '),
     "mired-cli: the data in {DIR}/data is 67108865 bytes, longer than 64 MiB; nothing read", 1},
};
INSTANTIATE_TEST_SUITE_P(Data, BadDataTest, testing::ValuesIn(BadDataCases), RowName);

TEST_F(HostileTest, CutMessagesSayHowManyMore) {
    WriteText(Dir / "data", "index,Gold\n" + Repeat("1,1\n", 1001));
    const TRun Result = Run({"import", "{FILE}", "{DIR}/data"});
    const std::vector<std::string> ErrLines = Lines(Result.Err);
    ASSERT_EQ(ErrLines.size(), 101u);
    EXPECT_EQ(ErrLines.back(), "mired-cli: ... and 900 more");
}

TEST_F(HostileTest, DeepNestingStopsTheReading) {
    WriteText(Dir / "data", "{\"countries\":[{\"index\":1,\"Gold\":[[[[[[1]]]]]]}]}");
    const TRun Result = Run({"import", "{FILE}", "{DIR}/data"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_NE(Result.Err.find("nested deeper than the export's shape"), std::string::npos)
        << Result.Err;
    ExpectUntouched();
}

// ---- a write that does not happen keeps the older backup ----

TEST_F(HostileTest, ReadOnlySaveKeepsTheOlderBackUp) {
    TBytes Older = Sample;
    Older[100] ^= 0xFF;
    ASSERT_TRUE(WriteBytesToFile(BackUp().string(), Older));
    TRunHow How;
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesW(Save.c_str(), FILE_ATTRIBUTE_READONLY));
#else
    ::chmod(Save.c_str(), 0444);
    if (IsRoot()) {
        GiveFolderToNobody();
        How.User = Nobody();
    }
#endif
    const TRun Result = RunWith({"set", "countries", "{FILE}", "1", "Gold=5"}, How);
#ifdef _WIN32
    SetFileAttributesW(Save.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Result.Err, Expand("mired-cli: ﾌｧｲﾙ {FILE} を作成できません\n"
                                 "mired-cli: reason: " +
                                 Denied +
                                 "\n"
                                 "mired-cli: nothing written\n"));
    EXPECT_EQ(Bytes(Save), Sample);
    EXPECT_EQ(Bytes(BackUp()), Older) << "a write that did not happen replaced the backup";
    for (const fs::directory_entry& Entry : fs::directory_iterator(Dir)) {
        const std::string Name = Entry.path().filename().string();
        EXPECT_TRUE(Name == "savedat.tvk" || Name == "savedat.BAK" || Name.rfind("run.", 0) == 0 ||
                    Name.rfind("data-", 0) == 0)
            << "left behind: " << Name;
    }
}

#ifdef _WIN32
// ---- a save Windows will not let be replaced: refused, kept whole ----

struct TRefusedSaveCase {
    const char* Name;
    const char* Share;     ///< the share mode another program holds it open with, or null
    const char* FirstLine; ///< of stderr, "{FILE}" for the save
    /// The reason line after it, in the system's own words ("" for none checked).
    std::string Reason;
};
void PrintTo(const TRefusedSaveCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

class RefusedSaveTest : public HostileTest, public testing::WithParamInterface<TRefusedSaveCase> {};

TEST_P(RefusedSaveTest, FailsWithTheMessageAndKeepsTheSave) {
    std::unique_ptr<TChildProcess> Holder;
    if (!GetParam().Share) {
        ASSERT_TRUE(SetFileAttributesW(Save.c_str(), FILE_ATTRIBUTE_READONLY));
    } else {
        Holder = std::make_unique<TChildProcess>(
            std::vector<std::string>{MIRED_FILE_HOLDER, Save.string(), GetParam().Share}, true);
        ASSERT_EQ(Holder->ReadByte(), '1');
    }
    const TRun Result = Run({"set", "countries", "{FILE}", "1", "Gold=5"});
    Holder.reset();
    SetFileAttributesW(Save.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Lines(Result.Err).at(0), Expand(GetParam().FirstLine)) << Result.Err;
    if (!GetParam().Reason.empty()) {
        EXPECT_EQ(Lines(Result.Err).at(1), "mired-cli: reason: " + GetParam().Reason) << Result.Err;
    }
    EXPECT_EQ(Result.Err.find("Device or resource busy"), std::string::npos) << Result.Err;
    EXPECT_EQ(Bytes(Save), Sample);
    for (const fs::directory_entry& Entry : fs::directory_iterator(Dir)) {
        const std::string Name = Entry.path().filename().string();
        EXPECT_TRUE(Name == "savedat.tvk" || Name == "savedat.BAK" || Name.rfind("run.", 0) == 0)
            << "left behind: " << Name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RefusedSaveTest,
    testing::Values(
        TRefusedSaveCase{"ReadOnly", nullptr, "mired-cli: ﾌｧｲﾙ {FILE} を作成できません", Denied},
        // As the game holds its save while it writes it: not even read; the
        // reason is the system's own for a sharing violation.
        TRefusedSaveCase{"HeldWithoutSharing", "0", "mired-cli: ﾌｧｲﾙ {FILE} は開けません",
                         SystemReason("", ERROR_SHARING_VIOLATION)},
        // Open for writing by another: no copy of it is a backup, so
        // nothing is written.
        TRefusedSaveCase{"HeldForWriting", "3", BackUpFailed, ""}),
    RowName);
#endif

#ifndef _WIN32
// flock; the Windows lock is a byte range of its own.

// ---- two writers take turns ----

TEST_F(HostileTest, LockedSaveIsWaitedForThenGivenUp) {
    const int Fd = ::open(Save.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::flock(Fd, LOCK_EX), 0);
    const TRun Result = Run({"set", "--lock-timeout", "0.2", "countries", "{FILE}", "1", "Gold=5"});
    ::close(Fd);
    EXPECT_EQ(Result.Status, 1);
    // The holder is named, as the kernel's lock table tells it: this test.
    EXPECT_EQ(Result.Err, Expand("mired-cli: {FILE} is locked by another program (process " +
                                 std::to_string(::getpid()) +
                                 ", cli_tests); gave up after 0.2 s; nothing written\n"));
    ExpectUntouched();
}

// A reader's shared lock holds up a write as well: the owner is told who.
TEST_F(HostileTest, ASharedLockIsNamedWithItsHolder) {
    const int Fd = ::open(Save.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::flock(Fd, LOCK_SH), 0);
    const TRun Result = Run({"set", "--lock-timeout", "0", "countries", "{FILE}", "1", "Gold=5"});
    ::close(Fd);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, Expand("mired-cli: {FILE} is locked by another program (process " +
                                 std::to_string(::getpid()) +
                                 ", cli_tests, shared); gave up after 0 s; nothing written\n"));
    ExpectUntouched();
}

// The kernel's table names the process that took a lock. One that has
// passed it on, as `exec 9<save; flock -s 9` does, is gone or no longer has
// the file open: it is not named (its id may be anyone's by now), and the
// holder is unknown.
class PassedOnLockTest : public HostileTest, public testing::WithParamInterface<bool> {};

TEST_P(PassedOnLockTest, NamesNoProcessThatDoesNotHoldTheFile) {
    const bool TakerStays = GetParam();
    int Ready[2];
    ASSERT_EQ(::pipe(Ready), 0);
    const pid_t Taker = ::fork();
    ASSERT_GE(Taker, 0);
    if (Taker == 0) {
        // The taker locks, hands the open file to a child that keeps it, lets
        // go of its own descriptor and says the keeper's id; then it stays
        // or ends.
        ::close(Ready[0]);
        const int Fd = ::open(Save.c_str(), O_RDONLY);
        if (Fd < 0 || ::flock(Fd, LOCK_SH) != 0)
            ::_exit(1);
        const pid_t Keeper = ::fork();
        if (Keeper == 0) {
            ::close(Ready[1]);
            ::pause();
            ::_exit(0);
        }
        ::close(Fd);
        (void)!::write(Ready[1], &Keeper, sizeof Keeper);
        if (!TakerStays)
            ::_exit(0);
        ::pause();
        ::_exit(0);
    }
    ::close(Ready[1]);
    pid_t Keeper = -1;
    const bool Told = ::read(Ready[0], &Keeper, sizeof Keeper) == sizeof Keeper && Keeper > 0;
    ::close(Ready[0]);
    if (!TakerStays)
        ::waitpid(Taker, nullptr, 0);
    const TRun Result =
        Told ? Run({"set", "--lock-timeout", "0", "countries", "{FILE}", "1", "Gold=5"}) : TRun{};
    if (Told)
        ::kill(Keeper, SIGKILL);
    if (TakerStays) {
        ::kill(Taker, SIGKILL);
        ::waitpid(Taker, nullptr, 0);
    }
    ASSERT_TRUE(Told) << "the taker did not lock the save";
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, Expand("mired-cli: {FILE} is locked by another program (holder "
                                 "unknown); gave up after 0 s; nothing written\n"));
    ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Taker, PassedOnLockTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? std::string("Stays") : std::string("Ended");
                         });

// The kernel's lock table holds every lock of every user, and reading it
// holds up every lock on the machine: with 100,000 locks of another process
// in it, the time-out still ends the wait, and the lookup of the holder gives
// up at its own deadline rather than read on.
TEST_F(HostileTest, AFullLockTableDoesNotOutlastTheTimeOut) {
    int Ready[2];
    ASSERT_EQ(::pipe(Ready), 0);
    const pid_t Locker = ::fork();
    ASSERT_GE(Locker, 0);
    if (Locker == 0) {
        // 100 files of 1000 byte-range locks each: one lock per entry of the
        // table, each checked only against its own file's.
        ::close(Ready[0]);
        for (int File = 0; File < 100; ++File) {
            const int Fd =
                ::open((Dir / ("locks." + std::to_string(File))).c_str(), O_RDWR | O_CREAT, 0600);
            if (Fd < 0)
                ::_exit(1);
            for (int Lock = 1000; Lock > 0; --Lock) {
                struct flock Range {};
                Range.l_type = F_WRLCK;
                Range.l_whence = SEEK_SET;
                Range.l_start = 2 * Lock;
                Range.l_len = 1;
                if (::fcntl(Fd, F_SETLK, &Range) != 0)
                    ::_exit(1);
            }
        }
        (void)!::write(Ready[1], "1", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(Ready[1]);
    char Said = 0;
    const bool Locked = ::read(Ready[0], &Said, 1) == 1;
    ::close(Ready[0]);
    const int Fd = ::open(Save.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::flock(Fd, LOCK_EX), 0);
    const auto Start = std::chrono::steady_clock::now();
    const TRun Result =
        Locked ? Run({"set", "--lock-timeout", "1", "countries", "{FILE}", "1", "Gold=5"}) : TRun{};
    const auto Took = std::chrono::steady_clock::now() - Start;
    ::close(Fd);
    ::kill(Locker, SIGKILL);
    ::waitpid(Locker, nullptr, 0);
    ASSERT_TRUE(Locked) << "the locker could not take its locks";
    EXPECT_EQ(Result.Status, 1);
    // Named when the table was read in time, else unknown; never a wait on.
    const std::string Named =
        Expand("mired-cli: {FILE} is locked by another program (process " +
               std::to_string(::getpid()) + ", cli_tests); gave up after 1 s; nothing written\n");
    const std::string Unknown = Expand("mired-cli: {FILE} is locked by another program (holder "
                                       "unknown); gave up after 1 s; nothing written\n");
    EXPECT_TRUE(Result.Err == Named || Result.Err == Unknown) << Result.Err;
    // No speed goal: a bound far above the time-out and its 0.2 s lookup,
    // far below the minutes an unbounded read took.
    EXPECT_LT(Took, std::chrono::seconds(15));
    ExpectUntouched();
}

// ---- the history of a user whose data folder others may write ----

// XDG_DATA_HOME a shared folder (sticky, as /tmp): another user made the
// history's tree there first, open to all, with a link at a name the victim
// would write. The victim's write goes on, nothing of theirs goes into the
// other's tree, and one warning says why.
TEST_F(HostileTest, AHistoryTreeAnotherUserMadeIsNotUsed) {
    if (!IsRoot())
        GTEST_SKIP() << "a second user needs root to arrange";
    const fs::path Shared = Dir / "shared";
    const fs::path Tree = Shared / "QEV" / "MIRED_E" / "history";
    fs::create_directories(Tree);
    for (const fs::path& Folder : {Shared, Shared / "QEV", Shared / "QEV" / "MIRED_E", Tree})
        ::chmod(Folder.c_str(), Folder == Shared ? 01777 : 0777);
    fs::create_symlink(Dir / "planted", Tree / "settings");
    GiveFolderToNobody();
    // The attacker's tree stays root's.
    for (const fs::path& Folder : {Shared / "QEV", Shared / "QEV" / "MIRED_E", Tree})
        ::lchown(Folder.c_str(), 0, 0);
    ::lchown((Tree / "settings").c_str(), 0, 0);
    TRunHow How;
    How.User = Nobody();
    How.Environment = {"XDG_DATA_HOME=" + Shared.string()};
    const TRun Result = RunWith({"set", "countries", "{FILE}", "1", "Gold=5"}, How);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "mired-cli: warning: history: " + (Shared / "QEV").string() +
                              " is owned by another user (uid 0); no copy kept\n");
    EXPECT_EQ(GetValue(Bytes(Save), CountryAt(1) + Gold, 2), 5u);
    EXPECT_FALSE(fs::exists(Dir / "planted"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Tree), {}), 1) << "only the planted link";
}

// A FIFO as the settings hangs nothing: a warning, the default, the command.
TEST_F(HostileTest, AFifoAsTheSettingsHangsNothing) {
    const fs::path Tree = Dir / "data" / "QEV" / "MIRED_E" / "history";
    fs::create_directories(Tree);
    for (fs::path Folder = Tree; Folder != Dir; Folder = Folder.parent_path())
        ::chmod(Folder.c_str(), 0700);
    ASSERT_EQ(::mkfifo((Tree / "settings").c_str(), 0600), 0);
    TRunHow How;
    How.Environment = {"XDG_DATA_HOME=" + (Dir / "data").string()};
    const TRun Result = RunWith({"list", "countries", "{FILE}"}, How);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Err, "mired-cli: warning: history: " + (Tree / "settings").string() +
                              " is no regular file; the default of 50 versions is kept\n");
    EXPECT_EQ(Lines(Result.Out).size(), 38u);
}

#endif

} // namespace
