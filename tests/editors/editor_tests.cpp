// The behaviour both editor windows share, driven as the user drives them and
// run against each editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include "editor_fixture.h"
#include "examples/sample_save.h"
#include "platform/application.h"
#include "shell/about_box.h"
#include "shell/placement_store.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Written = u"データを書き換えました。"_s;

class EditorTest : public EditorFixture, public testing::WithParamInterface<TEditorKind> {
protected:
    void SetUp() override { Open(GetParam()); }

    /// The image the editor holds, whole.
    std::vector<std::uint8_t> Image() const {
        const TQevFileDump* Dump = Form->QevFileDump1;
        const auto Size = static_cast<std::size_t>(Dump->GetSize());
        return {Dump->Data(), Dump->Data() + Size};
    }
};

std::string EditorName(const testing::TestParamInfo<TEditorKind>& Info) {
    return KindName(Info.param);
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorTest,
                         testing::Values(TEditorKind::Country, TEditorKind::Warlord), EditorName);

} // namespace

TEST_P(EditorTest, OpensWithOnlyLoadHelpAboutAndBackOffered) {
    EXPECT_FALSE(Form->Button2->isEnabled());
    EXPECT_FALSE(Form->Button3->isEnabled());
    EXPECT_FALSE(Form->ComboBox1->isEnabled());
    EXPECT_TRUE(Form->Panel1->isHidden());
    EXPECT_TRUE(Form->TabControl1->isHidden());
    for (QWidget* Control :
         {static_cast<QWidget*>(Form->Button1), static_cast<QWidget*>(Form->Button4),
          static_cast<QWidget*>(Form->Button5), static_cast<QWidget*>(Form->Button6),
          static_cast<QWidget*>(Form->StatusBar1)}) {
        EXPECT_TRUE(Control->isEnabled()) << Control->objectName().toStdString();
        EXPECT_TRUE(Control->isVisible()) << Control->objectName().toStdString();
    }
    EXPECT_EQ(Form->StatusBar1->PanelCount(), 1);
    EXPECT_EQ(Form->StatusBar1->PanelText(0), QString());
    EXPECT_EQ(BoxTexts(), std::vector<QString>(Fact->Boxes.size(), u"0"_s));
    EXPECT_EQ(Form->Caption(), u"Tavrokan～Miredal～"_s);
    // The test program has no extension: ".HLP" is appended to its path.
    EXPECT_EQ(Application->HelpFile,
              QCoreApplication::applicationDirPath() + u"/editors_tests.HLP"_s);
}

TEST_P(EditorTest, LoadListsEveryRecordDecodedAndSelectsNothing) {
    Load();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Form->StatusBar1->PanelText(0), ShownPath());
    EXPECT_EQ(Form->LoadedFileName(), ShownPath());
    EXPECT_TRUE(Form->Button2->isEnabled());
    EXPECT_TRUE(Form->Button3->isEnabled());
    EXPECT_TRUE(Form->ComboBox1->isEnabled());
    EXPECT_TRUE(Form->Panel1->isVisible());
    EXPECT_TRUE(Form->TabControl1->isVisible());

    TComboBox* Combo = Form->ComboBox1;
    ASSERT_EQ(Combo->Items.Count(), Fact->Count);
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_EQ(Combo->Text(), QString());
    EXPECT_EQ(Form->CurrentIndex(), -1);
    EXPECT_EQ(BoxTexts(), std::vector<QString>(Fact->Boxes.size()));
    for (const TEdit* Edit : Form->Edits)
        EXPECT_TRUE(Edit->isReadOnly());

    // Zero bytes are dropped wherever they stand, nothing is trimmed, an empty
    // name keeps its place.
    const std::vector<std::pair<int, QString>> Names =
        Kind == TEditorKind::Country
            ? std::vector<std::pair<int, QString>>{{0, u"表川"_s},   {1, u"能登丘"_s},
                                                   {2, u"ソラ国"_s}, {3, u"ABC"_s},
                                                   {4, QString()},   {5, u"東 西\x1F"_s},
                                                   {6, u"ﾐﾚﾀﾞﾙ"_s},  {7, u"東西南北"_s},
                                                   {37, u"国３７"_s}}
            : std::vector<std::pair<int, QString>>{
                  {0, u"鳴海ソウ"_s},   {1, u"表木能之介"_s},  {2, u"霞ノ野月丸之助"_s},
                  {3, u"ｶｹﾞﾛｳ"_s},      {4, QString()},        {5, u"東西"_s},
                  {6, u"朝霧十兵衛"_s}, {254, u"武将２５４"_s}};
    for (const auto& [Index, Name] : Names)
        EXPECT_EQ(Combo->Items.Strings(Index), Name) << "entry " << Index;
}

