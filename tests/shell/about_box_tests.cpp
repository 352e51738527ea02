// The About box: its layout, the rolling credits frame by frame, and its
// opening and closing as the editors do it.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QTimer>

#include "config_folder.h"
#include "platform/platform.h"
#include "recorder.h"
#include "row_name.h"
#include "shell/about_box.h"
#include "shell/placement_store.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Every line of the credits: pitch 15 + 4 at 96 pixels per inch, 23 lines.
constexpr int Pitch = 19;
constexpr int LineCount = 23;
// A pass: the offsets 0 .. -437.
constexpr int Pass = LineCount * Pitch + 1;

struct TBoxDeleter {
    void operator()(TfrmAboutMan* Box) const { delete Box; }
};
using TBox = std::unique_ptr<TfrmAboutMan, TBoxDeleter>;

TBox OpenBox() {
    return TBox(NewForm<TfrmAboutMan>(nullptr));
}

void Tick(TfrmAboutMan& Box, int Times) {
    for (int I = 0; I < Times; ++I)
        Box.Timer1Timer(Box.Timer1);
}

QImage Frame(TfrmAboutMan& Box) {
    return Box.pbxView->Canvas()->Bitmap().convertToFormat(QImage::Format_RGB32);
}

QImage Background(TfrmAboutMan& Box) {
    return Box.imgBack->Picture().convertToFormat(QImage::Format_RGB32);
}

bool IsBlack(QRgb P) {
    return qRed(P) == 0 && qGreen(P) == 0 && qBlue(P) == 0;
}

// The grey of the shadow, or the shadow partly under black text: red, green
// and blue (all but) equal and no lighter than the shadow's 128.
bool IsNeutralShadow(QRgb P) {
    return std::abs(qRed(P) - qGreen(P)) <= 2 && std::abs(qGreen(P) - qBlue(P)) <= 2 &&
           qRed(P) <= 130;
}

// Text wholly covering a pixel, give or take the rounding of the blend.
bool IsNearlyBlack(QRgb P) {
    return qRed(P) <= 3 && qGreen(P) <= 3 && qBlue(P) <= 3;
}

// A fixture with its own placement store, so that no test sees another's.
class AboutBoxTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Config.IsValid()); }
    TConfigFolder Config;
};

} // namespace

TEST_F(AboutBoxTest, IsBuiltFromItsLayout) {
    // Built but not yet created: the timer waits for FormCreate.
    TBox Box(new TfrmAboutMan(nullptr));
    EXPECT_FALSE(Box->Timer1->Enabled());
    EXPECT_EQ(Box->Caption(), u"About..."_s);
    EXPECT_EQ(Box->BorderStyle(), bsDialog);
    EXPECT_EQ(Box->ClientWidth(), 344);
    EXPECT_EQ(Box->ClientHeight(), 302);
    EXPECT_EQ(Box->Position(), poScreenCenter);

    struct TPlace {
        QWidget* Control;
        QWidget* Parent;
        QRect Geometry;
        bool Visible;
    };
    const TPlace Places[] = {
        {Box->Panel1, Box.get(), {12, 4, 317, 257}, true},
        {Box->imgBack, Box->Panel1, {8, 52, 300, 200}, false},
        {Box->Image2, Box->Panel1, {12, 12, 32, 32}, true},
        {Box->pbxView, Box->Panel1, {8, 52, 300, 200}, true},
        {Box->Button1, Box.get(), {120, 268, 101, 25}, true},
        {Box->Memo1, Box.get(), {20, 224, 301, 29}, false},
    };
    for (const TPlace& Place : Places) {
        SCOPED_TRACE(Place.Control->objectName().toStdString());
        EXPECT_EQ(Place.Control->parentWidget(), Place.Parent);
        EXPECT_EQ(Place.Control->geometry(), Place.Geometry);
        EXPECT_EQ(Place.Control->isVisibleTo(Box.get()), Place.Visible);
    }
    EXPECT_EQ(Box->Button1->text(), u"OK"_s);
    EXPECT_EQ(Box->Label1->parentWidget(), Box->Panel1);
    EXPECT_EQ(Box->Label1->text(), u"Ａｂｏｕｔ 情報"_s);
    EXPECT_EQ(Box->Label1->pos(), QPoint(112, 20));
    EXPECT_TRUE(Box->Label1->font().bold());
    EXPECT_TRUE(Box->Label1->font().italic());
    EXPECT_EQ(Box->Label1->font().pixelSize(), 15);
    EXPECT_EQ(Box->Memo1->font().family(), u"ＭＳ ゴシック"_s);
    EXPECT_EQ(Box->Memo1->font().pixelSize(), 15);
    EXPECT_TRUE(Box->Memo1->font().italic());
    EXPECT_EQ(Box->imgBack->Picture().size(), QSize(300, 200));
    EXPECT_EQ(Box->Image2->Picture().size(), QSize(32, 32));
}

