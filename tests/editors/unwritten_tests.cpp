// What the editors ask before they drop or overwrite anything: unwritten
// changes, a file changed on disk since it was read, a file too short to be a
// save; and the ways a file reaches them: the dialog and a drop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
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
              std::vector<std::string>{
                  Notice(u"ﾌｧｲﾙ "_s + QDir::toNativeSeparators(Missing) + u" は開けません"_s)});
    EXPECT_EQ(Form->LoadedFileName(), ShownPath());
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
              std::vector<std::string>{
                  Notice(u"ﾌｧｲﾙ "_s + QDir::toNativeSeparators(Missing) + u" は開けません"_s)});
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

namespace {

/// What asks for a write while a box holds a value beyond its range, typed
/// without leaving the box.
enum TWritePath { wpWriteButton, wpBack, wpCloseBox, wpLoadAgain, wpDrop, wpRestore };

struct TRefusedRow {
    const char* Name;
    TEditorKind Kind;
    TWritePath Path;
    std::size_t Box;
    QString Typed;
    QString Message;
};

void PrintTo(const TRefusedRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class RefusedWriteTest : public UnwrittenFixture, public testing::WithParamInterface<TRefusedRow> {
protected:
    // Each path as a key or the window manager asks for it: the focus stays
    // in the box, so its exit check does not run first.
    void Ask(TWritePath Path) {
        switch (Path) {
        case wpWriteButton:
            Form->Button3->click();
            break;
        case wpBack:
            Form->Button6->click();
            break;
        case wpCloseBox:
            Form->Close();
            break;
        case wpLoadAgain:
            // What ファイル読み込み does once its dialog has named the file.
            Form->LoadChosen(SavePath);
            break;
        case wpDrop:
            Drop(SavePath);
            break;
        case wpRestore:
            Form->N1->trigger();
            break;
        }
    }
};

std::string RangeLine(const QString& Message) {
    return MessageLine(false, u"入力確認"_s, MB_ICONINFORMATION, Message);
}

} // namespace

// Every path that writes checks the range as ファイル書き込み does: the range
// message, nothing written or backed up, and the window as it was, the close,
// load, drop or restore asked for abandoned; once the value is mended the same
// path writes it.
TEST_P(RefusedWriteTest, AValueBeyondItsRangeNeverReachesTheFile) {
    const TRefusedRow& Row = GetParam();
    Open(Row.Kind);
    Load();
    Pick(2);
    Type(Row.Box, Row.Typed);
    Recorder.Clear();

    if (Row.Path != wpWriteButton)
        Recorder.Answers.push_back(IDYES);
    Ask(Row.Path);

    std::vector<std::string> Expected;
    if (Row.Path != wpWriteButton)
        Expected.push_back(UnwrittenLine());
    Expected.push_back(RangeLine(Row.Message));
    EXPECT_EQ(Messages(), Expected);
    EXPECT_EQ(OnDisk(), Original);
    EXPECT_FALSE(QFile::exists(BackUpPath()));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->CurrentIndex(), 2);
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 2);
    EXPECT_EQ(Form->Edits[Row.Box]->Text(), Row.Typed);
    EXPECT_EQ(QApplication::focusWidget(), Form->Edits[Row.Box]);
    EXPECT_EQ(Status(), QString::fromUtf8(UnwrittenMark) + ShownPath());

    Type(Row.Box, u"50"_s);
    Recorder.Clear();
    Recorder.Answers.push_back(IDYES);
    Form->Close();
    EXPECT_EQ(Messages(), (std::vector<std::string>{UnwrittenLine(), Notice(Written)}));
    std::vector<std::uint8_t> Mended = Original;
    SetField(Mended, 2, Row.Box, 50);
    EXPECT_EQ(OnDisk(), Mended);
    EXPECT_FALSE(Form->isVisible());
}

