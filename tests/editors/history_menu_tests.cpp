// The editors' way back: the status bar's menu "履歴から戻す…", which writes a
// version kept in the history back through the write and reloads the editor,
// and the one warning per run when the history cannot be kept.
#include <gtest/gtest.h>

#include "components/save_lock.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "core/history.h"
#include "core/save_document.h"
#include "editor_fixture.h"
#include "platform/application.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Written = u"データを書き換えました。"_s;

class HistoryMenuTest : public EditorFixture, public testing::WithParamInterface<TEditorKind> {
protected:
    void SetUp() override {
        TEditorForm::HistoryWarningShown = false;
        Open(GetParam());
    }
    void TearDown() override {
        EditorFixture::TearDown();
        TEditorForm::HistoryWarningShown = false;
    }

    /// Writes value Value into box 0 of record 1.
    void WriteFirstBox(const QString& Value) {
        Pick(1);
        Type(0, Value);
        Click(Form->Button3);
    }

    std::string SaveName() const { return QFile::encodeName(SavePath).toStdString(); }
};

std::string EditorName(const testing::TestParamInfo<TEditorKind>& Info) {
    return KindName(Info.param);
}

INSTANTIATE_TEST_SUITE_P(Editors, HistoryMenuTest,
                         testing::Values(TEditorKind::Country, TEditorKind::Warlord), EditorName);

} // namespace

TEST_P(HistoryMenuTest, ARightClickOnTheStatusBarOffersTheMenuOnceAFileIsLoaded) {
    ASSERT_EQ(Form->StatusBar1->PopupMenu(), Form->PopupMenu1);
    EXPECT_FALSE(Form->N1->isEnabled());
    EXPECT_EQ(Form->N1->text(), u"履歴から戻す…"_s);
    Load();
    EXPECT_TRUE(Form->N1->isEnabled());
    const QPoint At(10, 5);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Form->StatusBar1->mapToGlobal(At));
    QApplication::sendEvent(Form->StatusBar1, &Event);
    EXPECT_TRUE(Form->PopupMenu1->isVisible());
    Form->PopupMenu1->close();
}

TEST_P(HistoryMenuTest, RestoresTheChosenVersionThroughTheWriteAndReloads) {
    Load();
    WriteFirstBox(u"7"_s);
    WriteFirstBox(u"8"_s);
    const std::vector<std::uint8_t> Eight = OnDisk();
    Recorder.Clear();

    // Newest first: the file with 7, then the sample as it was loaded.
    Recorder.Choices = {1};
    Form->N1->trigger();
    ASSERT_EQ(Recorder.Calls.size(), 2u);
    const TPromptCall& Choice = Recorder.Calls[0];
    EXPECT_EQ(Choice.Kind, TPromptCall::ChoiceCall);
    EXPECT_EQ(Choice.Caption, u"履歴から戻す"_s);
    ASSERT_EQ(Choice.Items.size(), 2);
    const QString Caption = Fact->Boxes[0].Caption;
    const QString Old = QString::number(FieldOf(Original, 1, 0));
    EXPECT_TRUE(Choice.Items[0].endsWith(Caption + u" 8→7"_s)) << Choice.Items[0].toStdString();
    EXPECT_TRUE(Choice.Items[1].endsWith(Caption + u" 8→"_s + Old))
        << Choice.Items[1].toStdString();
    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(Written)});

    EXPECT_EQ(OnDisk(), Original);
    EXPECT_EQ(OnDisk(BackUpPath()), Eight);
    // Reloaded: the list offers the records again with none selected.
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form->CurrentIndex(), -1);
    // The file it replaced is kept too.
    const std::vector<THistory::TVersion> Versions = THistory::Current().Versions(SaveName());
    ASSERT_EQ(Versions.size(), 3u);
    QFile Newest(QString::fromStdString(Versions[0].Path));
    ASSERT_TRUE(Newest.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Newest.readAll();
    EXPECT_EQ(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()), Eight);
}

TEST_P(HistoryMenuTest, ACancelledChoiceChangesNothing) {
    Load();
    WriteFirstBox(u"7"_s);
    const std::vector<std::uint8_t> Seven = OnDisk();
    Recorder.Clear();
    Form->N1->trigger(); // no choice scripted: cancelled
    EXPECT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(OnDisk(), Seven);
    EXPECT_EQ(Form->CurrentIndex(), 1);
}