TEST_F(AboutBoxTest, HoldsTheCreditsLines) {
    TBox Box = OpenBox();
    const TMemoLines& Lines = Box->Memo1->Lines;
    ASSERT_EQ(Lines.Count(), LineCount);
    for (int I = 0; I < 11; ++I)
        EXPECT_EQ(Lines[I], QString()) << "line " << I + 1;
    EXPECT_EQ(Lines[11], QString(11, u' ') + u"\u3000Tavrokan"_s);
    EXPECT_EQ(Lines[12], QString(11, u' ') + u"～Miredal～"_s);
    EXPECT_EQ(Lines[13], QString());
    EXPECT_EQ(Lines[14], QString(11, u' ') + u"改造プログラム"_s);
    EXPECT_EQ(Lines[15], QString());
    EXPECT_EQ(Lines[16], QString(12, u' ') + u"Version 1.00"_s);
    EXPECT_EQ(Lines[17], QString());
    EXPECT_EQ(Lines[18], u"   Mired by the Mired developers"_s);
    EXPECT_EQ(Lines[19], u"."_s);
    EXPECT_EQ(Lines[20], u"   Released under the MIT License"_s);
    EXPECT_EQ(Lines[21], QString());
    EXPECT_EQ(Lines[22], QString());
}

TEST_F(AboutBoxTest, FormCreatePreparesTheCanvasAndStartsTheTimer) {
    TBox Box = OpenBox();
    const TCanvas* Canvas = Box->pbxView->Canvas();
    EXPECT_EQ(Canvas->Font.Name(), u"ＭＳ ゴシック"_s);
    // 15 px is 11 pt at 96 pixels per inch, and 11 pt is 15 px again.
    EXPECT_EQ(Canvas->Font.Size(), 11);
    EXPECT_EQ(Canvas->Font.Height(), -15);
    EXPECT_TRUE(Canvas->Font.Style() & fsItalic);
    EXPECT_EQ(Canvas->Brush.Style, bsClear);
    EXPECT_EQ(Box->Timer1->Interval(), 100);
    EXPECT_TRUE(Box->Timer1->Enabled());
    EXPECT_EQ(Box->CurrentScrollOffset(), 0);
    // No frame yet: the view holds its new blank bitmap.
    EXPECT_EQ(Box->pbxView->Canvas()->Bitmap().size(), QSize(300, 200));
}

// The offset tick N draws with, over a whole pass and the start of the next.
struct TTickCase {
    const char* Name;
    int Tick;
    int Offset;
};

class AboutBoxTickTest : public AboutBoxTest, public testing::WithParamInterface<TTickCase> {};

TEST_P(AboutBoxTickTest, DrawsAtTheOffsetOfItsTick) {
    TBox Box = OpenBox();
    Tick(*Box, GetParam().Tick - 1);
    EXPECT_EQ(Box->CurrentScrollOffset(), GetParam().Offset);
}

INSTANTIATE_TEST_SUITE_P(Ticks, AboutBoxTickTest,
                         testing::Values(TTickCase{"First", 1, 0}, TTickCase{"Second", 2, -1},
                                         TTickCase{"LastOfThePass", Pass, -(Pass - 1)},
                                         TTickCase{"FirstOfTheNextPass", Pass + 1, 0}),
                         RowName);