const QString Max255 = u"値が無効です。有効値は（0～255）です。"_s;
const QString Max9999 = u"値が無効です。有効値は（0～9999）です。"_s;
const QString Max100 = u"値が無効です。有効値は（0～100）です。"_s;

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedWriteTest,
    testing::Values(
        TRefusedRow{"WriteButtonWarlordCombat300", Warlord, wpWriteButton, 2, u"300"_s, Max255},
        TRefusedRow{"BackCountryGold10000", Country, wpBack, 0, u"10000"_s, Max9999},
        TRefusedRow{"CloseBoxWarlordCombat300", Warlord, wpCloseBox, 2, u"300"_s, Max255},
        TRefusedRow{"LoadAgainWarlordAge999", Warlord, wpLoadAgain, 0, u"999"_s, Max255},
        TRefusedRow{"DropWarlordAge999", Warlord, wpDrop, 0, u"999"_s, Max255},
        TRefusedRow{"DropCountryFloodControlMinus1", Country, wpDrop, 3, u"-1"_s, Max100},
        TRefusedRow{"RestoreCountryPopulation10000", Country, wpRestore, 7, u"10000"_s, Max9999}),
    RowName);

// A value the file holds beyond the range is the file's: a write through the
// question passes it through unchanged, with the other box's change.
TEST_P(QuietTest, AHeldValueBeyondTheRangeIsWrittenAsItIs) {
    Load();
    // Country 0 holds a Gold of 12000.
    Pick(0);
    const std::vector<QString> Shown = BoxTexts();
    Type(1, u"5"_s);
    Recorder.Answers.push_back(IDYES);
    Form->Close();
    EXPECT_EQ(Messages(), (std::vector<std::string>{UnwrittenLine(), Notice(Written)}));
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 0, 1, 5);
    EXPECT_EQ(OnDisk(), Expected);
    EXPECT_EQ(BoxTexts()[0], Shown[0]);
}

// The list's text field: a name typed that is an entry's exactly chooses it;
// any other text chooses none, and the boxes show none and take no typing.
TEST_P(QuietTest, TypingANameChoosesItsRecord) {
    Load();
    Pick(5);
    Type(0, u"21"_s);
    // Record 3's name, typed into the list's text field.
    const QString Name = Form->ComboBox1->Items.Strings(3);
    QLineEdit* Field = Form->ComboBox1->lineEdit();
    Click(Field);
    QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Field, Qt::Key_Backspace);
    EXPECT_EQ(Form->CurrentIndex(), -1);
    EXPECT_EQ(BoxTexts(), std::vector<QString>(Fact->Boxes.size()));
    for (const TEdit* Edit : Form->Edits)
        EXPECT_TRUE(Edit->isReadOnly());
    // Typing into an empty box of no record changes nothing.
    Click(Form->Edits[1]);
    QTest::keyClicks(Form->Edits[1], u"9"_s);
    EXPECT_EQ(BoxTexts(), std::vector<QString>(Fact->Boxes.size()));

    QInputMethodEvent Part;
    Part.setCommitString(Name.left(Name.size() - 1));
    Click(Field);
    QApplication::sendEvent(Field, &Part);
    EXPECT_EQ(Form->CurrentIndex(), -1);
    QInputMethodEvent Last;
    Last.setCommitString(Name.right(1));
    QApplication::sendEvent(Field, &Last);
    ASSERT_EQ(Form->ComboBox1->Text(), Name);
    EXPECT_EQ(Form->CurrentIndex(), 3);
    EXPECT_EQ(BoxTexts(), RecordTexts(Original, 3));
    EXPECT_FALSE(Form->Edits[0]->isReadOnly());

    Type(0, u"33"_s);
    EXPECT_TRUE(Messages().empty());
    Click(Form->Button3);
    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(Written)});
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 5, 0, 21);
    SetField(Expected, 3, 0, 33);
    EXPECT_EQ(OnDisk(), Expected);
}

// A restore loads the file again: no record is chosen, and the boxes show
// none rather than the values the file held before.
TEST_P(QuietTest, ARestoreEmptiesTheBoxes) {
    Load();
    Pick(1);
    Type(0, u"7"_s);
    Click(Form->Button3);
    Recorder.Choices = {0};
    Form->N1->trigger();
    EXPECT_EQ(Form->CurrentIndex(), -1);
    EXPECT_EQ(OnDisk(), Original);
    EXPECT_EQ(BoxTexts(), std::vector<QString>(Fact->Boxes.size()));
    for (const TEdit* Edit : Form->Edits)
        EXPECT_TRUE(Edit->isReadOnly());
}