TEST_P(HistoryMenuTest, AHistoryThatCannotBeKeptWarnsOncePerRunAndTheWritesGoOn) {
    // A file where the history's folder should be.
    const std::string Blocked = QFile::encodeName(Dir.filePath(u"blocked"_s)).toStdString();
    QFile File(QString::fromStdString(Blocked));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.close();
    THistory Broken(Blocked);
    THistory* Previous = THistory::Install(&Broken);
    Load();
    WriteFirstBox(u"7"_s);
    WriteFirstBox(u"8"_s);
    THistory::Install(Previous);
    const std::vector<std::string> Shown = Messages();
    ASSERT_EQ(Shown.size(), 3u);
    // In Japanese, at a load without "（書き込みは行われます）", and with what
    // to do about it.
    EXPECT_EQ(Shown[0],
              "MessageBox|履歴|" + std::to_string(MB_ICONWARNING) +
                  "|読み込んだファイルの写しを履歴に残せませんでした。\n" +
                  QDir::toNativeSeparators(QString::fromStdString(Blocked)).toStdString() +
                  " を作れません（同じ名前のファイルがあります）。\n"
                  "そのファイルを別の場所へ移してください。");
    EXPECT_EQ(Shown[1], Notice(Written));
    EXPECT_EQ(Shown[2], Notice(Written));
    EXPECT_EQ(FieldOf(OnDisk(), 1, 0), 8u);
}

// A save another program holds is refused under a heading that says so, not
// as a version that cannot be restored.
TEST_P(HistoryMenuTest, ALockedSaveIsRefusedAsInUse) {
    Load();
    WriteFirstBox(u"7"_s);
    const std::vector<std::uint8_t> Seven = OnDisk();
    TSaveLock Held;
    ASSERT_TRUE(Held.Acquire(SaveName(), 0)) << Held.ErrMsg;
    Recorder.Clear();
    Recorder.Choices = {0};
    Form->N1->trigger();
    const std::vector<std::string> Shown = Messages();
    ASSERT_EQ(Shown.size(), 1u);
    const std::string Heading =
        Notice(u"ほかのプログラムが "_s + ShownPath() + u" を使用中のため、書き戻せません。\n"_s +
               ShownPath() + u" はほかのプログラム"_s);
    EXPECT_EQ(Shown[0].rfind(Heading, 0), 0u) << Shown[0];
    EXPECT_NE(
        Shown[0].find("（3 秒待ちました）。\nそのプログラムを終えてから、もう一度行ってください。"),
        std::string::npos)
        << Shown[0];
    EXPECT_EQ(OnDisk(), Seven);
}

// The window takes the core's restore: a version that no longer matches its
// name is refused with the reason, and the file stays as it is.
TEST_P(HistoryMenuTest, ADamagedVersionIsRefusedAndTheFileKept) {
    Load();
    WriteFirstBox(u"7"_s);
    const std::vector<std::uint8_t> Seven = OnDisk();
    const std::vector<THistory::TVersion> Versions = THistory::Current().Versions(SaveName());
    ASSERT_EQ(Versions.size(), 1u);
    QFile Version(QString::fromStdString(Versions[0].Path));
    ASSERT_TRUE(Version.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Version.write("cut");
    Version.close();
    Recorder.Clear();
    Recorder.Choices = {0};
    Form->N1->trigger();
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              Notice(u"この版を履歴から読み込めないため、書き戻せません。\n"_s +
                                     QString::fromStdString(Versions[0].Path) +
                                     u" は壊れています（3 バイトしかなく、名前では "_s +
                                     QString::number(Versions[0].Size) +
                                     u" バイトです）。ほかの版を選んでください。"_s)});
    EXPECT_EQ(OnDisk(), Seven);
    EXPECT_EQ(Form->CurrentIndex(), 1) << "nothing reloaded";
}