TEST_F(AboutBoxTest, FramesAtOffsetZeroShowOnlyTheBackground) {
    // At offset 0 the first line with text stands at y = 209, below the view,
    // and so does its shadow: the frame is the background, pixel for pixel.
    TBox Box = OpenBox();
    Tick(*Box, 1);
    EXPECT_EQ(Frame(*Box), Background(*Box));
    Tick(*Box, 205); // tick 206: the credits in the middle of the view
    EXPECT_NE(Frame(*Box), Background(*Box));
    Tick(*Box, Pass + 1 - 206); // tick Pass + 1 starts again from offset 0
    EXPECT_EQ(Box->CurrentScrollOffset(), -1);
    EXPECT_EQ(Frame(*Box), Background(*Box));
}

TEST_F(AboutBoxTest, DrawsBlackTextOverAGreyShadowOverTheBackground) {
    TBox Box = OpenBox();
    // Tick 206 draws at offset -205: "Version 1.00" (line 17) has its top at
    // 16 * 19 - 205 = 99; line 18 is empty, so the rows from below line 17's
    // shadow to the top of line 19 (137) hold no text at all.
    Tick(*Box, 206);
    const QImage View = Frame(*Box);
    const QImage Back = Background(*Box);
    ASSERT_EQ(View.size(), QSize(300, 200));

    for (int Y = 120; Y < 137; ++Y)
        for (int X = 0; X < 300; ++X)
            ASSERT_EQ(View.pixel(X, Y), Back.pixel(X, Y)) << "at " << X << ", " << Y;

    // The black pass and the grey pass draw the same glyphs, 3 pixels apart:
    // where the text covers a pixel wholly (pure black), the shadow covers
    // the pixel 3 right and 3 below wholly (grey, or darker where black text
    // lies over it), and a pixel wholly in the shadow and free of text (pure
    // grey) has the text wholly 3 left and 3 above.
    int Black = 0;
    int Grey = 0;
    for (int Y = 0; Y < 197; ++Y) {
        for (int X = 0; X < 297; ++X) {
            if (IsBlack(View.pixel(X, Y))) {
                ++Black;
                EXPECT_TRUE(IsNeutralShadow(View.pixel(X + 3, Y + 3)))
                    << "below right of " << X << ", " << Y;
            }
            if (View.pixel(X + 3, Y + 3) == qRgb(128, 128, 128)) {
                ++Grey;
                EXPECT_TRUE(IsNearlyBlack(View.pixel(X, Y)))
                    << "above left of " << X + 3 << ", " << Y + 3;
            }
        }
    }
    EXPECT_GT(Black, 20);
    EXPECT_GT(Grey, 20);

    // The background shows between the letters: along a row through
    // "Version 1.00" dark text alternates with untouched background.
    int Alternations = 0;
    for (int Y = 99; Y < 118; ++Y) {
        bool InText = false;
        bool BackgroundSinceText = false;
        for (int X = 0; X < 300; ++X) {
            const QRgb P = View.pixel(X, Y);
            if (qRed(P) < 100 && qGreen(P) < 100 && qBlue(P) < 100) {
                if (InText && BackgroundSinceText)
                    ++Alternations;
                InText = true;
                BackgroundSinceText = false;
            } else if (InText && P == Back.pixel(X, Y)) {
                BackgroundSinceText = true;
            }
        }
    }
    EXPECT_GT(Alternations, 10);
    // The text begins after the twelve spaces at x = 20: the left of the line
    // is background.
    for (int Y = 99; Y < 118; ++Y)
        for (int X = 0; X < 60; ++X)
            ASSERT_EQ(View.pixel(X, Y), Back.pixel(X, Y)) << "at " << X << ", " << Y;
}

TEST_F(AboutBoxTest, EveryOpeningStartsAtOffsetZero) {
    QImage FirstFrame;
    {
        TBox Box = OpenBox();
        frmAboutMan = Box.get();
        Tick(*Box, 1);
        FirstFrame = Frame(*Box);
        Tick(*Box, 120);
        EXPECT_EQ(Box->CurrentScrollOffset(), -121);
        Box->Button1Click(Box->Button1);
    }
    EXPECT_EQ(frmAboutMan, nullptr);

    TBox Again = OpenBox();
    frmAboutMan = Again.get();
    EXPECT_EQ(Again->CurrentScrollOffset(), 0);
    Tick(*Again, 1);
    EXPECT_EQ(Frame(*Again), FirstFrame);
}

