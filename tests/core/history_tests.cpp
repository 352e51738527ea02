// The history of a save: what goes in on a write and on a load, what is kept
// once, what the keep rules remove at their edges, and that no failure of the
// history ever fails the write it comes before.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/history.h"
#include "core/history_names.h"
#include "core/record_editor.h"
#include "core/save_document.h"
#include "core/save_layout.h"
#include "data_folder.h"
#include "examples/sample_save.h"
#include "history_fixture.h"
#include "row_name.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace HistoryFixture;

// The save's folder holds Count versions and, beside them, only the index of
// the newest, the list of the versions (POSIX) and the lock (Windows).
void ExpectOnlyVersionsIn(const std::string& Folder, std::size_t Count) {
    std::size_t Versions = 0;
    for (const fs::directory_entry& Entry : fs::directory_iterator(fs::u8path(Folder))) {
        if (Entry.path().extension() == ".tvk")
            ++Versions;
        else
            EXPECT_TRUE(Entry.path().filename() == "newest" ||
                        Entry.path().filename() == "versions" || Entry.path().filename() == ".lock")
                << "left behind: " << Entry.path();
    }
    EXPECT_EQ(Versions, Count);
}

using HistoryTest = HistoryFixture::THistoryTest;

TEST_F(HistoryTest, EveryWriteKeepsTheFileAsItWasBefore) {
    for (int n = 1; n <= 3; ++n) {
        Now += 1min;
        const TWriteResult Result = Write(Content(n));
        EXPECT_TRUE(Result.Saved);
        EXPECT_EQ(Result.HistoryWarning, "");
    }
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(2), Content(1), Content(0)}));
    EXPECT_EQ(ReadFile(Save), Content(3));
    EXPECT_EQ(ReadFile(Dir / "savedat.BAK"), Content(2)) << "the .BAK stays the last one";
    const std::vector<THistory::TVersion> Versions = History.Versions(Save);
    EXPECT_EQ(Versions[0].Time, Start + 3min);
    EXPECT_EQ(Versions[0].Size, Content(2).size());
}

TEST_F(HistoryTest, IdenticalContentsAreKeptOnceUnderTheirLatestTime) {
    // 0, then 1 written over it, then 0 again, then 1 again.
    for (int n : {1, 0, 1}) {
        Now += 1min;
        Write(Content(n));
    }
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(0), Content(1)}));
    EXPECT_EQ(History.Versions(Save)[0].Time, Start + 3min);
    ExpectOnlyVersionsIn(History.SaveFolder(Save), 2);
}

TEST_F(HistoryTest, TheFirstLoadOfADayKeepsTheSaveAndLaterLoadsThatDayDoNot) {
    // "UTC0" both POSIX and the Windows runtime read as UTC.
    SetEnvironment("TZ", "UTC0");
    tzset();
    TSaveDocument Document;
    TRecordEditor Editor(CountryTable, Document);
    const auto LoadAt = [&](TTime Time, int Number) {
        Now = Time;
        WriteFile(Save, Content(Number));
        EXPECT_TRUE(Editor.Load(Save));
        EXPECT_EQ(Editor.HistoryWarning(), "");
    };
    const TTime Midnight = std::chrono::system_clock::from_time_t(1767312000); // 2026-01-02
    LoadAt(Midnight - 2h, 1);
    LoadAt(Midnight - 1s, 2); // the game saved again the same day: not kept
    LoadAt(Midnight, 3);      // a new day
    LoadAt(Midnight + 1h, 4);
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(3), Content(1)}));
    SetEnvironment("TZ", nullptr);
    tzset();
}

// A document that keeps its load's version later (KeepsAtLoad false, the
// page's) leaves the history alone at the load; whatever writes the save, or
// lists or adds to its history, puts that version in first, as it was read
// and not as the image was edited since.
struct TKeptFirstCase {
    const char* Name;
    std::function<void(TSaveDocument&, const std::string& Other)> Step;
};

class KeptFirstTest : public HistoryTest, public testing::WithParamInterface<TKeptFirstCase> {};