TEST_P(EditorTest, PickShowsTheRecordsValues) {
    Load();
    for (int Index : {6, 2, Fact->Count - 1}) {
        Pick(Index);
        EXPECT_EQ(Form->CurrentIndex(), Index);
        EXPECT_EQ(Form->ComboBox1->ItemIndex(), Index);
        EXPECT_EQ(Form->ComboBox1->Text(), Form->ComboBox1->Items.Strings(Index));
        EXPECT_EQ(BoxTexts(), RecordTexts(Original, Index)) << "record " << Index;
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_P(EditorTest, EveryBoxWritesItsOwnFieldAndNothingElse) {
    // A stale backup of another content, which the write replaces.
    ASSERT_TRUE(WriteBytesToFile(QFile::encodeName(BackUpPath()).toStdString(), {1, 2, 3}));
    Load();
    Pick(3);
    std::vector<std::uint8_t> Expected = Original;
    for (std::size_t Box = 0; Box < Fact->Boxes.size(); ++Box) {
        const auto Value = static_cast<std::uint32_t>(11 + Box);
        Type(Box, QString::number(Value));
        SetField(Expected, 3, Box, Value);
    }
    Pick(5);
    EXPECT_EQ(Image(), Expected);
    EXPECT_EQ(OnDisk(), Original) << "nothing reaches the file before the write";

    Click(Form->Button3);
    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(Written)});
    EXPECT_EQ(OnDisk(), Expected);
    EXPECT_EQ(OnDisk(BackUpPath()), Original);
    // The record stays shown and selected.
    EXPECT_EQ(Form->CurrentIndex(), 5);
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 5);
    EXPECT_EQ(BoxTexts(), RecordTexts(Original, 5));

    // Written again, the backup holds the first write.
    const std::vector<std::uint8_t> FirstWrite = Expected;
    Type(0, u"7"_s);
    Click(Form->Button3);
    SetField(Expected, 5, 0, 7);
    EXPECT_EQ(OnDisk(), Expected);
    EXPECT_EQ(OnDisk(BackUpPath()), FirstWrite);

    // Written once more with nothing changed: the backup keeps the state
    // before the last real change.
    Recorder.Clear();
    Click(Form->Button3);
    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(Written)});
    EXPECT_EQ(OnDisk(), Expected);
    EXPECT_EQ(OnDisk(BackUpPath()), FirstWrite);
}

// A backup that cannot be made (a folder holds its name) does not stop the
// write, as designed; the notice then says so in Japanese, why, and what to
// do, and the older thing at the backup's name is left as it was.
TEST_P(EditorTest, AWriteWithoutItsBackupSaysSo) {
    ASSERT_TRUE(QDir().mkpath(BackUpPath()));
    Load();
    Pick(3);
    Type(0, u"42"_s);
    Click(Form->Button3);
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 3, 0, 42);
    EXPECT_EQ(OnDisk(), Expected);
    const QString Name = QDir::toNativeSeparators(BackUpPath());
    EXPECT_EQ(
        Messages(),
        std::vector<std::string>{Notice(
            Written + u"\nただし、バックアップ "_s + Name +
            u" は作れませんでした：同じ名前のフォルダーがあります。\n"_s + Name +
            u" は今回書き換える前のファイルではありません。\n"_s + Name +
            u" にあるものを別の場所へ移してください。そのあと、もう一度書き込むとバックアップが作られます。"_s)});
    EXPECT_TRUE(QFileInfo(BackUpPath()).isDir());
}

