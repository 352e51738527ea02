/*
 * Checks font size conversion, the fallback faces of designed fonts, and drawing on the canvas of
 * a TImage. The canvas cases size the control first, since asking for its canvas creates the
 * bitmap, then draw and read pixels back from that bitmap. Expected positions are ranges where
 * glyph shapes matter and exact colours elsewhere.
 */
#include <gtest/gtest.h>

#include "platform/fonts.h"
#include "platform/graphics.h"
#include "row_name.h"

namespace {

struct TConversionRow {
    const char* Name;
    int Height, Ppi, Size;
};

void PrintTo(const TConversionRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class FontSizeTest : public testing::TestWithParam<TConversionRow> {};

/// The lowest and highest rows of Image holding a pixel darker than mid grey.
std::pair<int, int> InkRows(const QImage& Image) {
    // Both stay -1 when no pixel is dark, so a blank image fails the lower bounds of its caller.
    int First = -1, Last = -1;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (qGray(Image.pixel(X, Y)) < 100) {
                if (First < 0)
                    First = Y;
                // Rows are visited from the top down, so the last assignment holds the bottom
                // inked row. One dark pixel settles a row, hence the break.
                Last = Y;
                break;
            }
    return {First, Last};
}

} // namespace

TEST_P(FontSizeTest, PointsFromPixels) {
    // Points are height * 72 / ppi, with halves rounded away from zero: -2 at 96 ppi is -1.5 and
    // gives -2, mirroring the positive row.
    EXPECT_EQ(PointSizeFromHeight(GetParam().Height, GetParam().Ppi), GetParam().Size);
}

// 15 px at 96 ppi is 11.25 pt → 11; 2 px is 1.5 pt, a half → 2; 14 px at 144 ppi
// is exactly 7.
INSTANTIATE_TEST_SUITE_P(Rows, FontSizeTest,
                         testing::Values(TConversionRow{"MemoFont", 15, 96, 11},
                                         TConversionRow{"HalfRoundsUp", 2, 96, 2},
                                         TConversionRow{"NegativeHalf", -2, 96, -2},
                                         TConversionRow{"Exact", 14, 144, 7}),
                         RowName);

TEST(FontSizeTest, PixelsFromPointsRoundTripTheMemoFont) {
    // 11 * 96 / 72 is 14.67, rounded to 15. The 15 pixels that became 11 points in the rows above
    // thus come back unchanged, although 11.25 was cut to 11.
    EXPECT_EQ(HeightFromPointSize(11, 96), 15);
    EXPECT_EQ(HeightFromPointSize(9, 96), 12);
    EXPECT_EQ(HeightFromPointSize(3, 100), 4);  // 4.1666…
    EXPECT_EQ(HeightFromPointSize(9, 100), 13); // 12.5, a half → 13
}

TEST(DesignFontTest, KeepsTheDesignedFaceWithDebianFallbacks) {
    // A negative height gives the same pixel size as a positive one. families() returns the list
    // as requested, designed face first, so the check does not depend on which fonts are
    // installed.
    const QFont Proportional = DesignFont(ProportionalFace(), -12, true, false);
    EXPECT_EQ(Proportional.families(),
              (QStringList{ProportionalFace(), QStringLiteral("IPAPGothic"),
                           QStringLiteral("Noto Sans CJK JP")}));
    EXPECT_EQ(Proportional.pixelSize(), 12);
    EXPECT_TRUE(Proportional.bold());
    const QFont Fixed = DesignFont(FixedFace(), 15, false, true);
    EXPECT_EQ(Fixed.families().value(1), QStringLiteral("IPAGothic"));
    EXPECT_TRUE(Fixed.italic());
    EXPECT_EQ(TFont::FromQFont(Fixed).Name(), FixedFace());
    // Reading back normalises the sign: the font was made with 15 and reports -15.
    EXPECT_EQ(TFont::FromQFont(Fixed).Height(), -15);
}

TEST(CanvasTest, BlankBitmapOfTheControlsSizeOnFirstUse) {
    TImage View(nullptr);
    View.resize(300, 200);
    EXPECT_TRUE(View.Picture().isNull());
    // The first call makes the bitmap from the control's current size, so resize() has to come
    // before it.
    TCanvas* Canvas = View.Canvas();
    EXPECT_EQ(Canvas->Bitmap().size(), QSize(300, 200));
    EXPECT_EQ(Canvas->Bitmap().pixel(150, 100), qRgb(255, 255, 255));
}

TEST(CanvasTest, TextOutPlacesTheTopOfTheTextAtY) {
    TImage View(nullptr);
    View.resize(120, 80);
    TCanvas* Canvas = View.Canvas();
    Canvas->Font.SetName(FixedFace());
    Canvas->Font.SetHeight(-15);
    // No fill behind the text, so the dark rows found below come from the glyphs alone.
    Canvas->Brush.Style = bsClear;
    Canvas->TextOut(10, 20, QStringLiteral("Hg"));
    // The letters hang below y within the 15-pixel character height: a
    // capital's top just below the cell's top, the descender near its bottom.
    const auto [First, Last] = InkRows(Canvas->Bitmap());
    // If y were taken as the baseline, as QPainter's drawText does with a point, the capital would
    // start above row 20.
    EXPECT_GE(First, 20);
    EXPECT_LE(First, 24);
    EXPECT_GE(Last, 20 + 12);
    EXPECT_LE(Last, 20 + 17);
}

TEST(CanvasTest, OpaqueSolidBrushFillsBehindTransparentDoesNot) {
    TImage View(nullptr);
    View.resize(100, 40);
    TCanvas* Canvas = View.Canvas();
    Canvas->Brush.Color = QColor(0, 0, 255);
    Canvas->SetBkMode(OPAQUE);
    // Spaces leave no ink, so the blue can come only from the background fill.
    Canvas->TextOut(0, 0, QStringLiteral("  "));
    EXPECT_EQ(Canvas->Bitmap().pixel(2, 2), qRgb(0, 0, 255));
    // The free function returns the mode it replaces. The brush stays solid blue, so the mode
    // alone must prevent the second fill, drawn at x = 50, clear of the first.
    EXPECT_EQ(SetBkMode(Canvas, TRANSPARENT), OPAQUE);
    Canvas->TextOut(50, 0, QStringLiteral("  "));
    EXPECT_EQ(Canvas->Bitmap().pixel(52, 2), qRgb(255, 255, 255));
}

TEST(CanvasTest, CopyRectCopiesPixelForPixel) {
    QImage Back(300, 200, QImage::Format_RGB32);
    // Colour varies with column, row and their product, so a shift by a pixel or a flip would
    // show.
    for (int Y = 0; Y < 200; ++Y)
        for (int X = 0; X < 300; ++X)
            Back.setPixel(X, Y, qRgb(X % 256, Y, (X * Y) % 256));
    TImage Source(nullptr);
    // Set before the picture, so that the control takes on its 300 x 200 size.
    Source.SetAutoSize(true);
    Source.SetPicture(Back);
    EXPECT_EQ(Source.size(), QSize(300, 200));
    TImage View(nullptr);
    View.resize(300, 200);
    const QRect All(0, 0, 300, 200);
    View.Canvas()->CopyRect(All, Source.Canvas(), All);
    // QImage equality covers size and format as well as pixels, so the view's bitmap must also
    // match the RGB32 format of Back.
    EXPECT_EQ(View.Canvas()->Bitmap(), Back);
}