TEST_P(KeptFirstTest, TheVersionLoadedGoesInBeforeTheStep) {
    // A version of the day before is there already (for the restore): the
    // load is the day's first.
    Now = Start - 24h;
    WriteFile(Save, Content(1));
    ASSERT_EQ(History.KeepBeforeWrite(Save), "");
    Now = Start;
    const TBytes Loaded = MakeSampleSave();
    WriteFile(Save, Loaded);
    const std::string Other = Dir / "other.tvk";
    WriteFile(Other, Content(2));

    TSaveDocument Document;
    Document.KeepsAtLoad = false;
    ASSERT_TRUE(Document.Load(Save));
    EXPECT_TRUE(Document.KeepWaits());
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(1)})) << "the load kept nothing";
    ASSERT_TRUE(Document.Apply({{{&CountryTable, 5, 0}, 1}}));

    Now += 1min;
    GetParam().Step(Document, Other);
    EXPECT_EQ(Document.HistoryWarning(), "");
    const std::vector<TBytes> Kept = Contents();
    EXPECT_NE(std::find(Kept.begin(), Kept.end(), Loaded), Kept.end()) << "the version as loaded";
    EXPECT_EQ(std::find(Kept.begin(), Kept.end(), ReadFile(Other)), Kept.end())
        << "the step's own file is no older version";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KeptFirstTest,
    testing::Values(
        TKeptFirstCase{"KeepLoaded",
                       [](TSaveDocument& D, const std::string&) { EXPECT_EQ(D.KeepLoaded(), ""); }},
        TKeptFirstCase{"AWrite",
                       [](TSaveDocument& D, const std::string&) { EXPECT_TRUE(D.Write().Saved); }},
        TKeptFirstCase{"ASave",
                       [](TSaveDocument& D, const std::string&) {
                           EXPECT_TRUE(D.Save(TBackUpPolicy::GoOn).Saved);
                       }},
        TKeptFirstCase{"AListing",
                       [](TSaveDocument& D, const std::string&) {
                           TVersionList List;
                           EXPECT_TRUE(D.ListVersions(List));
                           EXPECT_EQ(List.Versions.size(), 2u);
                       }},
        TKeptFirstCase{"ARestore",
                       [](TSaveDocument& D, const std::string&) {
                           const THistory::TVersion Oldest =
                               THistory::Current().Versions(D.FileName()).back();
                           TRestore Restore;
                           bool Reloaded = false;
                           EXPECT_EQ(D.Restore(Oldest, {}, Restore, Reloaded),
                                     TRestore::TStatus::Restored);
                           EXPECT_TRUE(Reloaded);
                       }},
        TKeptFirstCase{"KeepingTheirs",
                       [](TSaveDocument& D, const std::string&) { EXPECT_EQ(D.KeepTheirs(), ""); }},
        TKeptFirstCase{"TheNextLoad", [](TSaveDocument& D,
                                         const std::string& Other) { EXPECT_TRUE(D.Load(Other)); }},
        TKeptFirstCase{"AFailedLoad",
                       [](TSaveDocument& D, const std::string& Other) {
                           EXPECT_FALSE(D.Load(Other + ".gone"));
                       }}),
    RowName);

// A version kept later that cannot go in is still reported, as a load that
// keeps at once reports it: by KeepLoaded, and by the write that kept it
// first, before the write's own warning.
TEST_F(HistoryTest, AVersionKeptLaterThatCannotGoInIsReported) {
    WriteFile(Root, Content(9)); // a file where the history's folder goes
    WriteFile(Save, MakeSampleSave());
    // What a load that keeps at once reports.
    TSaveDocument AtOnce;
    ASSERT_TRUE(AtOnce.Load(Save));
    const std::string Warning = AtOnce.HistoryWarning();
    ASSERT_EQ(Warning.rfind("history: cannot create ", 0), 0u) << Warning;
    TSaveDocument Document;
    Document.KeepsAtLoad = false;
    ASSERT_TRUE(Document.Load(Save));
    EXPECT_EQ(Document.HistoryWarning(), "");
    EXPECT_EQ(Document.KeepLoaded(), Warning);
    EXPECT_EQ(Document.HistoryWarning(), Warning);
    EXPECT_EQ(Document.KeepLoaded(), "") << "kept once";

    TSaveDocument Writer;
    Writer.KeepsAtLoad = false;
    ASSERT_TRUE(Writer.Load(Save));
    ASSERT_TRUE(Writer.Apply({{{&CountryTable, 5, 0}, 1}}));
    const TWriteResult Result = Writer.Write();
    EXPECT_TRUE(Result.Saved);
    EXPECT_EQ(Result.HistoryWarning, Warning + "\n" + Warning);
}

