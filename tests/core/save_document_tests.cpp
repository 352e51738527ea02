#include "core/save_document.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/history_names.h"
#include "core/record_table.h"
#include "examples/sample_save.h"
#include "temp_dir.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Country columns in screen order: 0 Gold (0-9999), 3 FloodControl (0-100).
constexpr int Gold = 0;
constexpr int FloodControl = 3;

TBytes Bytes(const TQevFileDump& Image) {
    return TBytes(Image.Data(), Image.Data() + Image.GetSize());
}

class SaveDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Original = MakeSampleSave();
        ASSERT_TRUE(WriteBytesToFile(SavePath, Original));
        Document.Subscribe([this](const TDocumentChange& Change) { Heard.push_back(Change); });
    }
    TFieldPlace Country(int Record, int Column) const { return {&CountryTable, Record, Column}; }

    const TTempDir Temp{"mired-document"};
    const std::string SavePath = Temp / "savedat.tvk";
    TBytes Original;
    TSaveDocument Document;
    std::vector<TDocumentChange> Heard;
};

TEST_F(SaveDocumentTest, ALoadWorksTheIdentityOutOnceAndAFailedOneKeepsIt) {
    ASSERT_TRUE(Document.Load(SavePath));
    EXPECT_TRUE(Document.IsLoaded());
    EXPECT_EQ(Document.FileName(), SavePath);
    EXPECT_EQ(Document.ResolvedName(), HistoryNames::KeyPath(SavePath));
    EXPECT_EQ(Document.HistoryFolder(), THistory::Current().SaveFolder(SavePath));
    EXPECT_TRUE(Document.Stamp().Exists);
    EXPECT_EQ(Document.LoadedSize(), static_cast<std::int32_t>(Original.size()));
    ASSERT_EQ(Heard.size(), 1u);
    EXPECT_EQ(Heard[0].Kind, TDocumentChange::TKind::Loaded);
    ASSERT_TRUE(Document.Apply({{Country(5, Gold), 1}}));

    const std::string Missing = Temp / "missing.tvk";
    EXPECT_FALSE(Document.Load(Missing));
    EXPECT_EQ(Document.Image().ErrMsg, "ﾌｧｲﾙ " + Missing + " は開けません");
    EXPECT_EQ(Document.FileName(), SavePath);
    EXPECT_EQ(Document.Image().FileName, SavePath);
    EXPECT_EQ(Document.Value(Country(5, Gold)), 1u);
    EXPECT_TRUE(Document.CanUndo());
    EXPECT_EQ(Heard.size(), 2u) << "nothing heard of the failed load";
}

// One step per Apply, whatever the number of fields; a field named twice
// takes its last value; one left as it was is no change; listeners hear
// each step once, with its origin.
TEST_F(SaveDocumentTest, EachApplyIsOneStepHeardOnceWithItsOrigin) {
    ASSERT_TRUE(Document.Load(SavePath));
    Heard.clear();
    const int Origin = 0;
    const std::uint32_t Held = Document.Value(Country(7, Gold));
    ASSERT_TRUE(Document.Apply({{Country(5, Gold), 1},
                                {Country(5, Gold), 2},
                                {Country(6, FloodControl), 300},
                                {Country(7, Gold), static_cast<std::int32_t>(Held)}},
                               &Origin));
    ASSERT_EQ(Heard.size(), 1u);
    EXPECT_EQ(Heard[0].Kind, TDocumentChange::TKind::Edited);
    EXPECT_EQ(Heard[0].Origin, &Origin);
    EXPECT_EQ(Heard[0].Fields,
              (std::vector<TFieldPlace>{Country(5, Gold), Country(6, FloodControl)}));
    EXPECT_EQ(Document.Value(Country(5, Gold)), 2u);
    // No range test in Apply: the low 8 bits, as a commit stores them.
    EXPECT_EQ(Document.Value(Country(6, FloodControl)), 300u & 0xFF);
    EXPECT_TRUE(Document.HasUnwrittenChanges());

    EXPECT_FALSE(Document.Apply({{Country(5, Gold), 2}}));
    EXPECT_EQ(Heard.size(), 1u);

    ASSERT_TRUE(Document.Undo());
    EXPECT_EQ(Bytes(Document.Image()), Original);
    EXPECT_FALSE(Document.HasUnwrittenChanges());
    EXPECT_FALSE(Document.Undo());
    ASSERT_TRUE(Document.Redo());
    EXPECT_EQ(Document.Value(Country(5, Gold)), 2u);
    ASSERT_TRUE(Document.Undo());
    ASSERT_TRUE(Document.Apply({{Country(8, Gold), 9}}));
    EXPECT_FALSE(Document.CanRedo()) << "a new edit drops what was undone";
    EXPECT_EQ(Heard.size(), 5u);

    EXPECT_THROW(Document.Apply({{Country(9, Gold), 1}, {Country(38, Gold), 1}}),
                 std::out_of_range);
    EXPECT_THROW(Document.Apply({{Country(9, 9), 1}}), std::out_of_range);
    EXPECT_EQ(Document.Value(Country(9, Gold)),
              Original[13372 + 9 * 64 + 12] + 256u * Original[13372 + 9 * 64 + 13]);
}