TEST_P(EditorTest, WriteWithNothingChangedMakesNoBackup) {
    Load();
    Click(Form->Button3);
    Pick(3);
    Click(Form->Button3);
    EXPECT_EQ(Messages(), (std::vector<std::string>{Notice(Written), Notice(Written)}));
    EXPECT_EQ(OnDisk(), Original);
    EXPECT_FALSE(QFile::exists(BackUpPath()));
}

// After a second load no record is chosen, so the boxes show none: empty,
// and typing into them changes nothing.
TEST_P(EditorTest, SecondLoadEmptiesTheBoxes) {
    Load();
    Pick(3);
    Type(0, u"42"_s);
    Tab();
    // The typing is dropped on purpose.
    Recorder.Answers.push_back(IDNO);
    Load();
    Recorder.Clear();
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form->ComboBox1->Text(), QString());
    EXPECT_EQ(Form->CurrentIndex(), -1);
    EXPECT_EQ(BoxTexts(), std::vector<QString>(Fact->Boxes.size()));
    Click(Form->Edits[0]);
    QTest::keyClicks(Form->Edits[0], u"50"_s);
    Tab();
    EXPECT_EQ(BoxTexts(), std::vector<QString>(Fact->Boxes.size()));
    EXPECT_EQ(Form->StatusBar1->PanelText(0), ShownPath()) << "nothing unwritten";

    Pick(5);
    EXPECT_EQ(BoxTexts(), RecordTexts(Original, 5));
    EXPECT_FALSE(Form->Edits[0]->isReadOnly());
    Click(Form->Button3);
    EXPECT_EQ(OnDisk(), Original);
    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(Written)});
}

TEST_P(EditorTest, SameRecordPickedAgainIsStoredAndShownAsReread) {
    Load();
    Pick(3);
    Type(0, u" 007"_s);
    Pick(3);
    EXPECT_EQ(Form->Edits[0]->Text(), u"7"_s);
    EXPECT_EQ(FieldOf(Image(), 3, 0), 7u);
    EXPECT_TRUE(Messages().empty());
}

TEST_P(EditorTest, ConversionErrorInAPickKeepsTheBoxesOnThePreviousRecord) {
    Load();
    Pick(3);
    Type(0, u"21"_s);
    Type(2, QString());
    Pick(4);
    // Leaving the empty box reports it once, the commit of the pick again.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{ConversionReport(QString()), ConversionReport(QString())}));
    // The list shows the new name; the boxes and CurrentIndex are still record 3's.
    EXPECT_EQ(Form->ComboBox1->Text(), Form->ComboBox1->Items.Strings(4));
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 4);
    EXPECT_EQ(Form->CurrentIndex(), 3);
    std::vector<QString> Boxes = RecordTexts(Original, 3);
    Boxes[0] = u"21"_s;
    Boxes[2] = QString();
    EXPECT_EQ(BoxTexts(), Boxes);
    // The boxes before the failing one are stored, it and the later ones not.
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 3, 0, 21);
    EXPECT_EQ(Image(), Expected);

    // Corrected, the next pick commits into record 3, not record 4.
    Type(2, u"12"_s);
    Pick(5);
    SetField(Expected, 3, 2, 12);
    EXPECT_EQ(Form->CurrentIndex(), 5);
    EXPECT_EQ(BoxTexts(), RecordTexts(Original, 5));
    Click(Form->Button3);
    EXPECT_EQ(OnDisk(), Expected);
}

TEST_P(EditorTest, ConversionErrorAbandonsTheWriteBeforeTheBackup) {
    Load();
    Pick(3);
    Type(1, u"1.5"_s);
    Click(Form->Button3);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{ConversionReport(u"1.5"_s), ConversionReport(u"1.5"_s)}));
    EXPECT_FALSE(QFile::exists(BackUpPath()));
    EXPECT_EQ(OnDisk(), Original);
    EXPECT_EQ(Form->Edits[1]->Text(), u"1.5"_s);
    EXPECT_EQ(Form->CurrentIndex(), 3);
}

