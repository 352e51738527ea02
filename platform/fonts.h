#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

/// A font of the designed layouts: Face at a character height of PixelHeight
/// pixels (its absolute value; the layouts give −12 for 12), bold and italic
/// as asked. Where Face is not installed the font falls back to Debian's IPA
/// fonts (fonts-ipafont-gothic): "ＭＳ Ｐゴシック" to IPAPGothic, "ＭＳ ゴシック"
/// (and any other face) to IPAGothic, then to "Noto Sans CJK JP".
/// family() stays Face, so the designed face name can be read back.
QFont DesignFont(const QString& Face, int PixelHeight, bool Bold = false, bool Italic = false);

/// Gives Control the designed font and draws its texts (window, button and
/// edit texts) in Colour whatever the desktop's colour scheme says, while it
/// is enabled; disabled, it shows the platform's disabled text colour. Its
/// child controls take both over.
void SetControlFont(QWidget* Control, const QFont& Font, const QColor& Colour);

/// The designed proportional face "ＭＳ Ｐゴシック" and fixed face "ＭＳ ゴシック".
QString ProportionalFace();
QString FixedFace();

/// Point size of a character height: round(Height × 72 / Ppi), halves away
/// from zero (15 px at 96 ppi → 11 pt).
int PointSizeFromHeight(int Height, int Ppi);
/// Character height of a point size: round(Size × Ppi / 72), halves away from
/// zero (11 pt at 96 ppi → 15 px).
int HeightFromPointSize(int Size, int Ppi);

/// Pixels per inch of the primary screen (its logical dots per inch, rounded);
/// 96 without a screen.
int ScreenPixelsPerInch();