TEST_F(HistoryTest, ANameTellsTheSaveApartFromOthersOfTheSameName) {
    fs::create_directories(Dir / "a");
    fs::create_directories(Dir / "b");
    const std::string Folder = History.SaveFolder(Dir / "a/savedat.tvk");
    EXPECT_NE(Folder, History.SaveFolder(Dir / "b/savedat.tvk"));
    EXPECT_EQ(Folder, History.SaveFolder(Dir / "a/../a/./savedat.tvk"));
    EXPECT_EQ(fs::path(Folder).filename().string().substr(0, 10), "a_savedat-");
#ifndef _WIN32
    // Links to folders need a privilege on Windows.
    fs::create_directory_symlink(Dir / "a", Dir / "link");
    EXPECT_EQ(Folder, History.SaveFolder(Dir / "link/savedat.tvk"));
#endif
}

#ifdef _WIN32
// On Windows one file has many spellings: another case, the "\\?\" form,
// '/' for '\\'. They are one save with one history.
TEST_F(HistoryTest, EverySpellingOfTheSaveIsOneHistory) {
    fs::create_directories(fs::u8path(Dir / "Games\\H"));
    const std::string Proper = Dir / "Games\\H\\savedat.tvk";
    WriteFile(Proper, Content(0));
    std::string Lower = Proper, Upper = Proper;
    for (char& C : Lower)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    Upper.replace(Upper.size() - 11, 11, "SAVEDAT.TVK");
    std::string Slashes = Proper;
    std::replace(Slashes.begin(), Slashes.end(), '\\', '/');
    const std::string Folder = History.SaveFolder(Proper);
    for (const std::string& Spelling : {Lower, Upper, "\\\\?\\" + Proper, Slashes})
        EXPECT_EQ(History.SaveFolder(Spelling), Folder) << Spelling;
    EXPECT_EQ(HistoryNames::KeyPath(Upper), HistoryNames::KeyPath(Proper))
        << "the name as the disk holds it";
}
#endif

// A folder's name in Japanese stays readable in the history's folder name;
// a history kept under the name earlier versions gave it (ASCII only) is
// still the save's, and later versions join it there.
TEST_F(HistoryTest, AJapaneseFolderKeepsItsNameAndItsEarlierHistory) {
    fs::create_directories(fs::u8path(Dir / "セーブ１"));
    const std::string Japanese = Dir / "セーブ１/savedat.tvk";
    WriteFile(Japanese, Content(0));
    const std::string Key = HistoryNames::KeyPath(Japanese);
    const std::string Present = History.SaveFolder(Japanese);
    EXPECT_EQ(fs::u8path(Present).filename().u8string().substr(0, 21), "セーブ１_savedat-");
    const std::string Earlier = HistoryNames::EarlierSaveFolderName(Key);
    EXPECT_EQ(Earlier.substr(0, 21), std::string(13, '_') + "savedat-");
#ifndef _WIN32
    // (On Windows the hash is the name's as the file system compares names.)
    EXPECT_EQ(HistoryNames::SaveFolderName(Dir / "a/savedat.tvk"),
              HistoryNames::EarlierSaveFolderName(Dir / "a/savedat.tvk"))
        << "an ASCII path keeps its folder";
#endif

    const auto WriteJapanese = [&Japanese](int Number) {
        TQevFileDump Image;
        const TBytes Bytes = Content(Number);
        for (std::size_t i = 0; i < Bytes.size(); ++i)
            Image.WriteByte(Bytes[i], static_cast<std::int32_t>(i));
        TQevBackUpFile BackUp;
        return BackUpAndSave(Image, BackUp, Japanese);
    };
    Now += 1min;
    ASSERT_TRUE(WriteJapanese(1).Saved);
    // As an earlier version of Mired left it.
    const std::string EarlierPath = Present.substr(0, Root.size() + 1) + Earlier;
    fs::rename(fs::u8path(Present), fs::u8path(EarlierPath));
    EXPECT_EQ(History.SaveFolder(Japanese), EarlierPath);
    ASSERT_EQ(History.Versions(Japanese).size(), 1u);
    Now += 1min;
    const TWriteResult Result = WriteJapanese(2);
    EXPECT_EQ(Result.HistoryWarning, "");
    ASSERT_EQ(History.Versions(Japanese).size(), 2u);
    ExpectOnlyVersionsIn(EarlierPath, 2);
    EXPECT_FALSE(fs::exists(fs::u8path(Present)));
}

