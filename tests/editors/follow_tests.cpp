// The editors follow the save while another program (the game) writes it:
// read again when nothing is unwritten, asked about otherwise, the game's
// version kept in the history either way; and a version of the history
// compared with the open image, one field or one record taken from it.
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QTest>

#include "core/history.h"
#include "core/save_document.h"
#include "editor_fixture.h"
#include "examples/sample_save.h"
#include "platform/file_watch.h"

using namespace Qt::Literals::StringLiterals;

namespace {

enum class TWriter { InPlace, ByRename };

struct TFollowCase {
    TEditorKind Kind;
    TWriter Writer;
};

class FollowTest : public EditorFixture, public testing::WithParamInterface<TFollowCase> {
protected:
    void SetUp() override {
        TEditorForm::HistoryWarningShown = false;
        Open(GetParam().Kind);
    }
    void TearDown() override {
        TFileWatch::Enabled = false;
        EditorFixture::TearDown();
    }

    std::string SaveName() const { return QFile::encodeName(SavePath).toStdString(); }

    /// A value for box Box of record 1 that the sample does not hold.
    std::uint32_t OtherValue(std::size_t Box, std::uint32_t Avoid = 0) const {
        for (std::uint32_t Value = 1;; ++Value)
            if (Value != FieldOf(Original, 1, Box) && Value != Avoid)
                return Value;
    }

    /// The game's write: the sample with box Box of record 1 set to Value,
    /// written in place or to a new file moved over the save.
    std::vector<std::uint8_t> GameWrites(std::uint32_t Value, std::size_t Box = 0) {
        std::vector<std::uint8_t> Save = OnDisk();
        SetField(Save, 1, Box, Value);
        WriteAs(Save);
        return Save;
    }
    void WriteAs(const std::vector<std::uint8_t>& Save) {
        if (GetParam().Writer == TWriter::InPlace) {
            QFile File(SavePath);
            ASSERT_TRUE(File.open(QIODevice::ReadWrite));
            ASSERT_EQ(File.write(reinterpret_cast<const char*>(Save.data()),
                                 static_cast<qint64>(Save.size())),
                      static_cast<qint64>(Save.size()));
            ASSERT_TRUE(File.resize(static_cast<qint64>(Save.size())));
            return;
        }
        const std::string Temporary = SaveName() + ".new";
        ASSERT_TRUE(WriteBytesToFile(Temporary, Save));
        std::filesystem::rename(Temporary, SaveName());
    }

    /// Whether the history of the save holds Save as a sound version.
    bool HistoryHolds(const std::vector<std::uint8_t>& Save) const {
        for (const THistory::TVersion& Version : THistory::Current().Versions(SaveName())) {
            std::vector<std::uint8_t> Bytes;
            std::string Error;
            if (THistory::Current().ReadVersion(SaveName(), Version, Bytes, Error) && Bytes == Save)
                return true;
        }
        return false;
    }

    QString Status() const { return Form->StatusBar1->PanelText(0); }
    std::string Question() const {
        return MessageLine(false, u"Tavrokan～Miredal～"_s,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                           QString::fromUtf8(TheirsQuestion));
    }
};

std::string CaseName(const testing::TestParamInfo<TFollowCase>& Info) {
    return KindName(Info.param.Kind) +
           (Info.param.Writer == TWriter::InPlace ? "_InPlace" : "_ByRename");
}

INSTANTIATE_TEST_SUITE_P(Writers, FollowTest,
                         testing::Values(TFollowCase{TEditorKind::Country, TWriter::InPlace},
                                         TFollowCase{TEditorKind::Country, TWriter::ByRename},
                                         TFollowCase{TEditorKind::Warlord, TWriter::InPlace},
                                         TFollowCase{TEditorKind::Warlord, TWriter::ByRename}),
                         CaseName);

// The comparison with a version of the history: no writer plays a part.
class HistoryCompareTest : public FollowTest {};

INSTANTIATE_TEST_SUITE_P(Editors, HistoryCompareTest,
                         testing::Values(TFollowCase{TEditorKind::Country, TWriter::InPlace},
                                         TFollowCase{TEditorKind::Warlord, TWriter::InPlace}),
                         [](const testing::TestParamInfo<TFollowCase>& Info) {
                             return KindName(Info.param.Kind);
                         });

} // namespace

