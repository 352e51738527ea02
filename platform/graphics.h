#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

/// Background modes of SetBkMode.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

/// Font styles (combine with |).
enum TFontStyle : unsigned { fsNone = 0, fsBold = 1, fsItalic = 2 };

/// A canvas font. Height follows the system's sign rule: a negative height is
/// a character height (what the layouts give), a positive one a cell height;
/// both draw at |Height| pixels. Size is in points at ScreenPixelsPerInch():
/// SetSize(s) gives Height = −round(s × ppi / 72); Size() = round(|Height| ×
/// 72 / ppi) (platform/fonts.h).
class TFont {
public:
    TFont();
    QString Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    int Height() const { return FHeight; }
    void SetHeight(int Value) { FHeight = Value; }
    int Size() const;
    void SetSize(int Points);
    unsigned Style() const { return FStyle; }
    void SetStyle(unsigned Value) { FStyle = Value; }
    QColor Color() const { return FColor; }
    void SetColor(const QColor& Value) { FColor = Value; }
    /// The Qt font drawn with (DesignFont of Name, |Height|, style).
    QFont ToQFont() const;
    /// Takes name (first family), pixel height (as a character height), bold
    /// and italic from a widget's font.
    static TFont FromQFont(const QFont& Font);

private:
    QString FName;
    int FHeight = -12;
    unsigned FStyle = fsNone;
    QColor FColor{Qt::black};
};

enum TBrushStyle { bsSolid, bsClear };

/// A canvas brush: fills behind text (with an OPAQUE background mode).
struct TBrush {
    TBrushStyle Style = bsSolid;
    QColor Color{Qt::white};
};

class TImage;

/// Drawing on a picture control's bitmap. Every drawing call asks the control
/// to repaint from its bitmap.
class TCanvas {
public:
    TFont Font;
    TBrush Brush;

    /// Copies Source's rectangle SourceRect onto Dest of this canvas, scaled
    /// if the sizes differ (pixel for pixel when they are equal).
    void CopyRect(const QRect& Dest, TCanvas* Source, const QRect& SourceRect);
    /// Draws Text in Font with the TOP-left corner of its cell at (X, Y).
    /// Behind it a box in Brush.Color is filled only when the background mode
    /// is OPAQUE and Brush.Style is bsSolid; otherwise the bitmap shows between
    /// the letters.
    void TextOut(int X, int Y, const QString& Text);
    /// Sets the background mode (OPAQUE or TRANSPARENT); returns the old one.
    int SetBkMode(int Mode);
    int BkMode() const { return FBkMode; }
    /// The bitmap drawn on.
    QImage& Bitmap();

private:
    friend class TImage;
    explicit TCanvas(TImage* Owner) : FOwner(Owner) {}
    TImage* FOwner;
    int FBkMode = OPAQUE;
};

/// SetBkMode on a canvas, as the system call takes a device context.
inline int SetBkMode(TCanvas* Canvas, int Mode) {
    return Canvas->SetBkMode(Mode);
}

/// A picture control: shows its bitmap at its top-left corner. A control with
/// no picture gets a blank (white) bitmap of its own size the first time its
/// canvas is used; until then it draws nothing.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* Parent);
    ~TImage() override;
    /// The canvas, creating the bitmap on first use.
    TCanvas* Canvas();
    /// Sets the picture; with AutoSize the control takes the picture's size.
    void SetPicture(const QImage& Picture);
    /// Loads the picture from a file or resource (":/..."); false on failure.
    bool LoadPicture(const QString& FileName);
    const QImage& Picture() const { return FBitmap; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    friend class TCanvas;
    QImage FBitmap;
    TCanvas FCanvas;
    bool FAutoSize = false;
};

/// The About box's drawing surface is a picture control too.
using TPaintBox = TImage;
