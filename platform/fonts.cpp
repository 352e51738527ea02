#include "platform/fonts.h"

#include <cmath>
#include <cstdlib>

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QWidget>

void SetControlFont(QWidget* Control, const QFont& Font, const QColor& Colour) {
    Control->setFont(Font);
    // The designed colour is that of an enabled control, active window or
    // not; a disabled one keeps the platform's greyed text, so that it looks
    // disabled.
    QPalette Colours = Control->palette();
    for (const QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole Role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            Colours.setColor(Group, Role, Colour);
    Control->setPalette(Colours);
}

QString ProportionalFace() {
    return QStringLiteral("ＭＳ Ｐゴシック");
}

QString FixedFace() {
    return QStringLiteral("ＭＳ ゴシック");
}

QFont DesignFont(const QString& Face, int PixelHeight, bool Bold, bool Italic) {
    // The designed faces are rarely installed here; Debian's IPA fonts have
    // the same proportional and fixed-pitch pair and the same metrics class.
    const QString Fallback =
        Face == ProportionalFace() ? QStringLiteral("IPAPGothic") : QStringLiteral("IPAGothic");
    QFont Font;
    Font.setFamilies({Face, Fallback, QStringLiteral("Noto Sans CJK JP")});
    Font.setPixelSize(std::max(1, std::abs(PixelHeight)));
    Font.setBold(Bold);
    Font.setItalic(Italic);
    return Font;
}

namespace {

int RoundHalfAway(double Value) {
    return static_cast<int>(std::lround(Value));
}

} // namespace

int PointSizeFromHeight(int Height, int Ppi) {
    return Ppi == 0 ? 0 : RoundHalfAway(Height * 72.0 / Ppi);
}

int HeightFromPointSize(int Size, int Ppi) {
    return RoundHalfAway(Size * Ppi / 72.0);
}

int ScreenPixelsPerInch() {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (!Screen)
        return 96;
    const int Ppi = RoundHalfAway(Screen->logicalDotsPerInchY());
    return Ppi > 0 ? Ppi : 96;
}
