// What the editors ask before they drop or overwrite anything: unwritten
// changes, a file changed on disk since it was read, a file too short to be a
// save; and the ways a file reaches them: the dialog and a drop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "editor_fixture.h"
#include "examples/sample_save.h"
#include "platform/application.h"
#include "row_name.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Written = u"データを書き換えました。"_s;
const QString Caption = u"Tavrokan～Miredal～"_s;

std::string UnwrittenLine() {
    return MessageLine(false, Caption, MB_YESNOCANCEL | MB_ICONQUESTION,
                       QString::fromUtf8(UnwrittenQuestion));
}

std::string ChangedOnDiskLine() {
    return MessageLine(false, Caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                       QString::fromUtf8(ChangedOnDiskQuestion));
}

/// What makes the editor drop its image.
enum TTrigger { trBack, trCloseBox, trLoadAgain, trDrop };

struct TUnwrittenRow {
    const char* Name;
    TEditorKind Kind;
    TTrigger Trigger;
    int Answer; ///< to "変更を書き込みますか？"
};

void PrintTo(const TUnwrittenRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class UnwrittenFixture : public EditorFixture {
protected:
    /// Drops Path onto the editor window as a file manager does, and lets
    /// the window go on with what it left for after the drop.
    void Drop(const QString& Path) {
        DropEventOnly(Path);
        QCoreApplication::sendPostedEvents();
    }

    /// The drop event alone; InDropEvent while it runs.
    void DropEventOnly(const QString& Path) {
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(Path)});
        const QPoint At(100, 100);
        QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &Enter);
        ASSERT_TRUE(Enter.isAccepted());
        QDropEvent Dropped(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        InDropEvent = true;
        QApplication::sendEvent(Form.get(), &Dropped);
        InDropEvent = false;
        EXPECT_TRUE(Dropped.isAccepted());
    }

    bool InDropEvent = false;

    void Trigger(TTrigger How) {
        switch (How) {
        case trBack:
            Click(Form->Button6);
            break;
        case trCloseBox:
            Form->Close();
            break;
        case trLoadAgain:
            Load();
            break;
        case trDrop:
            Drop(SavePath);
            break;
        }
    }

    QString Status() const { return Form->StatusBar1->PanelText(0); }
};

class UnwrittenTest : public UnwrittenFixture, public testing::WithParamInterface<TUnwrittenRow> {};

} // namespace

// One change committed into the image, one still only in its box: both count,
// the status bar says so, and the three ways out ask first.
TEST_P(UnwrittenTest, DroppingUnwrittenChangesAsksFirst) {
    const TUnwrittenRow& Row = GetParam();
    Open(Row.Kind);
    Load();
    EXPECT_EQ(Status(), ShownPath());
    Pick(3);
    Type(0, u"21"_s);
    Pick(4);
    Type(1, u"22"_s);
    const QString Mark = QString::fromUtf8(UnwrittenMark);
    EXPECT_EQ(Status(), Mark + ShownPath());
    Recorder.Clear();

    Recorder.Answers.push_back(Row.Answer);
    Trigger(Row.Trigger);

    std::vector<std::uint8_t> Both = Original;
    SetField(Both, 3, 0, 21);
    SetField(Both, 4, 1, 22);
    const bool Leaves = Row.Trigger == trBack || Row.Trigger == trCloseBox;
    switch (Row.Answer) {
    case IDYES:
        EXPECT_EQ(Messages(), (std::vector<std::string>{UnwrittenLine(), Notice(Written)}));
        EXPECT_EQ(OnDisk(), Both);
        EXPECT_EQ(OnDisk(BackUpPath()), Original);
        break;
    case IDNO:
        EXPECT_EQ(Messages(), std::vector<std::string>{UnwrittenLine()});
        EXPECT_EQ(OnDisk(), Original);
        EXPECT_FALSE(QFile::exists(BackUpPath()));
        break;
    default:
        EXPECT_EQ(Messages(), std::vector<std::string>{UnwrittenLine()});
        EXPECT_EQ(OnDisk(), Original);
        // The editor stays as it was, changes and all.
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Form->CurrentIndex(), 4);
        EXPECT_EQ(Form->Edits[1]->Text(), u"22"_s);
        EXPECT_EQ(Status(), Mark + ShownPath());
        return;
    }
    if (Leaves) {
        EXPECT_FALSE(Form->isVisible());
    } else {
        // Loaded afresh from the file, with nothing unwritten.
        EXPECT_EQ(Form->CurrentIndex(), -1);
        EXPECT_EQ(Status(), ShownPath());
    }
}