TEST_P(EditorTest, TypingInTheListStoresTheShownRecordAndUnbindsTheBoxes) {
    Load();
    Pick(3);
    Type(0, u"44"_s);
    QLineEdit* ListText = Form->ComboBox1->lineEdit();
    Click(ListText);
    QTest::keyClick(ListText, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ListText, u"zz"_s);
    EXPECT_EQ(Form->CurrentIndex(), -1);
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form->ComboBox1->Text(), u"zz"_s);
    EXPECT_EQ(Form->ComboBox1->Items.Count(), Fact->Count);

    // Typed into unbound boxes, a value goes nowhere.
    Type(1, u"55"_s);
    Pick(5);
    Click(Form->Button3);
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 3, 0, 44);
    EXPECT_EQ(OnDisk(), Expected);
}

TEST_P(EditorTest, ClearTakesBackEachBoxsLastEditAndASecondClearRedoesIt) {
    Load();
    Pick(3);
    const std::vector<QString> Shown = RecordTexts(Original, 3);
    Type(0, u"1"_s);
    Type(1, u"2"_s);
    Click(Form->Button2);
    EXPECT_EQ(BoxTexts(), Shown);
    Click(Form->Button2);
    std::vector<QString> Typed = Shown;
    Typed[0] = u"1"_s;
    Typed[1] = u"2"_s;
    EXPECT_EQ(BoxTexts(), Typed);

    // Texts the program set are not taken back; the image is not touched.
    Pick(5);
    Click(Form->Button2);
    EXPECT_EQ(BoxTexts(), RecordTexts(Original, 5));
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 3, 0, 1);
    SetField(Expected, 3, 1, 2);
    EXPECT_EQ(Image(), Expected);
    EXPECT_TRUE(Messages().empty());
}

TEST_P(EditorTest, CancelledDialogBeforeAnyLoadChangesNothing) {
    LoadWithDialog(QString());
    ASSERT_FALSE(Recorder.Calls.empty());
    const TPromptCall& Dialog = Recorder.Calls.front();
    EXPECT_EQ(Dialog.Kind, TPromptCall::OpenDialogCall);
    EXPECT_EQ(Dialog.Filter, u"セーブデータ（savedat.tvk）|savedat.tvk|すべてのファイル (*)|*"_s);
    EXPECT_EQ(Dialog.InitialName, QString());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Form->StatusBar1->PanelText(0), QString());
    EXPECT_FALSE(Form->Button2->isEnabled());
    EXPECT_FALSE(Form->Button3->isEnabled());
    EXPECT_FALSE(Form->ComboBox1->isEnabled());
    EXPECT_TRUE(Form->Panel1->isHidden());
    EXPECT_TRUE(Form->TabControl1->isHidden());
}

// A cancelled dialog after a load: no message, and the status bar, the
// file, the list and the boxes as they were.
TEST_P(EditorTest, CancelledDialogAfterALoadChangesNothing) {
    Load();
    Pick(3);
    Type(0, u"33"_s);
    Tab();
    const QString Status = Form->StatusBar1->PanelText(0);
    Recorder.Clear();
    LoadWithDialog(QString());
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls.front().Kind, TPromptCall::OpenDialogCall);
    EXPECT_EQ(Form->StatusBar1->PanelText(0), Status);
    EXPECT_EQ(Form->LoadedFileName(), ShownPath());
    EXPECT_EQ(Form->CurrentIndex(), 3);
    EXPECT_EQ(Form->Edits[0]->Text(), u"33"_s);
}

