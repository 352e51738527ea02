/*
 * Checks the lifecycle and geometry of forms: creation, ownership, bounds, centring, closing,
 * modal loops and fitting to the screen. Forms come from NewForm, which runs the create handler
 * once the constructor body is done, so a handler has to be assigned inside the constructor.
 * Geometry tests set bounds first, then call Show and WaitShown, and only then compare, because
 * showing replaces the designed frame and may move or shrink the window. TRecorder collects the
 * messages that throwing handlers give rise to, and it has to exist before the throw. TClosingForm
 * lets a test switch its close behaviour between attempts.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/application.h"
#include "platform/controls.h"
#include "recorder.h"
#include "row_name.h"
#include "window_support.h"

namespace {

// The whole primary screen, which the centring tests reckon with; the fitting tests use the
// available area instead, which leaves out panels and docks.
QSize ScreenSize() {
    return QGuiApplication::primaryScreen()->size();
}

/// Notes the order of its construction steps.
class TOrderForm : public TForm {
public:
    explicit TOrderForm(QWidget* Owner) : TForm(Owner) {
        OnCreate = [this](TObject* Sender) {
            Steps += "create;";
            CreateSender = Sender;
        };
        // Runs after the handler is assigned but before it is called, so Steps tells whether
        // creation waited for the whole constructor body.
        Steps += "constructor;";
    }
    std::string Steps;
    TObject* CreateSender = nullptr;
};

/// A close handler scripted by the test.
class TClosingForm : public TPlainForm {
public:
    explicit TClosingForm(QWidget* Owner) : TPlainForm(Owner) {
        OnClose = [this](TObject*, TCloseAction& Action) {
            // Counted before the throw, so Closes holds attempts, abandoned ones included.
            ++Closes;
            if (Throw)
                throw Exception("閉じられません");
            Action = NextAction;
        };
    }
    bool Throw = false;
    TCloseAction NextAction = caHide;
    int Closes = 0;
};

} // namespace

TEST(FormTest, CreateRunsAfterTheConstructorBody) {
    std::unique_ptr<TOrderForm> Form(NewForm<TOrderForm>(nullptr));
    EXPECT_EQ(Form->Steps, "constructor;create;");
    EXPECT_EQ(Form->CreateSender, Form.get());
    // A second DoCreate must not run the handler again: Steps would otherwise end in a second
    // "create;".
    Form->DoCreate();
    EXPECT_EQ(Form->Steps, "constructor;create;");
}

TEST(FormTest, CreateThatThrowsIsReportedAndTheWindowStays) {
    struct TFailing : TForm {
        explicit TFailing(QWidget* Owner) : TForm(Owner) {
            OnCreate = [](TObject*) { throw Exception("作れません"); };
        }
    };
    // Stands before NewForm because the handler already throws inside that call.
    TRecorder Recorder;
    std::unique_ptr<TFailing> Form(NewForm<TFailing>(nullptr));
    ASSERT_EQ(Recorder.Texts().size(), 1u);
    // The report adds a full stop to the exception's own text.
    EXPECT_EQ(Recorder.Texts()[0], QStringLiteral("作れません."));
}

TEST(FormTest, OwnedWindowIsATopLevelDestroyedWithItsOwner) {
    // Kept as a raw pointer because the test deletes the owner itself. The QPointer to the owned
    // form turns null when that form is destroyed, so it can be asked afterwards.
    auto* Owner = NewForm<TPlainForm>(nullptr);
    QPointer<TForm> Owned = NewForm<TPlainForm>(Owner);
    EXPECT_TRUE(Owned->isWindow());
    EXPECT_EQ(Owned->parentWidget(), Owner);
    delete Owner;
    EXPECT_TRUE(Owned.isNull());
}

TEST(FormBoundsTest, BeforeShowingTheDesignedFrameIsCounted) {
    std::unique_ptr<TForm> Form(NewForm<TPlainForm>(nullptr));
    // The designed frame adds 8 to the width and 27 to the height: 371 + 8 = 379 and 417 + 27 =
    // 444. With bsDialog it adds 6 and 25, giving 377 and 442 for the same client.
    EXPECT_EQ(Form->Width(), 379);
    EXPECT_EQ(Form->Height(), 444);
    EXPECT_EQ(Form->ClientWidth(), 371);
    EXPECT_EQ(Form->ClientHeight(), 417);

    Form->SetBorderStyle(bsDialog);
    EXPECT_EQ(Form->Width(), 377);
    EXPECT_EQ(Form->Height(), 442);
}

// A resizable window takes no size below its designed client size, neither
// from the user nor from a stored placement.
TEST(FormBoundsTest, ResizableWindowKeepsItsDesignedSizeAtLeast) {
    std::unique_ptr<TForm> Form(NewForm<TPlainForm>(nullptr));
    Form->SetWidth(100);
    Form->SetHeight(50);
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_EQ(Form->ClientWidth(), 371);
    EXPECT_EQ(Form->ClientHeight(), 417);
    // Qt's resize takes the client size, without the frame, so 200 by 200 is held at the minimum
    // of 371 by 417 while 500 by 600 passes.
    Form->resize(200, 200);
    EXPECT_EQ(Form->ClientWidth(), 371);
    EXPECT_EQ(Form->ClientHeight(), 417);
    Form->resize(500, 600);
    EXPECT_EQ(Form->ClientWidth(), 500);
}

TEST(FormBoundsTest, ShownWindowReportsItsRealFrame) {
    // Whatever frame the platform reports (none under Xvfb alone, a thin
    // one offscreen) replaces the designed one; the designed client stays.
    std::unique_ptr<TForm> Form(NewForm<TPlainForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_EQ(Form->ClientWidth(), 371);
    EXPECT_EQ(Form->ClientHeight(), 417);
    EXPECT_EQ(Form->Width(), Form->frameGeometry().width());
    EXPECT_EQ(Form->Height(), Form->frameGeometry().height());
    EXPECT_EQ(Form->Left(), Form->frameGeometry().left());
    // SetWidth means the outer width, also once the real frame is known: the client takes what the
    // frame leaves of 400.
    Form->SetWidth(400);
    EXPECT_EQ(Form->Width(), 400);
    EXPECT_EQ(Form->frameGeometry().width(), 400);
    Form->SetLeft(-20);
    Form->SetTop(33);
    EXPECT_EQ(Form->Left(), -20);
    EXPECT_EQ(Form->Top(), 33);
}

TEST(FormBoundsTest, OuterSizeSetBeforeShowingIsKeptExactly) {
    std::unique_ptr<TForm> Form(NewForm<TPlainForm>(nullptr));
    // Without this the first showing would centre the form and lose the 11 and 12 set below, as
    // CentreTest shows.
    Form->SetPosition(poDesigned);
    Form->SetBounds(11, 12, 379, 444);
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_EQ(Form->Left(), 11);
    EXPECT_EQ(Form->Top(), 12);
    EXPECT_EQ(Form->Width(), 379);
    EXPECT_EQ(Form->Height(), 444);
}

TEST(FormBoundsTest, FixedDialogKeepsItsSizeAcrossRestore) {
    std::unique_ptr<TForm> Form(NewForm<TPlainForm>(nullptr));
    Form->SetBorderStyle(bsDialog);
    Form->SetClientSize(344, 302);
    // By the dialog's designed frame the client size above makes an outer 350 by 327. Setting the
    // outer size to 344 by 302 takes the client below that, which a fixed dialog must accept
    // although a resizable window would not.
    Form->SetWidth(344);
    Form->SetHeight(302);
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_EQ(Form->Width(), 344);
    EXPECT_EQ(Form->Height(), 302);
    EXPECT_EQ(Form->frameGeometry().size(), QSize(344, 302));
    // Equal minimum and maximum sizes leave the user nothing to resize.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
}

struct TCentreRow {
    const char* Name;
    int ExtraWidth, ExtraHeight; // outer size relative to the screen's
};

// GoogleTest finds this by the row's type and so names the row in a failure instead of dumping its
// bytes.
void PrintTo(const TCentreRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class CentreTest : public testing::TestWithParam<TCentreRow> {};

TEST_P(CentreTest, FirstShowingCentresByTheIntegerRule) {
    const QSize Screen = ScreenSize();
    const int W = Screen.width() + GetParam().ExtraWidth;
    const int H = Screen.height() + GetParam().ExtraHeight;
    std::unique_ptr<TForm> Form(NewForm<TPlainForm>(nullptr));
    Form->SetWidth(W);
    Form->SetHeight(H);
    // A left edge that centring has to override.
    Form->SetLeft(500);
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    // Centring happens once: the position falls back to poDesigned, so later showings have no
    // reason to centre again.
    EXPECT_EQ(Form->Position(), poDesigned);
    EXPECT_EQ(Form->Left(), std::max(0, (Screen.width() - W) / 2));
    EXPECT_EQ(Form->Top(), std::max(0, (Screen.height() - H) / 2));
}

// The margins are halved towards zero and never go negative. Smaller leaves 421 and 183, giving
// 210 and 91; OddRemainder leaves 1 and 3, giving 0 and 1; WiderThanScreen gives -150 and -5, both
// raised to 0.
INSTANTIATE_TEST_SUITE_P(Rows, CentreTest,
                         testing::Values(TCentreRow{"Smaller", -421, -183},
                                         TCentreRow{"OddRemainder", -1, -3},
                                         TCentreRow{"SameAsScreen", 0, 0},
                                         TCentreRow{"WiderThanScreen", 300, 10}),
                         RowName);

TEST(FormCloseTest, CloseHandlerThatThrowsAbandonsTheClose) {
    TRecorder Recorder;
    std::unique_ptr<TClosingForm> Form(NewForm<TClosingForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    Form->Throw = true;
    EXPECT_FALSE(Form->Close());
    EXPECT_TRUE(Form->isVisible());
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls[0].Text, QStringLiteral("閉じられません."));
    EXPECT_EQ(Recorder.Calls[0].Flags, MB_OK | MB_ICONSTOP);

    Form->Throw = false;
    EXPECT_TRUE(Form->Close());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->Closes, 2);
}

TEST(FormCloseTest, CloseActionNoneKeepsTheWindow) {
    std::unique_ptr<TClosingForm> Form(NewForm<TClosingForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    Form->NextAction = caNone;
    EXPECT_FALSE(Form->Close());
    EXPECT_TRUE(Form->isVisible());
}

TEST(FormModalTest, ShowModalReturnsWhenTheWindowClosesAndKeepsIt) {
    std::unique_ptr<TClosingForm> Form(NewForm<TClosingForm>(nullptr));
    bool ModalWhileShown = false;
    // Queued before ShowModal because that call blocks: the timer can fire only inside the modal
    // loop.
    QTimer::singleShot(0, Form.get(), [&] {
        ModalWhileShown = QApplication::activeModalWidget() == Form.get();
        Form->Close();
    });
    EXPECT_EQ(Form->ShowModal(), mrCancel);
    EXPECT_TRUE(ModalWhileShown);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->Closes, 1);
}

TEST(FormModalTest, AbandonedCloseKeepsTheModalLoopRunning) {
    std::unique_ptr<TClosingForm> Form(NewForm<TClosingForm>(nullptr));
    TRecorder Recorder;
    Form->Throw = true;
    QTimer::singleShot(0, Form.get(), [&] {
        Form->Close();
        Form->Throw = false;
        // The second close waits for a later turn of the loop, so it comes only if the abandoned
        // first close left the loop running. Closes then reaches 2, with one message from the
        // throw.
        QTimer::singleShot(0, Form.get(), [&] { Form->Close(); });
    });
    Form->ShowModal();
    EXPECT_EQ(Form->Closes, 2);
    EXPECT_EQ(Recorder.Texts().size(), 1u);
}

struct TFitRow {
    const char* Name;
    int Left, Top, Width, Height; ///< as set before the first showing
    TPosition Position;
    int ClientMinWidth, ClientMinHeight; ///< the designed client size
};

void PrintTo(const TFitRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class FitTest : public testing::TestWithParam<TFitRow> {};

/// A window designed larger than the screen (a 2× scale) or placed where no
/// screen is: it opens within the available area, its title bar reachable,
/// and may be made as small as that area.
class TSizedForm : public TForm {
public:
    explicit TSizedForm(QWidget* Owner) : TForm(Owner) {}
};

TEST_P(FitTest, WindowOpensWithinTheAvailableArea) {
    const TFitRow& Row = GetParam();
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    std::unique_ptr<TSizedForm> Form(NewForm<TSizedForm>(nullptr));
    Form->SetClientSize(Row.ClientMinWidth, Row.ClientMinHeight);
    Form->SetPosition(Row.Position);
    Form->SetBounds(Row.Left, Row.Top, Row.Width, Row.Height);
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    // Lets events queued by the showing run, so that late moves and resizes are in the bounds read
    // below.
    QTest::qWait(20);
    const QRect Outer(Form->Left(), Form->Top(), Form->Width(), Form->Height());
    EXPECT_TRUE(Area.contains(Outer))
        << Outer.x() << "," << Outer.y() << " " << Outer.width() << "x" << Outer.height();
    // Qt's minimum size leaves out the frame, so outer minus client width is added. A designed
    // minimum of 1600 therefore has to come down on a narrower screen.
    EXPECT_LE(Form->minimumWidth() + Form->Width() - Form->ClientWidth(), Area.width());
    EXPECT_LE(Form->minimumHeight() + Form->Height() - Form->ClientHeight(), Area.height());
}

// HugeStoredValues sits at the limits of int: its top of 5 plus a height of 2147483647 no longer
// fits, so fitting cannot simply add the two.
INSTANTIATE_TEST_SUITE_P(
    Rows, FitTest,
    testing::Values(TFitRow{"TallerThanTheScreen", 10, 10, 379, 834, poDesigned, 371, 417},
                    TFitRow{"DesignedTwiceTheScreen", 0, 0, 1608, 1234, poScreenCenter, 1600, 1200},
                    TFitRow{"OnARemovedScreen", 3000, 200, 379, 444, poDesigned, 371, 417},
                    TFitRow{"AboveTheScreen", 100, -2000, 379, 444, poDesigned, 371, 417},
                    TFitRow{"HugeStoredValues", -2147483647, 5, 2147483647, 2147483647, poDesigned,
                            371, 417}),
    RowName);

// A window partly off the screen whose title bar can still be reached stays
// where it was put, as a placement stored there says.
TEST(FitTest, ReachableWindowStaysWhereItWasPut) {
    std::unique_ptr<TForm> Form(NewForm<TPlainForm>(nullptr));
    Form->SetPosition(poDesigned);
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect's right is the last column inside, so 101 columns stay visible: on an area 800 wide
    // from 0, those from 699 to 799.
    Form->SetBounds(Area.right() - 100, Area.bottom() - 100, 379, 444);
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_EQ(Form->Left(), Area.right() - 100);
    EXPECT_EQ(Form->Top(), Area.bottom() - 100);
    EXPECT_EQ(Form->Width(), 379);
    EXPECT_EQ(Form->Height(), 444);
}