struct TKeepCase {
    const char* Name;
    int Earlier;                 ///< versions kept before the write
    std::chrono::seconds Age;    ///< of the oldest of them at the write
    const char* KeepEnvironment; ///< MIRED_HISTORY_KEEP, or null
    std::size_t Kept;            ///< versions after the write
};

class KeepRuleTest : public HistoryTest, public testing::WithParamInterface<TKeepCase> {};

TEST_P(KeepRuleTest, RemovesOnlyWhatIsBeyondTheLastVersionsAndOlderThan30Days) {
    const TKeepCase& Case = GetParam();
    for (int n = 1; n <= Case.Earlier; ++n) {
        Now = Start + std::chrono::microseconds(n);
        Write(Content(n));
    }
    ASSERT_EQ(History.Versions(Save).size(), static_cast<std::size_t>(Case.Earlier));
    if (Case.KeepEnvironment)
        SetEnvironment(THistory::KeepVariable, Case.KeepEnvironment);
    // The oldest version came with the first write, a microsecond after Start.
    Now = Start + 1us + Case.Age;
    Write(Content(Case.Earlier + 1));
    const std::vector<TBytes> Kept = Contents();
    ASSERT_EQ(Kept.size(), Case.Kept);
    const bool Off = Case.KeepEnvironment && std::string(Case.KeepEnvironment) == "0";
    // The write's own version is what the file held: the newest.
    EXPECT_EQ(Kept.front(), Content(Off ? Case.Earlier - 1 : Case.Earlier));
    EXPECT_EQ(Kept.back(), Content(Off ? 0 : Case.Earlier + 1 - static_cast<int>(Case.Kept)))
        << "the oldest go first";
}

constexpr std::chrono::seconds Days30 = 30 * 24h;

INSTANTIATE_TEST_SUITE_P(
    Edges, KeepRuleTest,
    testing::Values(TKeepCase{"FiftyOldVersionsAllKept", 49, Days30 + 1s, nullptr, 50},
                    TKeepCase{"TheFiftyFirstOldOneGoes", 50, Days30 + 1s, nullptr, 50},
                    TKeepCase{"TheFiftyFirstYoungerThan30DaysStays", 50, Days30 - 1s, nullptr, 51},
                    TKeepCase{"Exactly30DaysIsNoLongerYounger", 50, Days30, nullptr, 50},
                    TKeepCase{"ElevenOldOnesGo", 60, Days30 + 1s, nullptr, 50},
                    TKeepCase{"KeepFromTheEnvironment", 10, Days30 + 1s, "3", 3},
                    TKeepCase{"KeepOneLeavesTheNewest", 10, Days30 + 1s, "1", 1},
                    TKeepCase{"KeepZeroAddsAndRemovesNothing", 10, Days30 + 1s, "0", 10},
                    TKeepCase{"ABadValueIsIgnored", 50, Days30 + 1s, "many", 50}),
    RowName);

