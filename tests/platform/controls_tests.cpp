/*
 * Drives the combo box, edit box, button, radio group and status bar with simulated mouse and
 * keyboard input, and checks what they report and show. ControlsTest builds a new TControlsForm
 * for each test; its handlers append to Changes and Exits, so a test compares the whole list of
 * events, their order and number included. The window has to be active before the focus and key
 * steps, since Qt gives keyboard focus within the active window. Tests outside the fixture build
 * their own form, except the ElideTest rows, which call ElidePath directly.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "recorder.h"
#include "row_name.h"
#include "window_support.h"

namespace {

/// A window with a combo box of three items, two edit boxes and a button,
/// counting the events the way a window's handlers would see them.
class TControlsForm : public TPlainForm {
public:
    explicit TControlsForm(QWidget* Owner) : TPlainForm(Owner) {
        // Creation order matters: Qt's tab order follows it by default, and the tests count on Tab
        // going from Edit1 to Edit2.
        ComboBox1 = new TComboBox(this);
        ComboBox1->setGeometry(16, 16, 153, 23);
        Edit1 = new TEdit(this, QStringLiteral("0"));
        Edit1->setGeometry(64, 56, 65, 23);
        Edit2 = new TEdit(this, QStringLiteral("0"));
        Edit2->setGeometry(64, 96, 65, 23);
        Button1 = new TButton(this, QStringLiteral("クリアー"));
        Button1->setGeometry(16, 200, 185, 25);
        Bind(ComboBox1, &TComboBox::OnChange, this, &TControlsForm::ComboBox1Change);
        // Both edit boxes share one handler, so the Sender kept in Exits is what tells them apart.
        Bind(Edit1, &TEdit::OnExit, this, &TControlsForm::Edit1Exit);
        Bind(Edit2, &TEdit::OnExit, this, &TControlsForm::Edit1Exit);
    }

    void ComboBox1Change(TObject*) { Changes.push_back(ComboBox1->ItemIndex()); }
    void Edit1Exit(TObject* Sender) { Exits.push_back(Sender); }

    TComboBox* ComboBox1;
    TEdit* Edit1;
    TEdit* Edit2;
    TButton* Button1;
    std::vector<int> Changes;    // ItemIndex seen by each OnChange
    std::vector<TObject*> Exits; // Sender of each OnExit
};

class ControlsTest : public testing::Test {
protected:
    void SetUp() override {
        Form.reset(NewForm<TControlsForm>(nullptr));
        for (const char* Name : {"北条", "武田", "Oda"})
            Form->ComboBox1->Items.Add(QString::fromUtf8(Name));
        Form->Show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    /// Picks Index in the open list with the mouse, as the user does.
    void Pick(int Index) {
        TComboBox* Combo = Form->ComboBox1;
        Combo->showPopup();
        QAbstractItemView* View = Combo->view();
        // The list must be on screen before the click. A failed ASSERT here leaves only Pick; the
        // calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(View->window()));
        const QRect Item = View->visualRect(View->model()->index(Index, 0));
        QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, Item.center());
    }

    std::unique_ptr<TControlsForm> Form;
};

} // namespace

// Qt's currentIndexChanged would stay silent on the second pick, as the index is 1 both times.
// OnChange has to report the pick itself, hence {1, 1}.
TEST_F(ControlsTest, ComboPickFiresEvenForTheSameItem) {
    Pick(1);
    Pick(1);
    EXPECT_EQ(Form->Changes, (std::vector<int>{1, 1}));
    EXPECT_EQ(Form->ComboBox1->Text(), QStringLiteral("武田"));
}

TEST_F(ControlsTest, ComboTypingFiresWithNoItemChosenAndInsertsNothing) {
    Pick(2);
    // With everything selected, the first key replaces the old text in one change, so three keys
    // give three events. Each one sees -1, although the finished text equals item 2.
    Form->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(Form->ComboBox1->lineEdit(), QStringLiteral("Oda"));
    // Return finds the typed text among the items in Qt; here it does nothing.
    QTest::keyClick(Form->ComboBox1->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form->Changes, (std::vector<int>{2, -1, -1, -1}));
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form->ComboBox1->Text(), QStringLiteral("Oda"));
    // By default an editable QComboBox adds typed text to its list on Return; the count shows that
    // this one does not.
    EXPECT_EQ(Form->ComboBox1->Items.Count(), 3);
}

TEST_F(ControlsTest, ComboLeftAfterTypingAnItemsNameChoosesNothing) {
    // Qt looks the typed text up among the items when its editing ends (any
    // case) and picks the match; the system's combo box picks nothing.
    Form->ComboBox1->setFocus();
    QTest::keyClicks(Form->ComboBox1->lineEdit(), QStringLiteral("Oda"));
    QTest::keyClick(Form->ComboBox1->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(Form->Changes, (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form->ComboBox1->Text(), QStringLiteral("Oda"));
}

TEST_F(ControlsTest, ComboPickAfterTypingShowsTheItemAgain) {
    Pick(1);
    Form->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(Form->ComboBox1->lineEdit(), QStringLiteral("xyz"));
    // Picks the row that was chosen before the typing. The typing had reset the index to -1, and
    // "xyz" must give way to the item's text.
    Pick(1);
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), 1);
    EXPECT_EQ(Form->ComboBox1->Text(), QStringLiteral("武田"));
    EXPECT_EQ(Form->Changes, (std::vector<int>{1, -1, -1, -1, 1}));
}

TEST_F(ControlsTest, ComboChangedByTheProgramFiresNothing) {
    TComboBox* Combo = Form->ComboBox1;
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_EQ(Combo->Text(), QString());
    Combo->SetItemIndex(2);
    EXPECT_EQ(Combo->ItemIndex(), 2);
    EXPECT_EQ(Combo->Text(), QStringLiteral("Oda"));
    // Unlike typing, SetText leaves the index alone: the box shows "abc" while ItemIndex still
    // says 2.
    Combo->SetText(QStringLiteral("abc"));
    EXPECT_EQ(Combo->ItemIndex(), 2);
    Combo->SetItemIndex(-1);
    EXPECT_EQ(Combo->Text(), QString());
    Combo->Items.Clear();
    EXPECT_EQ(Combo->Items.Count(), 0);
    // A plain QComboBox chooses the first item added to an empty list; here nothing may become
    // chosen.
    Combo->Items.Add(QStringLiteral("今川"));
    EXPECT_EQ(Combo->ItemIndex(), -1);
    EXPECT_EQ(Combo->Text(), QString());
    EXPECT_TRUE(Form->Changes.empty());
}

// There is a single undo step, and undoing it swaps the texts: the first Undo turns "12" into "0",
// the second turns it back into "12". It also works while another control has the focus.
TEST_F(ControlsTest, EditUndoTakesBackTheLastActionAndRedoesIt) {
    TEdit* Edit = Form->Edit1;
    Edit->setFocus(Qt::TabFocusReason);
    Edit->selectAll();
    QTest::keyClicks(Edit, QStringLiteral("12"));
    Form->Edit2->setFocus(Qt::TabFocusReason);
    Edit->Undo();
    EXPECT_EQ(Edit->Text(), QStringLiteral("0"));
    Edit->Undo();
    EXPECT_EQ(Edit->Text(), QStringLiteral("12"));

    // A new focus starts a new action: the undo goes back to "12", not "0".
    Edit->setFocus(Qt::TabFocusReason);
    // Focus by Tab selects the whole text; moving to the end drops the selection, so "3" is added
    // and gives "123".
    Edit->end(false);
    QTest::keyClicks(Edit, QStringLiteral("3"));
    Edit->Undo();
    EXPECT_EQ(Edit->Text(), QStringLiteral("12"));
    // Typing after an undo is a new action too.
    QTest::keyClicks(Edit, QStringLiteral("4"));
    QTest::keyClick(Edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Edit->Text(), QStringLiteral("12"));
}

TEST_F(ControlsTest, EditTextSetByTheProgramIsNeverUndone) {
    TEdit* Edit = Form->Edit1;
    Edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(Edit, QStringLiteral("5"));
    // Setting the text drops the step recorded for "5", so Undo has nothing to go back to.
    Edit->SetText(QStringLiteral("100"));
    EXPECT_FALSE(Edit->CanUndo());
    Edit->Undo();
    EXPECT_EQ(Edit->Text(), QStringLiteral("100"));
    Form->Edit2->Undo(); // never edited
    EXPECT_EQ(Form->Edit2->Text(), QStringLiteral("0"));
}

TEST_F(ControlsTest, EditExitsOnTabClickAndProgrammaticFocus) {
    Form->Edit1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Form->Edit1, Qt::Key_Tab);
    ASSERT_TRUE(Form->Edit2->hasFocus());
    // The click gives the focus to the button, which is Edit2's exit. Moving on to Edit1 adds
    // nothing, since the button has no OnExit bound, and Edit2 still has the focus at the end.
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    Form->Edit1->setFocus(Qt::OtherFocusReason);
    Form->Edit2->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(Form->Exits, (std::vector<TObject*>{Form->Edit1, Form->Edit2, Form->Edit1}));
}

TEST_F(ControlsTest, EditDoesNotExitWhenTheWindowIsDeactivated) {
    Form->Edit1->setFocus(Qt::OtherFocusReason);
    TPlainForm Other(nullptr);
    Other.Show();
    // Qt sends a focus-out event to the box here too, so OnExit cannot simply follow that event.
    Other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
    EXPECT_TRUE(Form->Exits.empty());

    // Back to the window, the focus returns to the box; leaving it then exits.
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    EXPECT_TRUE(Form->Exits.empty());
    // Sent to whichever control has the focus, so the check of Exits also fails if the focus did
    // not return to Edit1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(Form->Exits, (std::vector<TObject*>{Form->Edit1}));
}

TEST_F(ControlsTest, ExceptionInAHandlerIsReportedAndTheProgramGoesOn) {
    TRecorder Recorder;
    int Reached = 0;
    struct THandlers : QObject {
        int* Reached;
        void Button1Click(TObject*) {
            ++*Reached;
            // Qt does not support exceptions passing through its event code, so this one has to be
            // caught around the handler.
            throw EConvertError("'abc' は整数ではありません");
        }
    } Handlers;
    Handlers.Reached = &Reached;
    Bind(Form->Button1, &TButton::clicked, &Handlers, &THandlers::Button1Click);
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    // The second click shows that the handler stays connected after it has thrown.
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_EQ(Reached, 2);
    ASSERT_EQ(Recorder.Calls.size(), 2u);
    EXPECT_EQ(Recorder.Calls[0].Text, QStringLiteral("'abc' は整数ではありません."));
    EXPECT_EQ(Recorder.Calls[0].Caption, Application->Title());
    EXPECT_EQ(Recorder.Calls[0].Flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(Recorder.Calls[0].Kind, TPromptCall::MessageBoxCall);
}

TEST(RadioGroupTest, NothingChosenUntilTheUserChooses) {
    TPlainForm Form(nullptr);
    auto* Group = new TRadioGroup(&Form);
    Group->setGeometry(16, 8, 185, 105);
    Group->Items.Add(QStringLiteral("国データ"));
    Group->Items.Add(QStringLiteral("武将データ"));
    Form.Show();
    ASSERT_TRUE(WaitShown(&Form));
    EXPECT_EQ(Group->ItemIndex(), -1);
    auto* Second = Group->findChildren<QAbstractButton*>().at(1);
    // Clicks near the left edge, where the round mark is: a radio button may ignore clicks in the
    // space beyond its label.
    QTest::mouseClick(Second, Qt::LeftButton, {}, QPoint(5, Second->height() / 2));
    EXPECT_EQ(Group->ItemIndex(), 1);
    // Takes more than unchecking the button, since Qt keeps one button of an exclusive set
    // checked.
    Group->SetItemIndex(-1);
    EXPECT_EQ(Group->ItemIndex(), -1);
}

TEST(StatusBarTest, PanelTextAndBottomEdge) {
    TPlainForm Form(nullptr);
    auto* Bar = new TStatusBar(&Form);
    Bar->setGeometry(0, 398, 371, 19);
    EXPECT_EQ(Bar->AddPanel(500), 0);
    Bar->SetPanelText(0, QStringLiteral("/tmp/savedat.tvk"));
    EXPECT_EQ(Bar->PanelText(0), QStringLiteral("/tmp/savedat.tvk"));
    // A panel that was not added reads as empty text.
    EXPECT_EQ(Bar->PanelText(1), QString());
    Form.SetClientSize(400, 500);
    Form.Show();
    ASSERT_TRUE(WaitShown(&Form));
    // The bar moves to the bottom of the form and takes its width: the top is 500 - 19 = 481, and
    // only the height of 19 is kept.
    EXPECT_EQ(Bar->geometry(), QRect(0, 481, 400, 19));
}

// Return presses the control that has the focus, once per stroke, as the
// system's windows do; a disabled button takes no stroke.
TEST(KeyboardTest, ReturnPressesTheFocusedButtonAndChoosesTheFocusedItem) {
    TPlainForm Form(nullptr);
    auto* Group = new TRadioGroup(&Form);
    Group->setGeometry(16, 8, 185, 105);
    Group->Items.Add(QStringLiteral("国データ"));
    Group->Items.Add(QStringLiteral("武将データ"));
    auto* Button = new TButton(&Form, QStringLiteral("次の画面へ"));
    Button->setGeometry(16, 128, 185, 25);
    int Clicks = 0;
    int Choices = 0;
    QObject::connect(Button, &TButton::clicked, [&] { ++Clicks; });
    QObject::connect(Group, &TRadioGroup::OnClick, [&] { ++Choices; });
    Form.Show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));

    auto* Second = Group->findChildren<QAbstractButton*>().at(1);
    Second->setFocus();
    QTest::keyClick(Second, Qt::Key_Return);
    EXPECT_EQ(Group->ItemIndex(), 1);
    EXPECT_EQ(Choices, 1);

    Button->setFocus();
    QTest::keyClick(Button, Qt::Key_Return);
    QTest::keyClick(Button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Clicks, 2);
    // A press without its release already counts and brings Clicks to 3. The event built next has
    // the auto-repeat flag set, as when the key is held down, and must add nothing.
    QTest::keyPress(Button, Qt::Key_Return);
    QKeyEvent Repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(Button, &Repeat);
    EXPECT_EQ(Clicks, 3);
    Button->setEnabled(false);
    QTest::keyClick(Button, Qt::Key_Return);
    EXPECT_EQ(Clicks, 3);
}

// The designed black is the text of an enabled control; a disabled one is
// drawn in the platform's disabled colour, and so are the controls in it.
TEST(FontTest, DisabledControlsKeepThePlatformsDisabledText) {
    TPlainForm Form(nullptr);
    auto* Panel = new TPanel(&Form);
    auto* Inner = new TComboBox(Panel);
    auto* Button = new TButton(&Form, QStringLiteral("クリアー"));
    // Inner is left out on purpose: it has to take its colours from the panel it sits in.
    for (QWidget* Control : {static_cast<QWidget*>(Panel), static_cast<QWidget*>(Button)})
        SetControlFont(Control, DesignFont(ProportionalFace(), 15, true), Qt::red);
    const QPalette Platform = QApplication::palette(Button);
    for (const QWidget* Control : {static_cast<QWidget*>(Button), static_cast<QWidget*>(Inner)}) {
        const QPalette Colours = Control->palette();
        for (const QPalette::ColorRole Role : {QPalette::ButtonText, QPalette::Text}) {
            EXPECT_EQ(Colours.color(QPalette::Active, Role), QColor(Qt::red));
            EXPECT_EQ(Colours.color(QPalette::Inactive, Role), QColor(Qt::red));
            EXPECT_EQ(Colours.color(QPalette::Disabled, Role),
                      Platform.color(QPalette::Disabled, Role));
        }
    }
    // If the platform's disabled colour were red as well, the checks above could not tell the two
    // apart.
    EXPECT_NE(Platform.color(QPalette::Disabled, QPalette::ButtonText), QColor(Qt::red));
}

struct TElideRow {
    const char* Name;
    const char* Text;
    int Width;         ///< in widths of "M"
    const char* Shown; ///< "=" for the text unchanged
};

void PrintTo(const TElideRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class ElideTest : public testing::TestWithParam<TElideRow> {};

// A path too long for its room loses the middle of its folders, never its
// file name while that fits.
TEST_P(ElideTest, KeepsTheFileName) {
    const TElideRow& Row = GetParam();
    QFont Font(QStringLiteral("DejaVu Sans Mono"));
    // Steers Qt to another fixed-width face where the named one is not installed, so that a width
    // counted in "M" still means a number of characters.
    Font.setStyleHint(QFont::Monospace);
    Font.setFixedPitch(true);
    Font.setPixelSize(12);
    const QFontMetrics Metrics(Font);
    const QString Text = QString::fromUtf8(Row.Text);
    const QString Shown = ElidePath(Text, Metrics, Row.Width * Metrics.horizontalAdvance(u'M'));
    EXPECT_LE(Metrics.horizontalAdvance(Shown), Row.Width * Metrics.horizontalAdvance(u'M'));
    if (std::string(Row.Shown) == "=") {
        EXPECT_EQ(Shown, Text);
        return;
    }
    const QString Expected = QString::fromUtf8(Row.Shown);
    // A leading "*" asks only for the end of the text, as the place where the folders are cut may
    // vary with the font.
    if (Expected.startsWith(u'*'))
        EXPECT_TRUE(Shown.endsWith(Expected.mid(1))) << Shown.toStdString();
    else
        EXPECT_EQ(Shown.section(QStringLiteral("…"), 1), Expected) << Shown.toStdString();
    EXPECT_TRUE(Shown.contains(QStringLiteral("…"))) << Shown.toStdString();
}

// Each width stands for about as many characters: the first path has 16 and fits in 20, the second
// has 52 for 30. In the last row the name alone has 35 for 10, so the name itself is cut and only
// its end has to remain.
INSTANTIATE_TEST_SUITE_P(
    Rows, ElideTest,
    testing::Values(TElideRow{"Fits", "/tmp/savedat.tvk", 20, "="},
                    TElideRow{"LongFolders", "/home/u/.wine/drive_c/Program Files/Game/savedat.tvk",
                              30, "*/savedat.tvk"},
                    TElideRow{"WindowsPath", "C:\\Program Files\\Game\\SAVE1\\savedat.tvk", 25,
                              "*\\savedat.tvk"},
                    TElideRow{"NameTooLong", "/a/very_long_save_file_name_indeed.tvk", 10,
                              "*ed.tvk"}),
    RowName);

