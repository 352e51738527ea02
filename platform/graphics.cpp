/*
 * Draws text and copied rectangles into an off-screen bitmap that a widget then paints on itself.
 * The image control owns both the bitmap and its canvas, and the canvas reaches back through its
 * owner for the pixels. Callers get the canvas from the control, which makes sure a bitmap exists
 * first. Each drawing call changes the bitmap and then schedules a repaint, so the pixels outlast
 * the paint events.
 */
#include "platform/graphics.h"

#include <cstdlib>

#include <QFontMetrics>
#include <QPainter>

#include "platform/fonts.h"

// ---------------------------------------------------------------- TFont

TFont::TFont() : FName(ProportionalFace()) {}

int TFont::Size() const {
    return PointSizeFromHeight(std::abs(FHeight), ScreenPixelsPerInch());
}

void TFont::SetSize(int Points) {
    // The minus sign marks a character height: 9 points at 96 ppi gives −12.
    FHeight = -HeightFromPointSize(Points, ScreenPixelsPerInch());
}

QFont TFont::ToQFont() const {
    return DesignFont(FName, FHeight, (FStyle & fsBold) != 0, (FStyle & fsItalic) != 0);
}

TFont TFont::FromQFont(const QFont& Font) {
    TFont Result;
    const QStringList Families = Font.families();
    Result.SetName(Families.isEmpty() ? Font.family() : Families.first());
    // A font set in points has a pixel size of −1, so its point size is converted instead.
    const int Pixels = Font.pixelSize() > 0
                           ? Font.pixelSize()
                           : HeightFromPointSize(Font.pointSize(), ScreenPixelsPerInch());
    Result.SetHeight(-Pixels);
    Result.SetStyle((Font.bold() ? fsBold : fsNone) | (Font.italic() ? fsItalic : fsNone));
    return Result;
}

// ---------------------------------------------------------------- TCanvas

QImage& TCanvas::Bitmap() {
    return FOwner->FBitmap;
}

int TCanvas::SetBkMode(int Mode) {
    const int Old = FBkMode;
    FBkMode = Mode;
    return Old;
}

void TCanvas::CopyRect(const QRect& Dest, TCanvas* Source, const QRect& SourceRect) {
    if (!Source)
        return;
    // Copied before the painter opens, so Source may be this same canvas, even with overlapping
    // rectangles.
    const QImage Copy = Source->Bitmap().copy(SourceRect);
    {
        QPainter Painter(&Bitmap());
        Painter.drawImage(Dest, Copy);
    }
    FOwner->update();
}

void TCanvas::TextOut(int X, int Y, const QString& Text) {
    {
        QPainter Painter(&Bitmap());
        const QFont Drawn = Font.ToQFont();
        Painter.setFont(Drawn);
        const QFontMetrics Metrics(Drawn, &Bitmap());
        if (FBkMode == OPAQUE && Brush.Style == bsSolid)
            Painter.fillRect(QRect(X, Y, Metrics.horizontalAdvance(Text), Metrics.height()),
                             Brush.Color);
        Painter.setPen(Font.Color());
        // drawText takes the baseline, so the ascent is added to keep Y the top of the cell.
        Painter.drawText(X, Y + Metrics.ascent(), Text);
    }
    FOwner->update();
}

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget* Parent) : QWidget(Parent), FCanvas(this) {}

TImage::~TImage() = default;

TCanvas* TImage::Canvas() {
    if (FBitmap.isNull()) {
        // At least 1 × 1, because an image with a zero side is null and cannot be painted on.
        FBitmap = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
        FBitmap.fill(Qt::white);
    }
    return &FCanvas;
}

void TImage::SetPicture(const QImage& Picture) {
    FBitmap = Picture.convertToFormat(QImage::Format_RGB32);
    if (FAutoSize)
        resize(FBitmap.size());
    update();
}

bool TImage::LoadPicture(const QString& FileName) {
    // Loaded into a local first, so a failure leaves the current picture untouched.
    QImage Loaded;
    if (!Loaded.load(FileName))
        return false;
    SetPicture(Loaded);
    return true;
}

void TImage::SetAutoSize(bool Value) {
    FAutoSize = Value;
    if (FAutoSize && !FBitmap.isNull())
        resize(FBitmap.size());
}

void TImage::paintEvent(QPaintEvent* /*Event*/) {
    if (FBitmap.isNull())
        return;
    QPainter Painter(this);
    Painter.drawImage(0, 0, FBitmap);
}
