#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/recorder.h"
#include "row_name.h"
#include "window_support.h"

namespace {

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
    Form->DoCreate();
    EXPECT_EQ(Form->Steps, "constructor;create;");
}

TEST(FormTest, CreateThatThrowsIsReportedAndTheWindowStays) {
    struct TFailing : TForm {
        explicit TFailing(QWidget* Owner) : TForm(Owner) {
            OnCreate = [](TObject*) { throw Exception("作れません"); };
        }
    };
    TRecorder Recorder;
    std::unique_ptr<TFailing> Form(NewForm<TFailing>(nullptr));
    ASSERT_EQ(Recorder.Texts().size(), 1u);
    EXPECT_EQ(Recorder.Texts()[0], QStringLiteral("作れません."));
}

TEST(FormTest, OwnedWindowIsATopLevelDestroyedWithItsOwner) {
    auto* Owner = NewForm<TPlainForm>(nullptr);
    QPointer<TForm> Owned = NewForm<TPlainForm>(Owner);
    EXPECT_TRUE(Owned->isWindow());
    EXPECT_EQ(Owned->parentWidget(), Owner);
    delete Owner;
    EXPECT_TRUE(Owned.isNull());
}

TEST(FormBoundsTest, BeforeShowingTheDesignedFrameIsCounted) {
    std::unique_ptr<TForm> Form(NewForm<TPlainForm>(nullptr));
    EXPECT_EQ(Form->Width(), 379);
    EXPECT_EQ(Form->Height(), 444);
    EXPECT_EQ(Form->ClientWidth(), 371);
    EXPECT_EQ(Form->ClientHeight(), 417);

    Form->SetBorderStyle(bsDialog);
    EXPECT_EQ(Form->Width(), 377);
    EXPECT_EQ(Form->Height(), 442);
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
    Form->SetWidth(300);
    EXPECT_EQ(Form->Width(), 300);
    EXPECT_EQ(Form->frameGeometry().width(), 300);
    Form->SetLeft(-20);
    Form->SetTop(33);
    EXPECT_EQ(Form->Left(), -20);
    EXPECT_EQ(Form->Top(), 33);
}

TEST(FormBoundsTest, OuterSizeSetBeforeShowingIsKeptExactly) {
    std::unique_ptr<TForm> Form(NewForm<TPlainForm>(nullptr));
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
    Form->SetWidth(344);
    Form->SetHeight(302);
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_EQ(Form->Width(), 344);
    EXPECT_EQ(Form->Height(), 302);
    EXPECT_EQ(Form->frameGeometry().size(), QSize(344, 302));
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
}

struct TCentreRow {
    const char* Name;
    int ExtraWidth, ExtraHeight; // outer size relative to the screen's
};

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
    Form->SetLeft(500);
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_EQ(Form->Position(), poDesigned);
    EXPECT_EQ(Form->Left(), std::max(0, (Screen.width() - W) / 2));
    EXPECT_EQ(Form->Top(), std::max(0, (Screen.height() - H) / 2));
}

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
        QTimer::singleShot(0, Form.get(), [&] { Form->Close(); });
    });
    Form->ShowModal();
    EXPECT_EQ(Form->Closes, 2);
    EXPECT_EQ(Recorder.Texts().size(), 1u);
}