// The bar cuts what its panel cannot show, while PanelText stays whole.
TEST(StatusBarTest, LongTextIsCutToTheVisiblePart) {
    TPlainForm Form(nullptr);
    auto* Bar = new TStatusBar(&Form);
    Bar->setGeometry(0, 398, 371, 19);
    // The panel may be wider than the bar. The room that counts ends at the bar's right edge,
    // which is what the width check on Cell measures.
    Bar->AddPanel(500);
    const QString Path = QStringLiteral("（変更あり） /home/player/.wine/drive_c/Program "
                                        "Files/Tavrokan/Miredal/SAVE1/savedat.tvk");
    Bar->SetPanelText(0, Path);
    Form.Show();
    ASSERT_TRUE(WaitShown(&Form));
    EXPECT_EQ(Bar->PanelText(0), Path);
    const auto* Cell = Bar->findChild<QLabel*>();
    ASSERT_NE(Cell, nullptr);
    EXPECT_TRUE(Cell->text().endsWith(QStringLiteral("/savedat.tvk")));
    EXPECT_TRUE(Cell->text().startsWith(QStringLiteral("（変更あり） /home")));
    EXPECT_LE(Cell->fontMetrics().horizontalAdvance(Cell->text()), Bar->width() - Cell->x());
    const QString Narrow = Cell->text();
    Form.SetWidth(700);
    // Lets the event loop carry out the resize before the label is read again.
    QTest::qWait(20);
    // A longer text shows that the cut is made anew from the whole path; text already cut could
    // not grow back.
    EXPECT_GT(Cell->text().size(), Narrow.size());
    EXPECT_TRUE(Cell->text().endsWith(QStringLiteral("/savedat.tvk")));
}