TEST_P(EditorTest, FailedLoadKeepsTheLoadedFileAsTheOneAWriteReplaces) {
    const QString Missing = Dir.filePath(u"elsewhere/savedat.tvk"_s);
    const QString Mark = QString::fromUtf8(UnwrittenMark);
    for (const QString& Chosen : {Missing}) {
        Recorder.Clear();
        Load();
        Pick(3);
        Type(0, u"33"_s);
        Tab();

        QString StatusDuringMessage = u"(no message)"_s;
        Recorder.OnCall = [&](const TPromptCall& Call) {
            if (Call.Kind == TPromptCall::ShowMessageCall)
                StatusDuringMessage = Form->StatusBar1->PanelText(0);
        };
        // The question about the typing is answered いいえ: the load fails,
        // so nothing is dropped after all.
        Recorder.Answers.push_back(IDNO);
        LoadWithDialog(Chosen);
        Recorder.OnCall = nullptr;
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{
                      MessageLine(false, u"Tavrokan～Miredal～"_s, MB_YESNOCANCEL | MB_ICONQUESTION,
                                  QString::fromUtf8(UnwrittenQuestion)),
                      // Named as the status bar names it (on
                      // Windows with '\\', as chosen with '/').
                      Notice(u"ﾌｧｲﾙ "_s + QDir::toNativeSeparators(Chosen) + u" は開けません"_s)}));
        // The chosen name while the load runs, the file a write replaces after.
        EXPECT_EQ(StatusDuringMessage, QDir::toNativeSeparators(Chosen));
        EXPECT_EQ(Form->StatusBar1->PanelText(0), Mark + ShownPath());
        EXPECT_EQ(Form->LoadedFileName(), ShownPath());
        // The list, the boxes and the record shown stay.
        EXPECT_EQ(Form->ComboBox1->ItemIndex(), 3);
        EXPECT_EQ(Form->CurrentIndex(), 3);
        EXPECT_EQ(Form->Edits[0]->Text(), u"33"_s);
        EXPECT_TRUE(Form->Button3->isEnabled());

        Recorder.Clear();
        Click(Form->Button3);
        EXPECT_EQ(Messages(), std::vector<std::string>{Notice(Written)});
        std::vector<std::uint8_t> Expected = Original;
        SetField(Expected, 3, 0, 33);
        EXPECT_EQ(OnDisk(), Expected);
        EXPECT_EQ(OnDisk(BackUpPath()), Original);
        EXPECT_FALSE(QFile::exists(Missing));
        ASSERT_TRUE(WriteBytesToFile(QFile::encodeName(SavePath).toStdString(), Original));
        ASSERT_TRUE(QFile::remove(BackUpPath()));
    }
}

TEST_P(EditorTest, SaveFailureShowsTheImagesMessage) {
    Load();
    // The save's place is taken by a folder, which no save replaces.
    ASSERT_TRUE(QFile::remove(SavePath));
    ASSERT_TRUE(QDir().mkpath(SavePath + u"/inside"_s));
    // The file is gone since the load: asked first, and answered はい.
    Recorder.Answers.push_back(IDYES);
    Click(Form->Button3);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              MessageLine(false, u"Tavrokan～Miredal～"_s,
                                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                                          QString::fromUtf8(ChangedOnDiskQuestion)),
                              Notice(u"ﾌｧｲﾙ "_s + ShownPath() + u" を作成できません"_s)}));
    EXPECT_TRUE(QFileInfo(SavePath).isDir());
}

TEST_P(EditorTest, HelpAsksForContextOneOfTheProgramsHelpFile) {
    Click(Form->Button4);
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    const TPromptCall& Help = Recorder.Calls.front();
    EXPECT_EQ(Help.Kind, TPromptCall::HelpCall);
    EXPECT_EQ(Help.HelpFile, QCoreApplication::applicationDirPath() + u"/editors_tests.HLP"_s);
    EXPECT_EQ(Help.Context, 1);
}

TEST_P(EditorTest, AboutIsShownModallyRecordedInFrmAboutMan) {
    TfrmAboutMan* Seen = nullptr;
    QWidget* Owner = nullptr;
    bool Modal = false;
    QTimer::singleShot(0, Form.get(), [&] {
        Seen = frmAboutMan;
        if (!Seen)
            return;
        Owner = Seen->parentWidget();
        Modal = Seen->isVisible() && Seen->isModal();
        Seen->Close();
    });
    Click(Form->Button5);
    ASSERT_NE(Seen, nullptr);
    EXPECT_EQ(Owner, Form.get());
    EXPECT_TRUE(Modal);
    EXPECT_EQ(frmAboutMan, nullptr) << "destroyed once its showing ended";
    EXPECT_TRUE(Form->isVisible());
}

