#include "platform/graphics.h"

#include <cstdlib>

#include <QFontMetrics>
#include <QPainter>

#include "platform/fonts.h"

// ---------------------------------------------------------------- TFont

TFont::TFont() : Name_(ProportionalFace()) {}

int TFont::Size() const {
    return PointSizeFromHeight(std::abs(Height_), ScreenPixelsPerInch());
}

void TFont::SetSize(int Points) {
    Height_ = -HeightFromPointSize(Points, ScreenPixelsPerInch());
}

QFont TFont::ToQFont() const {
    return DesignFont(Name_, Height_, (Style_ & fsBold) != 0, (Style_ & fsItalic) != 0);
}

TFont TFont::FromQFont(const QFont& Font) {
    TFont Result;
    const QStringList Families = Font.families();
    Result.SetName(Families.isEmpty() ? Font.family() : Families.first());
    const int Pixels = Font.pixelSize() > 0
                           ? Font.pixelSize()
                           : HeightFromPointSize(Font.pointSize(), ScreenPixelsPerInch());
    Result.SetHeight(-Pixels);
    Result.SetStyle((Font.bold() ? fsBold : fsNone) | (Font.italic() ? fsItalic : fsNone));
    return Result;
}

// ---------------------------------------------------------------- TCanvas

QImage& TCanvas::Bitmap() {
    return Owner_->Bitmap_;
}

int TCanvas::SetBkMode(int Mode) {
    const int Old = BkMode_;
    BkMode_ = Mode;
    return Old;
}

void TCanvas::CopyRect(const QRect& Dest, TCanvas* Source, const QRect& SourceRect) {
    if (!Source)
        return;
    const QImage Copy = Source->Bitmap().copy(SourceRect);
    {
        QPainter Painter(&Bitmap());
        Painter.drawImage(Dest, Copy);
    }
    Owner_->update();
}

void TCanvas::TextOut(int X, int Y, const QString& Text) {
    {
        QPainter Painter(&Bitmap());
        const QFont Drawn = Font.ToQFont();
        Painter.setFont(Drawn);
        const QFontMetrics Metrics(Drawn, &Bitmap());
        if (BkMode_ == OPAQUE && Brush.Style == bsSolid)
            Painter.fillRect(QRect(X, Y, Metrics.horizontalAdvance(Text), Metrics.height()),
                             Brush.Color);
        Painter.setPen(Font.Color());
        Painter.drawText(X, Y + Metrics.ascent(), Text);
    }
    Owner_->update();
}

// ---------------------------------------------------------------- TImage

TImage::TImage(QWidget* Parent) : QWidget(Parent), Canvas_(this) {}

TImage::~TImage() = default;

TCanvas* TImage::Canvas() {
    if (Bitmap_.isNull()) {
        Bitmap_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
        Bitmap_.fill(Qt::white);
    }
    return &Canvas_;
}

void TImage::SetPicture(const QImage& Picture) {
    Bitmap_ = Picture.convertToFormat(QImage::Format_RGB32);
    if (AutoSize_)
        resize(Bitmap_.size());
    update();
}

bool TImage::LoadPicture(const QString& FileName) {
    QImage Loaded;
    if (!Loaded.load(FileName))
        return false;
    SetPicture(Loaded);
    return true;
}

void TImage::SetAutoSize(bool Value) {
    AutoSize_ = Value;
    if (AutoSize_ && !Bitmap_.isNull())
        resize(Bitmap_.size());
}

void TImage::paintEvent(QPaintEvent* /*Event*/) {
    if (Bitmap_.isNull())
        return;
    QPainter Painter(this);
    Painter.drawImage(0, 0, Bitmap_);
}