TEST_P(FollowTest, WithNothingUnwrittenReadsTheGamesWriteAgainAndSaysSo) {
    Load();
    Pick(1);
    const std::uint32_t Value = OtherValue(0);
    const std::vector<std::uint8_t> Theirs = GameWrites(Value);
    Recorder.Clear();
    Form->FollowDisk();

    EXPECT_TRUE(Recorder.Calls.empty());
    EXPECT_EQ(Status(), QString::fromUtf8(ReloadedNotice));
    EXPECT_EQ(Form->StatusBar1->toolTip().section(u'\n', 0, 0), ShownPath());
    // The record shown stays chosen, with what the game wrote.
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 1);
    EXPECT_EQ(BoxTexts(), RecordTexts(Theirs, 1));
    EXPECT_FALSE(Form->HasUnwrittenChanges());
    EXPECT_FALSE(Form->Document().CanUndo());
    EXPECT_TRUE(HistoryHolds(Theirs));
    EXPECT_TRUE(HistoryHolds(Original));

    // Nothing more changed: asked again, nothing happens.
    Form->FollowDisk();
    EXPECT_TRUE(Recorder.Calls.empty());
    EXPECT_EQ(OnDisk(), Theirs);
}

TEST_P(FollowTest, TheSameBytesWrittenAgainAndTheEditorsOwnWriteAreNoChange) {
    Load();
    Pick(1);
    WriteAs(Original);
    Form->FollowDisk();
    Type(0, QString::number(OtherValue(0)));
    Click(Form->Button3);
    const std::vector<std::uint8_t> Ours = OnDisk();
    ASSERT_NE(Ours, Original);
    Recorder.Clear();
    Form->FollowDisk();
    EXPECT_TRUE(Recorder.Calls.empty());
    EXPECT_EQ(Status(), ShownPath());
}

TEST_P(FollowTest, WithUnwrittenChangesNoKeepsThemAndTheGamesVersionInTheHistory) {
    Load();
    Pick(1);
    const QString Mine = QString::number(OtherValue(1));
    Type(1, Mine);
    const std::vector<std::uint8_t> Theirs = GameWrites(OtherValue(0));
    Recorder.Clear();
    Recorder.Answers = {IDNO};
    Form->FollowDisk();

    EXPECT_EQ(Messages(), std::vector<std::string>{Question()});
    EXPECT_EQ(BoxTexts()[1], Mine);
    EXPECT_EQ(BoxTexts()[0], RecordTexts(Original, 1)[0]);
    EXPECT_TRUE(Form->HasUnwrittenChanges());
    EXPECT_EQ(Status(), QString::fromUtf8(UnwrittenMark) + ShownPath());
    EXPECT_EQ(OnDisk(), Theirs);
    EXPECT_TRUE(HistoryHolds(Theirs));

    // The same bytes are not asked about again.
    Recorder.Clear();
    Form->FollowDisk();
    EXPECT_TRUE(Recorder.Calls.empty());

    // The write still asks before it replaces the game's version; いいえ
    // leaves it.
    Recorder.Answers = {IDNO};
    Click(Form->Button3);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{MessageLine(false, u"Tavrokan～Miredal～"_s,
                                                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                                                   QString::fromUtf8(ChangedOnDiskQuestion))});
    EXPECT_EQ(OnDisk(), Theirs);

    // A later write of the game is asked about again.
    const std::vector<std::uint8_t> Again = GameWrites(OtherValue(0, FieldOf(Theirs, 1, 0)));
    Recorder.Clear();
    Recorder.Answers = {IDNO};
    Form->FollowDisk();
    EXPECT_EQ(Messages(), std::vector<std::string>{Question()});
    EXPECT_TRUE(HistoryHolds(Again));
    EXPECT_EQ(BoxTexts()[1], Mine);
}