TEST_P(EditorTest, BackClosesAndTheNextEditorOpensWhereThisOneWas) {
    Form->SetBounds(40, 30, 420, 470);
    const int Left = Form->Left(), Top = Form->Top(), Width = Form->Width(),
              Height = Form->Height();
    Click(Form->Button6);
    EXPECT_FALSE(Form->isVisible());

    PlacementStore Store;
    ASSERT_TRUE(Store.OpenKey(PlacementKeyPath(Fact->PlacementKey), false));
    EXPECT_EQ(Store.ReadInteger(u"Top"_s), Top);
    EXPECT_EQ(Store.ReadInteger(u"Left"_s), Left);
    EXPECT_EQ(Store.ReadInteger(u"Width"_s), Width);
    EXPECT_EQ(Store.ReadInteger(u"Height"_s), Height);
    Store.CloseKey();

    Destroy();
    Create(Kind);
    EXPECT_EQ(Form->Position(), poDesigned);
    EXPECT_EQ(Form->Left(), Left);
    EXPECT_EQ(Form->Top(), Top);
    EXPECT_EQ(Form->Width(), Width);
    EXPECT_EQ(Form->Height(), Height);
}

TEST_P(EditorTest, ClosedByTheTitleBarStoresThePlacementToo) {
    Form->SetBounds(50, 60, 400, 450);
    EXPECT_TRUE(Form->Close());
    PlacementStore Store;
    ASSERT_TRUE(Store.OpenKey(PlacementKeyPath(Fact->PlacementKey), false));
    EXPECT_EQ(Store.ReadInteger(u"Left"_s), Form->Left());
    EXPECT_EQ(Store.ReadInteger(u"Width"_s), Form->Width());
}

// The open dialog starts where the user found a save last time, in this
// window or in the other editor, not in the program's working folder.
TEST_P(EditorTest, OpenDialogStartsInTheFolderOfTheSaveLastLoaded) {
    LoadWithDialog(QString());
    LoadWithDialog(SavePath);
    LoadWithDialog(QString());
    Destroy();
    Open(GetParam() == TEditorKind::Country ? TEditorKind::Warlord : TEditorKind::Country);
    Recorder.Clear();
    LoadWithDialog(QString());
    std::vector<QString> StartedIn;
    for (const TPromptCall& Call : Recorder.Calls)
        if (Call.Kind == TPromptCall::OpenDialogCall)
            StartedIn.push_back(Call.InitialDir);
    const QString Folder = QFileInfo(SavePath).absolutePath();
    EXPECT_EQ(StartedIn, std::vector<QString>{Folder});
    // A folder since removed is not offered.
    ASSERT_TRUE(QDir(Folder).removeRecursively());
    LoadWithDialog(QString());
    EXPECT_EQ(Recorder.Calls.back().InitialDir, QString());
}

// After a load the next step is choosing a record: the list has the focus,
// and Return on a focused button presses it.
TEST_P(EditorTest, LoadByReturnGivesTheListTheFocus) {
    Form->Button1->setFocus();
    Recorder.FileNames.push_back(SavePath);
    QTest::keyClick(Form->Button1, Qt::Key_Return);
    ASSERT_EQ(Form->LoadedFileName(), ShownPath());
    EXPECT_TRUE(Form->ComboBox1->hasFocus());
}

// The bar may cut a long path; its tooltip holds it whole, in the system's
// own separators, with the way to the history and to the table.
TEST_P(EditorTest, StatusTooltipHasTheWholePathAndTheHistory) {
    EXPECT_EQ(Form->StatusBar1->toolTip(), QString());
    Load();
    const QString Shown = QDir::toNativeSeparators(SavePath);
    EXPECT_EQ(Form->StatusBar1->PanelText(0), Shown);
    EXPECT_EQ(Form->StatusBar1->toolTip(),
              Shown + u"\n右クリックで「履歴から戻す…」と「一覧で編集…」（Ctrl+L）を選べます。"_s);
}