TEST_F(AboutBoxTest, OpensModallyRollsAndStoresItsPlacementOnOk) {
    // As the editors open it: the real timer rolls the text while the box is
    // shown; OK ends the modal showing and stores the placement.
    frmAboutMan = NewForm<TfrmAboutMan>(nullptr);
    TfrmAboutMan* Box = frmAboutMan;
    QElapsedTimer Waited;
    Waited.start();
    bool Moved = false;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        if (!Box->isVisible())
            return;
        if (!Moved) {
            // The user moves the box while it rolls.
            Box->SetBounds(40, 30, 350, 327);
            Moved = true;
        }
        if (Box->CurrentScrollOffset() <= -3 || Waited.elapsed() > 20000)
            Box->Button1->click();
    });
    Poll.start(20);
    Box->ShowModal();
    Poll.stop();
    EXPECT_LE(Box->CurrentScrollOffset(), -3);
    EXPECT_FALSE(Box->isVisible());
    delete frmAboutMan;
    EXPECT_EQ(frmAboutMan, nullptr);

    PlacementStore Store;
    ASSERT_TRUE(Store.OpenKey(PlacementKeyPath(u"Aboutman"_s), false));
    EXPECT_EQ(Store.ReadInteger(u"Left"_s), 40);
    EXPECT_EQ(Store.ReadInteger(u"Top"_s), 30);
    EXPECT_EQ(Store.ReadInteger(u"Width"_s), 350);
    EXPECT_EQ(Store.ReadInteger(u"Height"_s), 327);

    // The next opening comes back where the last one was left.
    TBox Next = OpenBox();
    EXPECT_EQ(Next->Position(), poDesigned);
    EXPECT_EQ(Next->Left(), 40);
    EXPECT_EQ(Next->Top(), 30);
    EXPECT_EQ(Next->Width(), 350);
    EXPECT_EQ(Next->Height(), 327);
}

namespace {

struct TKeyRow {
    const char* Name;
    Qt::Key Key;
};

void PrintTo(const TKeyRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class AboutBoxKeyTest : public AboutBoxTest, public testing::WithParamInterface<TKeyRow> {};

} // namespace

// Return presses OK and Escape closes the box, as in any dialog.
TEST_P(AboutBoxKeyTest, ClosesTheBox) {
    TBox Box = OpenBox();
    frmAboutMan = Box.get();
    bool Ok = false;
    QObject::connect(Box->Button1, &QPushButton::clicked, [&Ok] { Ok = true; });
    Box->Show();
    Box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Box.get()));
    QTest::keyClick(Box.get(), GetParam().Key);
    EXPECT_FALSE(Box->isVisible());
    EXPECT_EQ(Ok, GetParam().Key != Qt::Key_Escape) << "OK is pressed by Return only";
}

INSTANTIATE_TEST_SUITE_P(Keys, AboutBoxKeyTest,
                         testing::Values(TKeyRow{"Return", Qt::Key_Return},
                                         TKeyRow{"Enter", Qt::Key_Enter},
                                         TKeyRow{"Escape", Qt::Key_Escape}),
                         RowName);

// F1 opens the help where the editor's Ｈｅｌｐ button would.
TEST_F(AboutBoxTest, F1AsksForTheHelp) {
    TRecorder Recorder;
    Application->HelpFile = QCoreApplication::applicationFilePath();
    TBox Box = OpenBox();
    frmAboutMan = Box.get();
    Box->Show();
    Box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Box.get()));
    QTest::keyClick(Box.get(), Qt::Key_F1);
    Application->HelpFile.clear();
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls.front().Kind, TPromptCall::HelpCall);
    EXPECT_EQ(Recorder.Calls.front().Context, 1);
    Box->Close();
}