// The one range rule: a value that changes the field must lie in its range;
// the value it holds passes whatever it is.
TEST_F(SaveDocumentTest, TheRangeRuleLetsTheHeldValueThrough) {
    ASSERT_TRUE(Document.Load(SavePath));
    ASSERT_TRUE(Document.Apply({{Country(2, FloodControl), 250}}));
    EXPECT_EQ(Document.Refusal(Country(2, FloodControl), 250), "");
    EXPECT_EQ(Document.Refusal(Country(2, FloodControl), 100), "");
    EXPECT_EQ(Document.Refusal(Country(2, FloodControl), 101),
              "値が無効です。有効値は（0～100）です。");
    EXPECT_EQ(Document.Refusal(Country(2, Gold), -1), "値が無効です。有効値は（0～9999）です。");
}

// A listener may take itself or another away while the document tells them.
TEST_F(SaveDocumentTest, AListenerTakenAwayMeanwhileIsNotCalled) {
    ASSERT_TRUE(Document.Load(SavePath));
    int First = 0, Second = 0;
    int SecondId = 0;
    const int FirstId = Document.Subscribe([&](const TDocumentChange&) {
        ++First;
        Document.Unsubscribe(SecondId);
    });
    SecondId = Document.Subscribe([&](const TDocumentChange&) { ++Second; });
    ASSERT_TRUE(Document.Apply({{Country(1, Gold), 1}}));
    EXPECT_EQ(First, 1);
    EXPECT_EQ(Second, 0);
    Document.Unsubscribe(FirstId);
    ASSERT_TRUE(Document.Apply({{Country(1, Gold), 2}}));
    EXPECT_EQ(First, 1);
}

// A write makes the file hold every step: nothing is unwritten and nothing
// left to undo; a write of an image the file already holds writes nothing.
TEST_F(SaveDocumentTest, AWriteEndsTheStepsAndIsHeard) {
    ASSERT_TRUE(Document.Load(SavePath));
    ASSERT_TRUE(Document.Apply({{Country(5, Gold), 1}}));
    Heard.clear();
    const TWriteResult Result = Document.Write();
    ASSERT_TRUE(Result.Saved) << Result.Message;
    EXPECT_EQ(Result.Message, WrittenMessage);
    EXPECT_TRUE(Result.BackedUp);
    EXPECT_FALSE(Document.HasUnwrittenChanges());
    EXPECT_FALSE(Document.ChangedOnDisk());
    EXPECT_FALSE(Document.CanUndo());
    ASSERT_EQ(Heard.size(), 1u);
    EXPECT_EQ(Heard[0].Kind, TDocumentChange::TKind::Written);
    const std::optional<TBytes> Disk = ReadBytesFromFile(SavePath);
    ASSERT_TRUE(Disk);
    EXPECT_EQ(*Disk, Bytes(Document.Image()));

    // Another program writes the file: the question is asked, no keeps it.
    TBytes Theirs = Original;
    Theirs[100] ^= 1;
    ASSERT_TRUE(WriteBytesToFile(SavePath, Theirs));
    EXPECT_TRUE(Document.ChangedOnDisk());
    int Asked = 0;
    const TWriteResult Declined = Document.Write([&] {
        ++Asked;
        return false;
    });
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(Declined.Declined);
    EXPECT_FALSE(Declined.Saved);
    EXPECT_EQ(ReadBytesFromFile(SavePath), Theirs);
}

