// Which bold the system makes up from a regular face, and how the labels of
// such a bold are drawn.

#include <functional>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include "platform/bold_text.h"
#include "platform/controls.h"
#include "platform/fonts.h"
#include "row_name.h"

namespace {

// A bold font of a face with a bold of its own, where one is installed:
// fontconfig's DejaVu Sans on Linux, Tahoma on Windows and under Wine (its
// tahomabd.ttf). None offscreen under Wine, which sees only the IPA fonts.
std::optional<QFont> RealBold() {
    for (const QString& Family : {QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma")}) {
        QFont Font(Family);
        Font.setPixelSize(15);
        Font.setBold(true);
        if (QFontInfo(Font).family() == Family)
            return Font;
    }
    return std::nullopt;
}

struct TFaceRow {
    const char* Name;
    std::function<std::optional<QFont>()> Font;
    bool Synthetic;
};

void PrintTo(const TFaceRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class BoldText : public testing::TestWithParam<TFaceRow> {};

TEST_P(BoldText, IsSyntheticOnlyWhereTheFaceIsNotBold) {
    const std::optional<QFont> Font = GetParam().Font();
    if (!Font)
        GTEST_SKIP() << "no face with a bold of its own is installed";
    EXPECT_EQ(BoldIsSynthetic(*Font), GetParam().Synthetic)
        << QFontInfo(*Font).family().toStdString();
}

// The designed face's stand-in, IPA Gothic, has no bold face (nor has MS
// PGothic on Windows); a font that asks for no bold has none to make up.
INSTANTIATE_TEST_SUITE_P(
    Faces, BoldText,
    testing::Values(
        TFaceRow{"DesignedBold", [] { return DesignFont(ProportionalFace(), 15, true); }, true},
        TFaceRow{"DesignedFixedBold", [] { return DesignFont(FixedFace(), 15, true); }, true},
        TFaceRow{"DesignedRegular", [] { return DesignFont(ProportionalFace(), 15); }, false},
        TFaceRow{"RealBold", RealBold, false}),
    RowName);

QImage Painted(QWidget* Control) {
    return Control->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A button of Japanese and Latin text in Font, black, as large as the start
// window's.
TButton* Button(QWidget* Parent, const QFont& Font) {
    auto* Made = new TButton(Parent, QStringLiteral("次の画面へ Next"));
    SetControlFont(Made, Font, Qt::black);
    Made->setGeometry(0, 0, 185, 25);
    Made->setFocusPolicy(Qt::NoFocus);
    return Made;
}

// A face with a bold of its own is drawn as the platform draws it, never
// made bolder; a made-up bold is drawn anew, and only its label changes.
TEST(BoldLabels, OnlyAMadeUpBoldIsDrawnAnew) {
    QWidget Window;
    TButton* Plain = Button(&Window, DesignFont(ProportionalFace(), 15, true));
    TButton* Drawn = Button(&Window, DesignFont(ProportionalFace(), 15, true));
    DrawBoldAsWindows(Drawn);
    EXPECT_NE(Painted(Drawn), Painted(Plain));
    TButton* Empty = Button(&Window, Drawn->font());
    Empty->setText(QString());
    DrawBoldAsWindows(Empty);
    TButton* PlainEmpty = Button(&Window, Drawn->font());
    PlainEmpty->setText(QString());
    EXPECT_EQ(Painted(Empty), Painted(PlainEmpty));

    const std::optional<QFont> Real = RealBold();
    if (!Real)
        GTEST_SKIP() << "no face with a bold of its own is installed";
    TButton* RealPlain = Button(&Window, *Real);
    TButton* RealDrawn = Button(&Window, *Real);
    DrawBoldAsWindows(RealDrawn);
    EXPECT_EQ(Painted(RealDrawn), Painted(RealPlain));
}

} // namespace