TEST_F(HistoryTest, TheStoredKeepAppliesAndTheEnvironmentOverridesIt) {
    EXPECT_EQ(History.Keep(), THistory::DefaultKeep);
    ASSERT_EQ(History.SetKeep(7), "");
    EXPECT_EQ(History.Keep(), 7);
    SetEnvironment(THistory::KeepVariable, "9");
    EXPECT_EQ(History.Keep(), 9);
    SetEnvironment(THistory::KeepVariable, "-1");
    std::string Warning;
    EXPECT_EQ(History.Keep(&Warning), 7);
    EXPECT_EQ(Warning,
              "history: MIRED_HISTORY_KEEP='-1' is not a number of versions (0 to 10000); it is "
              "ignored");
    SetEnvironment(THistory::KeepVariable, nullptr);
    ASSERT_EQ(History.SetKeep(0), "");
    Now += 1min;
    EXPECT_EQ(Write(Content(1)).HistoryWarning, "");
    EXPECT_TRUE(Contents().empty()) << "0 turns the history off";
}

// The history folder cannot be made (a file stands where it should be) or
// may not be written: the write goes on, and says why the copy is missing.
struct TBrokenCase {
    const char* Name;
    bool FileInTheWay;
};

class BrokenHistoryTest : public HistoryTest, public testing::WithParamInterface<TBrokenCase> {};

TEST_P(BrokenHistoryTest, NeverFailsTheWriteOnlyWarns) {
    if (GetParam().FileInTheWay) {
        WriteFile(Dir / "history", Content(9));
    } else {
#ifdef _WIN32
        GTEST_SKIP() << "a folder's read-only attribute does not stop writes into it on Windows";
#else
        if (::geteuid() == 0)
            GTEST_SKIP() << "root writes into a read-only folder";
        fs::create_directories(History.SaveFolder(Save));
        fs::permissions(History.SaveFolder(Save), fs::perms::owner_read | fs::perms::owner_exec);
#endif
    }
    const TWriteResult Result = Write(Content(1));
    EXPECT_TRUE(Result.Saved);
    EXPECT_TRUE(Result.BackedUp);
    EXPECT_EQ(Result.HistoryWarning.rfind("history: cannot ", 0), 0u) << Result.HistoryWarning;
    EXPECT_EQ(ReadFile(Save), Content(1));
    EXPECT_EQ(ReadFile(Dir / "savedat.BAK"), Content(0));
}

INSTANTIATE_TEST_SUITE_P(Places, BrokenHistoryTest,
                         testing::Values(TBrokenCase{"FileInTheWay", true},
                                         TBrokenCase{"ReadOnlyFolder", false}),
                         RowName);

TEST_F(HistoryTest, TwoProcessesWritingAtOnceLeaveWholeVersionsOnce) {
    // Each process writes its own contents in turn over the one save; every
    // content the save held must be in the history once and whole.
    constexpr int Rounds = 30;
    {
        std::vector<std::unique_ptr<TChildProcess>> Writers;
        for (int Child = 0; Child < 2; ++Child)
            Writers.push_back(std::make_unique<TChildProcess>(std::vector<std::string>{
                MIRED_HISTORY_WRITER, Dir / "history", Save, std::to_string(1000 * (Child + 1)),
                std::to_string(Rounds)}));
        for (const auto& Writer : Writers)
            EXPECT_EQ(Writer->Wait(), 0) << "a warning in a writer";
    }
    std::set<TBytes> Possible{Content(0)};
    for (int Child = 0; Child < 2; ++Child)
        for (int n = 0; n < Rounds; ++n)
            Possible.insert(Content(1000 * (Child + 1) + n));
    const std::vector<TBytes> Kept = Contents();
    const std::set<TBytes> Distinct(Kept.begin(), Kept.end());
    EXPECT_EQ(Distinct.size(), Kept.size()) << "a content kept twice";
    for (const TBytes& Bytes : Kept)
        EXPECT_TRUE(Possible.count(Bytes)) << "a version that is no whole save";
    EXPECT_FALSE(Kept.empty());
    ExpectOnlyVersionsIn(History.SaveFolder(Save), Kept.size());
}

} // namespace