TEST_P(FollowTest, WithUnwrittenChangesYesReadsTheGamesWriteInstead) {
    Load();
    Pick(1);
    Type(1, QString::number(OtherValue(1)));
    Click(Form->Panel1); // the box is left: its text is committed at the next step
    const std::vector<std::uint8_t> Theirs = GameWrites(OtherValue(0));
    Recorder.Clear();
    Recorder.Answers = {IDYES};
    Form->FollowDisk();

    EXPECT_EQ(Messages(), std::vector<std::string>{Question()});
    EXPECT_EQ(BoxTexts(), RecordTexts(Theirs, 1));
    EXPECT_FALSE(Form->HasUnwrittenChanges());
    EXPECT_EQ(Status(), QString::fromUtf8(ReloadedNotice));
    EXPECT_EQ(OnDisk(), Theirs);
    EXPECT_TRUE(HistoryHolds(Theirs));
}

TEST_P(FollowTest, TheWatchHearsEveryWriteOfTheGame) {
    TFileWatch::Enabled = true;
    Load();
    Pick(1);
    // Twice: a file replaced by rename is watched again after the first.
    for (const std::uint32_t Value : {OtherValue(0), OtherValue(0, OtherValue(0))}) {
        const std::vector<std::uint8_t> Theirs = GameWrites(Value);
        const QString Expected = RecordTexts(Theirs, 1)[0];
        EXPECT_TRUE(QTest::qWaitFor([&] { return BoxTexts()[0] == Expected; }, 30000)) << Value;
        EXPECT_EQ(Status(), QString::fromUtf8(ReloadedNotice));
        EXPECT_TRUE(HistoryHolds(Theirs));
    }
    EXPECT_TRUE(Recorder.Messages().empty());
}

// Whatever the save's time says (ahead of the clock, or set back to the one
// it had, the size the same), a write of other bytes is heard and read.
TEST_P(FollowTest, TheWatchTrustsNoTimeStamp) {
    TFileWatch::Enabled = true;
    Load();
    Pick(1);
    const auto Stamp = std::filesystem::last_write_time(SaveName());
    std::uint32_t Avoid = 0;
    for (const auto Time : {Stamp, Stamp + std::chrono::hours(1), Stamp}) {
        const std::uint32_t Value = OtherValue(0, Avoid);
        Avoid = FieldOf(OnDisk(), 1, 0);
        const std::vector<std::uint8_t> Theirs = GameWrites(Value);
        ASSERT_EQ(Theirs.size(), Original.size());
        std::filesystem::last_write_time(SaveName(), Time);
        const QString Expected = RecordTexts(Theirs, 1)[0];
        EXPECT_TRUE(QTest::qWaitFor([&] { return BoxTexts()[0] == Expected; }, 30000)) << Value;
        EXPECT_TRUE(HistoryHolds(Theirs));
    }
}

#ifndef _WIN32
// A link planted over the save (by another user who may write its folder)
// is neither read as the save nor written through; the edits stay.
TEST_P(FollowTest, ALinkPlantedOverTheSaveIsNeitherReadNorWritten) {
    Load();
    Pick(1);
    const QString Mine = QString::number(OtherValue(1));
    Type(1, Mine);
    std::vector<std::uint8_t> Theirs = Original;
    SetField(Theirs, 1, 0, OtherValue(0));
    const std::string Victim = SaveName() + ".victim";
    ASSERT_TRUE(WriteBytesToFile(Victim, Theirs));
    std::filesystem::remove(SaveName());
    std::filesystem::create_symlink(Victim, SaveName());
    Recorder.Clear();
    Form->FollowDisk();
    EXPECT_TRUE(Recorder.Calls.empty());
    EXPECT_EQ(Status(), QString::fromUtf8(ReplacedByLinkNotice));
    EXPECT_EQ(BoxTexts()[1], Mine);

    Click(Form->Button3);
    EXPECT_EQ(Described(Recorder.Messages()),
              std::vector<std::string>{
                  Notice(QString::fromStdString(ReplacedByLinkMessage(SaveName())))});
    EXPECT_EQ(ReadBytesFromFile(Victim), Theirs);
    EXPECT_TRUE(Form->HasUnwrittenChanges());
}
#endif