namespace {

/// What happened to the newest kept version, and what its check says.
struct TDamage {
    const char* Name;
    void (*Do)(const QString& Version, const QString& Elsewhere);
    /// Part of the check's message.
    const char* Reason;
};

void CutShort(const QString& Version, const QString&) {
    QFile File(Version);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write("cut");
}

void ChangeOneByte(const QString& Version, const QString&) {
    QFile File(Version);
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    QByteArray Bytes = File.readAll();
    Bytes[13372 + 64 + 12] = static_cast<char>(Bytes[13372 + 64 + 12] ^ 1);
    ASSERT_TRUE(File.seek(0));
    File.write(Bytes);
}

#ifndef _WIN32 // see Damages
void ReplaceByALink(const QString& Version, const QString& Elsewhere) {
    ASSERT_TRUE(QFile::copy(Version, Elsewhere));
    ASSERT_TRUE(QFile::remove(Version));
    ASSERT_TRUE(QFile::link(Elsewhere, Version));
}
#endif

const TDamage Damages[] = {
    {"CutShort", CutShort, "is damaged: it holds 3 bytes, its name says"},
    {"OneByteChanged", ChangeOneByte, "its content does not match the hash in its name"},
#ifndef _WIN32 // a link made by a test there needs a privilege
    // Listed, so that it does not vanish, but never followed.
    {"ReplacedByALink", ReplaceByALink, "is a symbolic link, which is not followed"},
#endif
};

class DamagedVersionTest : public EditorFixture, public testing::WithParamInterface<TDamage> {
protected:
    void SetUp() override { Open(TEditorKind::Country); }
};

INSTANTIATE_TEST_SUITE_P(Editors, DamagedVersionTest, testing::ValuesIn(Damages),
                         [](const testing::TestParamInfo<TDamage>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace

// The list is the document's checked one, as mired-cli's: a damaged version
// is marked before anyone picks it, in the restore's list and the
// comparison's alike, the sound one beside it is offered with what it
// changes; picking the damaged one still writes nothing.
TEST_P(DamagedVersionTest, IsMarkedInTheListBeforeItIsChosen) {
    Load();
    Pick(1);
    Type(0, u"7"_s);
    Click(Form->Button3);
    Type(0, u"8"_s);
    Click(Form->Button3);
    const std::string Save = QFile::encodeName(SavePath).toStdString();
    std::vector<THistory::TVersion> Versions = THistory::Current().Versions(Save);
    ASSERT_EQ(Versions.size(), 2u);
    const QString Elsewhere = Dir.filePath(u"elsewhere"_s);
    GetParam().Do(QString::fromStdString(Versions[0].Path), Elsewhere);
    if (HasFatalFailure())
        return;
    const auto Target = [&] {
        QFile File(Elsewhere);
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    };
    const QByteArray Linked = Target();

    TVersionList List;
    ASSERT_TRUE(ListVersions(Save, List));
    ASSERT_EQ(List.Versions.size(), 2u);
    EXPECT_EQ(List.Versions[0].Version.Path, Versions[0].Path);
    EXPECT_FALSE(List.Versions[0].Restorable());
    EXPECT_NE(List.Versions[0].Error.find(GetParam().Reason), std::string::npos)
        << List.Versions[0].Error;
    EXPECT_TRUE(List.Versions.back().Restorable());

    const std::vector<std::uint8_t> Eight = OnDisk();
    Recorder.Clear();
    Recorder.Choices = {0};
    Form->N1->trigger();
    ASSERT_FALSE(Recorder.Calls.empty());
    const QStringList Items = Recorder.Calls[0].Items;
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[0],
              QString::fromStdString(LocalTimeText(Versions[0].Time)) + u"  （書き戻せません）"_s);
    EXPECT_TRUE(Items.back().endsWith(Fact->Boxes[0].Caption + u" 8→"_s +
                                      QString::number(FieldOf(Original, 1, 0))))
        << Items.back().toStdString();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(
        Messages()[0].rfind(Notice(u"この版を履歴から読み込めないため、書き戻せません。\n"_s), 0),
        0u)
        << Messages()[0];
    EXPECT_EQ(OnDisk(), Eight);

    // The comparison offers the same list, and takes nothing from it.
    Recorder.Clear();
    Recorder.Choices = {0};
    Form->N3->trigger();
    ASSERT_FALSE(Recorder.Calls.empty());
    EXPECT_EQ(Recorder.Calls[0].Caption, u"履歴と比べる"_s);
    EXPECT_EQ(Recorder.Calls[0].Items, Items);
    EXPECT_FALSE(Form->Document().CanUndo());
    EXPECT_EQ(OnDisk(), Eight);
    // Nothing went through a link, and the link itself is still listed.
    EXPECT_EQ(Target(), Linked);
    EXPECT_EQ(THistory::Current().Versions(Save).size(), 2u);
}
