#include "platform/bold_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QProxyStyle>
#include <QRawFont>
#include <QStyleFactory>
#include <QWidget>

namespace {

// A big-endian 16-bit field of an OpenType table; 0 beyond its end.
unsigned TableWord(const QByteArray& Table, int Offset) {
    if (Offset < 0 || Table.size() < Offset + 2)
        return 0;
    return (static_cast<unsigned>(static_cast<unsigned char>(Table[Offset])) << 8) |
           static_cast<unsigned char>(Table[Offset + 1]);
}

// The application's style, but for bold labels whose face is not bold.
class TWindowsBoldStyle : public QProxyStyle {
public:
    explicit TWindowsBoldStyle(QStyle* Base) : QProxyStyle(Base) {}

    void drawItemText(QPainter* Painter, const QRect& Rect, int Flags, const QPalette& Colours,
                      bool Enabled, const QString& Text,
                      QPalette::ColorRole Role = QPalette::NoRole) const override {
        if (Text.isEmpty() || !BoldIsSynthetic(Painter->font())) {
            QProxyStyle::drawItemText(Painter, Rect, Flags, Colours, Enabled, Text, Role);
            return;
        }
        QFont Regular = Painter->font();
        Regular.setWeight(QFont::Normal);
        const QPaintDevice* Device = Painter->device();
        const qreal Ratio = Device != nullptr ? Device->devicePixelRatio() : 1.0;
        Painter->save();
        Painter->setFont(Regular);
        QProxyStyle::drawItemText(Painter, Rect, Flags, Colours, Enabled, Text, Role);
        Painter->translate(1.0 / (Ratio > 0 ? Ratio : 1.0), 0);
        QProxyStyle::drawItemText(Painter, Rect, Flags, Colours, Enabled, Text, Role);
        Painter->restore();
    }
};

} // namespace

bool BoldIsSynthetic(const QFont& Font) {
    if (!Font.bold())
        return false;
    const QRawFont Face = QRawFont::fromFont(Font);
    if (!Face.isValid())
        return false;
    const QByteArray Head = Face.fontTable("head");
    const QByteArray Os2 = Face.fontTable("OS/2");
    if (Head.isEmpty() && Os2.isEmpty())
        return false;
    // head.macStyle (offset 44): bit 0 bold; OS/2.usWeightClass (offset 4).
    const bool BoldBit = (TableWord(Head, 44) & 1U) != 0;
    const bool BoldWeight = TableWord(Os2, 4) >= 600;
    return !BoldBit && !BoldWeight;
}

void DrawBoldAsWindows(QWidget* Control) {
    // A style of the application's kind, owned by Control, for Control and
    // its buttons (a widget's style does not reach its children).
    QStyle* Base = QStyleFactory::create(QApplication::style()->name());
    auto* Style = new TWindowsBoldStyle(Base);
    Style->setParent(Control);
    Control->setStyle(Style);
    for (QAbstractButton* Button : Control->findChildren<QAbstractButton*>())
        Button->setStyle(Style);
}