TEST_P(HistoryCompareTest, TakesOneFieldOrARecordFromAVersionAsOneStep) {
    Load(); // keeps the sample as it was loaded in the history
    Pick(1);
    const std::uint32_t First = OtherValue(0), Second = OtherValue(1);
    Type(0, QString::number(First));
    Type(1, QString::number(Second));
    Click(Form->Button3);
    const std::vector<std::uint8_t> Written = OnDisk();
    ASSERT_EQ(FieldOf(Written, 1, 0), First);

    // The only version is the sample: record 1 whole, then its two fields.
    Recorder.Clear();
    Recorder.Choices = {0, 1};
    Form->N3->trigger();
    ASSERT_EQ(Recorder.Calls.size(), 2u);
    EXPECT_EQ(Recorder.Calls[0].Caption, u"履歴と比べる"_s);
    const QStringList& Items = Recorder.Calls[1].Items;
    ASSERT_EQ(Items.size(), 3);
    EXPECT_TRUE(Items[0].endsWith(u" （この記録のすべて：2項目）"_s)) << Items[0].toStdString();
    EXPECT_TRUE(Items[1].endsWith(u" %1→%2"_s.arg(First).arg(FieldOf(Original, 1, 0))))
        << Items[1].toStdString();
    EXPECT_TRUE(Items[2].endsWith(u" %1→%2"_s.arg(Second).arg(FieldOf(Original, 1, 1))))
        << Items[2].toStdString();

    // One field: the boxes follow, the file waits for the write.
    EXPECT_EQ(BoxTexts()[0], RecordTexts(Original, 1)[0]);
    EXPECT_EQ(BoxTexts()[1], QString::number(Second));
    EXPECT_TRUE(Form->HasUnwrittenChanges());
    EXPECT_EQ(OnDisk(), Written);
    ASSERT_TRUE(Form->Document().Undo());
    EXPECT_EQ(BoxTexts()[0], QString::number(First));
    EXPECT_FALSE(Form->HasUnwrittenChanges());

    // The whole record, one step: one undo takes both back.
    Recorder.Choices = {0, 0};
    Form->N3->trigger();
    EXPECT_EQ(BoxTexts(), RecordTexts(Original, 1));
    ASSERT_TRUE(Form->Document().Undo());
    EXPECT_EQ(BoxTexts()[0], QString::number(First));
    EXPECT_EQ(BoxTexts()[1], QString::number(Second));
    ASSERT_TRUE(Form->Document().Redo());

    // Written through the write like any other edit.
    Recorder.Clear();
    Click(Form->Button3);
    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(u"データを書き換えました。"_s)});
    EXPECT_EQ(OnDisk(), Original);
}

TEST_P(HistoryCompareTest, ADamagedVersionIsRefusedAndNothingTaken) {
    Load();
    Pick(1);
    Type(0, QString::number(OtherValue(0)));
    Click(Form->Button3);
    const std::vector<THistory::TVersion> Versions = THistory::Current().Versions(SaveName());
    ASSERT_EQ(Versions.size(), 1u);
    QFile Version(QString::fromStdString(Versions[0].Path));
    ASSERT_TRUE(Version.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Version.write("cut");
    Version.close();
    Recorder.Clear();
    Recorder.Choices = {0, 0};
    Form->N3->trigger();
    ASSERT_EQ(Recorder.Calls.size(), 2u);
    EXPECT_EQ(Recorder.Calls[0].Items.value(0).right(9), u"（書き戻せません）"_s);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{Notice(u"この版は読めません。\n"_s +
                                              QString::fromStdString(Versions[0].Path) +
                                              u" は壊れています（3 バイトしかなく、名前では "_s +
                                              QString::number(Versions[0].Size) +
                                              u" バイトです）。ほかの版を選んでください。"_s)});
    EXPECT_FALSE(Form->Document().CanUndo());
    EXPECT_FALSE(Form->HasUnwrittenChanges());
}