// mired-cli's document keeps nothing to follow the disk with.
TEST_F(SaveDocumentTest, ADocumentThatDoesNotTrackTheDiskKeepsNoCopy) {
    Document.TracksDisk = false;
    ASSERT_TRUE(Document.Load(SavePath));
    EXPECT_FALSE(Document.Stamp().Exists);
    EXPECT_EQ(Document.LoadedSize(), static_cast<std::int32_t>(Original.size()));
    ASSERT_TRUE(Document.Apply({{Country(5, Gold), 1}}));
    EXPECT_FALSE(Document.HasUnwrittenChanges());
    const TWriteResult Result = Document.Save(TBackUpPolicy::Required);
    ASSERT_TRUE(Result.Saved) << Result.Message;
    EXPECT_EQ(ReadBytesFromFile(SavePath), Bytes(Document.Image()));
}

// Following the file: only bytes other than those loaded, written or kept
// count; a reload keeps the other program's version in the history, and so
// does keeping the image, after which those bytes count no more.
TEST_F(SaveDocumentTest, OnlyOtherBytesOnDiskCountAndEachGoesIntoTheHistory) {
    const auto HistoryHolds = [this](const TBytes& Save) {
        for (const THistory::TVersion& Version : THistory::Current().Versions(SavePath)) {
            TBytes Kept;
            std::string Error;
            if (THistory::Current().ReadVersion(SavePath, Version, Kept, Error) && Kept == Save)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(Document.OtherBytesOnDisk()) << "nothing loaded";
    ASSERT_TRUE(Document.Load(SavePath));
    EXPECT_FALSE(Document.OtherBytesOnDisk());
    ASSERT_TRUE(WriteBytesToFile(SavePath, Original));
    EXPECT_FALSE(Document.OtherBytesOnDisk()) << "the same bytes written again";

    TBytes Theirs = Original;
    Theirs[static_cast<std::size_t>(CountryTable.FirstRecord)] ^= 1;
    ASSERT_TRUE(WriteBytesToFile(SavePath, Theirs));
    EXPECT_TRUE(Document.OtherBytesOnDisk());
    ASSERT_TRUE(Document.Apply({{Country(5, Gold), 1}}));
    Heard.clear();
    ASSERT_TRUE(Document.ReloadTheirs());
    EXPECT_EQ(Bytes(Document.Image()), Theirs);
    EXPECT_FALSE(Document.CanUndo());
    ASSERT_EQ(Heard.size(), 1u);
    EXPECT_EQ(Heard[0].Kind, TDocumentChange::TKind::Loaded);
    EXPECT_TRUE(HistoryHolds(Theirs));
    EXPECT_FALSE(Document.OtherBytesOnDisk());

    // Kept, not read: the image stays, the write still asks.
    ASSERT_TRUE(Document.Apply({{Country(5, Gold), 2}}));
    TBytes Again = Theirs;
    Again[static_cast<std::size_t>(CountryTable.FirstRecord)] ^= 2;
    ASSERT_TRUE(WriteBytesToFile(SavePath, Again));
    ASSERT_TRUE(Document.OtherBytesOnDisk());
    EXPECT_EQ(Document.KeepTheirs(), "");
    EXPECT_TRUE(HistoryHolds(Again));
    EXPECT_FALSE(Document.OtherBytesOnDisk());
    EXPECT_TRUE(Document.HasUnwrittenChanges());
    EXPECT_EQ(Document.Value(Country(5, Gold)), 2u);
    bool Asked = false;
    const TWriteResult Declined = Document.Write([&Asked] { return Asked = true, false; });
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(Declined.Declined);
    EXPECT_EQ(ReadBytesFromFile(SavePath), Again);

    // Bytes gone or unreadable are no change yet: the replacement may not
    // be in place.
    std::filesystem::remove(SavePath);
    EXPECT_FALSE(Document.OtherBytesOnDisk());
}

#ifndef _WIN32
// A name that leads elsewhere than at the load: another user who may write
// the save's folder plants a link there, to a file of theirs or one of the
// user's own. What it leads to is never read in as the save, and the
// window's write replaces nothing through it, whatever the question's answer.
struct TPlantedLink {
    const char* Name;
    bool LoadThroughLink; // the user opened the save through a link of their own
    bool Dangling;        // the planted link leads to no file yet
};

class PlantedLinkTest : public SaveDocumentTest,
                        public ::testing::WithParamInterface<TPlantedLink> {};

TEST_P(PlantedLinkTest, IsNeitherReadNorWrittenThrough) {
    const TPlantedLink& Case = GetParam();
    const std::string Own = Temp / "game.tvk";
    const std::string Victim = Temp / "victim.tvk";
    const std::string Opened = Case.LoadThroughLink ? Temp / "link.tvk" : SavePath;
    if (Case.LoadThroughLink) {
        ASSERT_TRUE(WriteBytesToFile(Own, Original));
        std::filesystem::create_symlink(Own, Opened);
    }
    ASSERT_TRUE(Document.Load(Opened));
    ASSERT_TRUE(Document.Apply({{Country(5, Gold), 1}}));
    EXPECT_FALSE(Document.LeadsElsewhere());

    TBytes Theirs = Original;
    Theirs[static_cast<std::size_t>(CountryTable.FirstRecord)] ^= 1;
    if (!Case.Dangling) {
        ASSERT_TRUE(WriteBytesToFile(Victim, Theirs));
    }
    std::filesystem::remove(Opened);
    std::filesystem::create_symlink(Victim, Opened);

    EXPECT_TRUE(Document.LeadsElsewhere());
    EXPECT_FALSE(Document.OtherBytesOnDisk());
    bool Asked = false;
    const TWriteResult Result = Document.Write([&Asked] { return Asked = true, true; });
    EXPECT_FALSE(Asked);
    EXPECT_FALSE(Result.Saved);
    EXPECT_EQ(Result.Message, ReplacedByLinkMessage(Opened));
    if (Case.Dangling) {
        EXPECT_FALSE(std::filesystem::exists(Victim));
    } else {
        EXPECT_EQ(ReadBytesFromFile(Victim), Theirs);
    }
    EXPECT_FALSE(std::filesystem::exists(Temp / "victim.BAK"));
    EXPECT_TRUE(Document.HasUnwrittenChanges()) << "the edit stays";
    EXPECT_EQ(Document.Value(Country(5, Gold)), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedLinkTest,
                         ::testing::Values(TPlantedLink{"OverTheSave", false, false},
                                           TPlantedLink{"LeadingNowhere", false, true},
                                           TPlantedLink{"OverTheUsersOwnLink", true, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The user's own link is followed as ever: the game's write behind it is
// heard, and the window's write goes to the file it leads to.
TEST_F(SaveDocumentTest, TheUsersOwnLinkIsFollowed) {
    const std::string Own = Temp / "game.tvk";
    const std::string Opened = Temp / "link.tvk";
    ASSERT_TRUE(WriteBytesToFile(Own, Original));
    std::filesystem::create_symlink(Own, Opened);
    ASSERT_TRUE(Document.Load(Opened));
    TBytes Theirs = Original;
    Theirs[static_cast<std::size_t>(CountryTable.FirstRecord)] ^= 1;
    ASSERT_TRUE(WriteBytesToFile(Own, Theirs));
    EXPECT_FALSE(Document.LeadsElsewhere());
    EXPECT_TRUE(Document.OtherBytesOnDisk());
    ASSERT_TRUE(Document.ReloadTheirs());
    ASSERT_TRUE(Document.Apply({{Country(5, Gold), 1}}));
    const TWriteResult Result = Document.Write();
    ASSERT_TRUE(Result.Saved) << Result.Message;
    EXPECT_TRUE(std::filesystem::is_symlink(Opened));
    EXPECT_EQ(ReadBytesFromFile(Own), Bytes(Document.Image()));
}
#endif

TEST_F(SaveDocumentTest, ADocumentThatDoesNotTrackTheDiskSeesNoOtherBytes) {
    Document.TracksDisk = false;
    ASSERT_TRUE(Document.Load(SavePath));
    TBytes Theirs = Original;
    Theirs[static_cast<std::size_t>(CountryTable.FirstRecord)] ^= 1;
    ASSERT_TRUE(WriteBytesToFile(SavePath, Theirs));
    EXPECT_FALSE(Document.OtherBytesOnDisk());
}

// A reader of one table reads a file longer than the history's copies only
// as far as the table; a file short enough to be copied is read whole, as
// the copy needs it. Either way the history hears of the file's own length.
TEST_F(SaveDocumentTest, AHeadIsReadOnlyOfAFileLongerThanACopy) {
    const std::int32_t Head = TableEnd(CountryTable);
    for (const std::size_t Length :
         {Original.size(), THistory::MaxCopySize, THistory::MaxCopySize + 1}) {
        TBytes File = Original;
        File.resize(Length, 0x5A);
        ASSERT_TRUE(WriteBytesToFile(SavePath, File));
        TSaveDocument Reader;
        Reader.TracksDisk = false;
        ASSERT_TRUE(Reader.LoadHead(SavePath, Head)) << Reader.Image().ErrMsg;
        const bool Partial = Length > THistory::MaxCopySize;
        EXPECT_EQ(Reader.IsPartial(), Partial) << Length;
        const TBytes Expected(File.begin(), Partial ? File.begin() + Head : File.end());
        EXPECT_EQ(Bytes(Reader.Image()), Expected) << Length;
        EXPECT_EQ(Reader.HistoryWarning().empty(), !Partial) << Reader.HistoryWarning();
        if (Partial) {
            EXPECT_EQ(Reader.HistoryWarning(),
                      "history: " + SavePath + " is larger than 1 MiB; no copy of it kept");
            EXPECT_THROW(Reader.Save(TBackUpPolicy::Required), std::logic_error);
            EXPECT_EQ(ReadBytesFromFile(SavePath), File);
        }
    }
}

// A table is data of the layout: a third one, made here only, is edited,
// undone and heard of through the document as the two of the save are.
const TFieldInfo ThirdFields[] = {
    {"Rank", "位", 8, 1, 9},
    {"Score", "点", 10, 2, 500},
};
const TTableInfo ThirdTable = {"third", 100, 16, 4, 8, ThirdFields, 2, "試験データ", "試験"};

TEST_F(SaveDocumentTest, AThirdTableIsEditedAndUndoneAsTheOthersAre) {
    ASSERT_TRUE(Document.Load(SavePath));
    TRecordTable Table(ThirdTable, Document);
    std::vector<TCell> Changed;
    Table.OnChange = [&](const std::vector<TCell>& Cells) { Changed = Cells; };
    EXPECT_EQ(Table.Check({3, 0}, "10"), "値が無効です。有効値は（0～9）です。");
    ASSERT_TRUE(Table.Apply({{{3, 1}, "480"}, {{0, 0}, "7"}}).empty());
    EXPECT_EQ(Changed, (std::vector<TCell>{{3, 1}, {0, 0}}));
    Document.Image().Offset = 0;
    EXPECT_EQ(Document.Image().ReadWord(100 + 3 * 16 + 10), 480);
    // A country edit is heard by the countries' views only.
    Changed.clear();
    ASSERT_TRUE(Document.Apply({{Country(0, Gold), 3}}));
    EXPECT_TRUE(Changed.empty());
    ASSERT_TRUE(Table.Undo());
    ASSERT_TRUE(Table.Undo());
    EXPECT_EQ(Changed, (std::vector<TCell>{{3, 1}, {0, 0}}));
    EXPECT_EQ(Bytes(Document.Image()), Original);
}

// The checked listing compares every version with the save on disk; a save
// that is gone is compared as an empty file, one that cannot be read lists
// nothing.
TEST_F(SaveDocumentTest, TheListingChecksEachVersionAgainstTheSaveOnDisk) {
    ASSERT_TRUE(Document.Load(SavePath));
    ASSERT_TRUE(Document.Apply({{Country(1, Gold), 7}}));
    ASSERT_TRUE(Document.Write().Saved);
    TVersionList List;
    ASSERT_TRUE(Document.ListVersions(List));
    ASSERT_EQ(List.Versions.size(), 1u);
    EXPECT_FALSE(List.Gone);
    ASSERT_TRUE(List.Versions[0].Restorable()) << List.Versions[0].Error;
    ASSERT_EQ(List.Versions[0].Differences.Fields.size(), 1u);
    EXPECT_EQ(List.Versions[0].Differences.Fields[0].ValueA, 7u);

    EXPECT_THROW(Document.ListVersions(List), std::invalid_argument);

    ASSERT_EQ(std::remove(SavePath.c_str()), 0);
    TVersionList Gone;
    ASSERT_TRUE(ListVersions(SavePath, Gone));
    EXPECT_TRUE(Gone.Gone);
    EXPECT_EQ(Gone.Current.GetSize(), 0);
    ASSERT_EQ(Gone.Versions.size(), 1u);
    EXPECT_TRUE(Gone.Versions[0].Differences.Any());

    const std::string Folder = Temp / "folder.tvk";
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(Folder)));
    TVersionList Unreadable;
    EXPECT_FALSE(ListVersions(Folder, Unreadable));
    EXPECT_EQ(Unreadable.Error, "ﾌｧｲﾙ " + Folder + " は開けません");
    EXPECT_TRUE(Unreadable.Versions.empty());
}

} // namespace