constexpr TEditorKind Country = TEditorKind::Country;
constexpr TEditorKind Warlord = TEditorKind::Warlord;

INSTANTIATE_TEST_SUITE_P(
    Answers, UnwrittenTest,
    testing::Values(TUnwrittenRow{"BackYes", Country, trBack, IDYES},
                    TUnwrittenRow{"BackNo", Warlord, trBack, IDNO},
                    TUnwrittenRow{"BackCancel", Country, trBack, IDCANCEL},
                    TUnwrittenRow{"CloseBoxYes", Warlord, trCloseBox, IDYES},
                    TUnwrittenRow{"CloseBoxNo", Country, trCloseBox, IDNO},
                    TUnwrittenRow{"CloseBoxCancel", Warlord, trCloseBox, IDCANCEL},
                    TUnwrittenRow{"LoadAgainYes", Country, trLoadAgain, IDYES},
                    TUnwrittenRow{"LoadAgainNo", Warlord, trLoadAgain, IDNO},
                    TUnwrittenRow{"LoadAgainCancel", Country, trLoadAgain, IDCANCEL},
                    TUnwrittenRow{"DropYes", Warlord, trDrop, IDYES},
                    TUnwrittenRow{"DropNo", Country, trDrop, IDNO},
                    TUnwrittenRow{"DropCancel", Warlord, trDrop, IDCANCEL}),
    RowName);

namespace {

class QuietTest : public UnwrittenFixture, public testing::WithParamInterface<TEditorKind> {
protected:
    void SetUp() override { Open(GetParam()); }
};

std::string KindRowName(const testing::TestParamInfo<TEditorKind>& Info) {
    return KindName(Info.param);
}

} // namespace

// Picking, typing a value back to what it was, writing: nothing is unwritten
// then, so nothing is asked.
TEST_P(QuietTest, NothingUnwrittenAsksNothing) {
    Load();
    Pick(3);
    const QString Shown = Form->Edits[0]->Text();
    Type(0, u"77"_s);
    EXPECT_NE(Form->StatusBar1->PanelText(0), ShownPath());
    Type(0, Shown);
    EXPECT_EQ(Form->StatusBar1->PanelText(0), ShownPath());
    Type(1, u"78"_s);
    Click(Form->Button3);
    EXPECT_EQ(Form->StatusBar1->PanelText(0), ShownPath());
    Recorder.Clear();
    Load();
    Click(Form->Button6);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(Form->isVisible());
}

// The game saved while the editor was open: the write asks, with いいえ as
// the default, and いいえ leaves the game's file alone.
TEST_P(QuietTest, FileChangedOnDiskIsOverwrittenOnlyOnYes) {
    Load();
    Pick(3);
    Type(0, u"55"_s);
    std::vector<std::uint8_t> Game = Original;
    Game[10] ^= 0xFF;
    ASSERT_TRUE(WriteBytesToFile(QFile::encodeName(SavePath).toStdString(), Game));
    Recorder.Clear();

    Recorder.Answers.push_back(IDNO);
    Click(Form->Button3);
    EXPECT_EQ(Messages(), std::vector<std::string>{ChangedOnDiskLine()});
    EXPECT_EQ(OnDisk(), Game);
    EXPECT_FALSE(QFile::exists(BackUpPath()));

    Recorder.Clear();
    Recorder.Answers.push_back(IDYES);
    Click(Form->Button3);
    EXPECT_EQ(Messages(), (std::vector<std::string>{ChangedOnDiskLine(), Notice(Written)}));
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 3, 0, 55);
    EXPECT_EQ(OnDisk(), Expected);
    EXPECT_EQ(OnDisk(BackUpPath()), Game);

    // Once written, the file is the editor's again: no question.
    Recorder.Clear();
    Type(0, u"56"_s);
    Click(Form->Button3);
    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(Written)});
}

// A file shorter than the table is most likely no save: the load warns with
// both lengths, and the user may go on.
TEST_P(QuietTest, ShortFileIsLoadedAfterAWarning) {
    const std::vector<std::uint8_t> Short(Original.begin(), Original.begin() + 100);
    ASSERT_TRUE(WriteBytesToFile(QFile::encodeName(SavePath).toStdString(), Short));
    Load();
    const QString Needed = GetParam() == Country ? u"15804"_s : u"13370"_s;
    EXPECT_EQ(Messages(), std::vector<std::string>{MessageLine(
                              false, Caption, MB_OK | MB_ICONWARNING,
                              u"このファイルは 100 バイトです。セーブデータには "_s + Needed +
                                  u" バイトが必要です。セーブデータではないかもしれません。"_s)});
    EXPECT_EQ(Form->ComboBox1->Items.Count(), Fact->Count);
    EXPECT_TRUE(Form->ComboBox1->isEnabled());

    // A file exactly as long as the table is no warning.
    const std::vector<std::uint8_t> Exact(Original.begin(), Original.begin() + Needed.toInt());
    ASSERT_TRUE(WriteBytesToFile(QFile::encodeName(SavePath).toStdString(), Exact));
    Recorder.Clear();
    Load();
    EXPECT_TRUE(Messages().empty());
}

// A drop loads as ファイル読み込み does, failures and all.
TEST_P(QuietTest, DroppedFileLoadsAsTheButtonLoads) {
    Drop(SavePath);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Form->StatusBar1->PanelText(0), ShownPath());
    EXPECT_EQ(Form->ComboBox1->Items.Count(), Fact->Count);
    EXPECT_TRUE(Form->Button3->isEnabled());

    const QString Missing = Dir.filePath(u"nowhere/savedat.tvk"_s);
    Drop(Missing);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{Notice(u"ﾌｧｲﾙ "_s + Missing + u" は開けません"_s)});
    EXPECT_EQ(Form->LoadedFileName(), SavePath);
}

// The drop's source waits for the drop event to return: no question or
// message may run its loop inside it.
TEST_P(QuietTest, DropLoadsOnlyAfterTheDropEvent) {
    std::vector<bool> AskedInDrop;
    Recorder.OnCall = [&](const TPromptCall&) { AskedInDrop.push_back(InDropEvent); };
    const QString Missing = Dir.filePath(u"nowhere/savedat.tvk"_s);
    DropEventOnly(Missing);
    EXPECT_TRUE(Messages().empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Messages(),
              std::vector<std::string>{Notice(u"ﾌｧｲﾙ "_s + Missing + u" は開けません"_s)});
    EXPECT_EQ(AskedInDrop, std::vector<bool>{false});
}

// F1 opens the help where the Ｈｅｌｐ button would.
TEST_P(QuietTest, F1AsksForTheHelp) {
    QTest::keyClick(Form.get(), Qt::Key_F1);
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls.front().Kind, TPromptCall::HelpCall);
    EXPECT_EQ(Recorder.Calls.front().Context, 1);
}

// The keyboard walks the window as it is laid out: the list, the buttons top
// to bottom, then the boxes top to bottom, and round again.
TEST_P(QuietTest, TabFollowsTheLayout) {
    Load();
    std::vector<QWidget*> Expected = {Form->ComboBox1, Form->Button1, Form->Button2, Form->Button3,
                                      Form->Button4,   Form->Button5, Form->Button6};
    Expected.insert(Expected.end(), Form->Edits.begin(), Form->Edits.end());
    Expected.push_back(Form->ComboBox1);
    Form->ComboBox1->setFocus(Qt::OtherFocusReason);
    std::vector<QWidget*> Walked;
    for (std::size_t Step = 0; Step < Expected.size(); ++Step) {
        QWidget* Now = QApplication::focusWidget();
        // The list's text field stands for the list.
        Walked.push_back(Now && Now->parentWidget() == Form->ComboBox1 ? Form->ComboBox1 : Now);
        QTest::keyClick(Now, Qt::Key_Tab);
    }
    EXPECT_EQ(Walked, Expected);
}

// The value boxes ask the input method for Latin digits.
TEST_P(QuietTest, ValueBoxesAskForLatinDigits) {
    for (const TEdit* Edit : Form->Edits) {
        EXPECT_TRUE(Edit->inputMethodHints().testFlag(Qt::ImhPreferNumbers));
        EXPECT_TRUE(Edit->inputMethodHints().testFlag(Qt::ImhLatinOnly));
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, QuietTest, testing::Values(Country, Warlord), KindRowName);
