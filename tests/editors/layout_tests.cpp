// The designed layout of both editors: positions, sizes, captions, fonts and
// the keyboard order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "components/path_name.h"
#include "editor_fixture.h"
#include "row_name.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Negative, so it cannot be mistaken for a width in the table.
constexpr int Fitted = -1; ///< a label's width fitted to its caption

// The designed place of one control. Left and Top count from the parent's corner, not the
// window's. Parent is an object name, or the class name where the parent is the form itself.
struct TPlace {
    TEditorKind Kind;
    QString Control;
    QString Parent;
    int Left, Top, Width, Height;
};

// Both editors have a Panel1, so the kind goes in front to keep the test names unique.
std::string PlaceName(const TPlace& Place) {
    return KindName(Place.Kind) + Place.Control.toStdString();
}

void PrintTo(const TPlace& Place, std::ostream* Out) {
    *Out << PlaceName(Place);
}

// Builds the expected places from literals and never asks a form, which would only be compared
// with itself. Country gives 10 common controls and 9 pairs of label and box, 28 rows; Warlord
// gives 10 and 10 pairs, 30 rows.
std::vector<TPlace> Places() {
    std::vector<TPlace> Rows;
    for (TEditorKind Kind : {TEditorKind::Country, TEditorKind::Warlord}) {
        const bool IsCountry = Kind == TEditorKind::Country;
        const QString Form = IsCountry ? u"TForm2"_s : u"TForm3"_s;
        Rows.push_back({Kind, u"Panel1"_s, Form, 16, 8, 185, 177});
        // The two lists start at different places but end at the same right edge: 16 + 153 = 24 +
        // 145 = 169.
        Rows.push_back(IsCountry ? TPlace{Kind, u"ComboBox1"_s, u"Panel1"_s, 16, 16, 153, 23}
                                 : TPlace{Kind, u"ComboBox1"_s, u"Panel1"_s, 24, 24, 145, 23});
        const int ButtonTops[] = {200, 232, 264, 296, 328, 360};
        for (int i = 0; i < 6; ++i)
            Rows.push_back(
                {Kind, u"Button"_s + QString::number(i + 1), Form, 16, ButtonTops[i], 185, 25});
        // The two editors differ by one pixel in width here, so the rows cannot share one number.
        Rows.push_back({Kind, u"StatusBar1"_s, Form, 0, 398, IsCountry ? 371 : 372, 19});
        Rows.push_back({Kind, u"TabControl1"_s, Form, 208, 8, 145, 377});
        if (IsCountry) {
            const int LabelTops[] = {24, 64, 104, 144, 184, 224, 264, 304, 344};
            const int EditTops[] = {16, 56, 96, 136, 176, 216, 256, 296, 336};
            for (int i = 0; i < 9; ++i) {
                // Label numbers run 9 ahead of the box numbers, so Label10 belongs to Edit1. Each
                // label stands 8 pixels below the top of its box.
                Rows.push_back({Kind, u"Label"_s + QString::number(10 + i), u"TabControl1"_s, 16,
                                LabelTops[i], Fitted, 15});
                Rows.push_back({Kind, u"Edit"_s + QString::number(1 + i), u"TabControl1"_s, 64,
                                EditTops[i], 65, 23});
            }
        } else {
            // Here the labels run 10 ahead, Label11 beside Edit1, and the rows are 32 pixels
            // apart: the tenth box stands at 32 + 32 * 9 = 320.
            for (int k = 0; k < 10; ++k) {
                Rows.push_back({Kind, u"Label"_s + QString::number(11 + k), u"TabControl1"_s, 16,
                                40 + 32 * k, 33, 15});
                Rows.push_back({Kind, u"Edit"_s + QString::number(1 + k), u"TabControl1"_s, 64,
                                32 + 32 * k, 65, 23});
            }
        }
    }
    return Rows;
}

// Each row is a test of its own with a new form, so one misplaced control does not hide the
// others.
class PlaceTest : public EditorFixture, public testing::WithParamInterface<TPlace> {};

class DesignTest : public EditorFixture, public testing::WithParamInterface<TEditorKind> {
protected:
    // Replaces the fixture's SetUp without calling it. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        ASSERT_TRUE(Placements.IsValid());
    }
};

std::string EditorName(const testing::TestParamInfo<TEditorKind>& Info) {
    return KindName(Info.param);
}

} // namespace

TEST_P(PlaceTest, ControlStandsWhereDesigned) {
    const TPlace& Row = GetParam();
    Create(Row.Kind);
    // The search goes through all levels below the form, so finding the control says nothing of
    // its parent; that is checked separately.
    auto* Control = Form->findChild<QWidget*>(Row.Control);
    ASSERT_NE(Control, nullptr);
    ASSERT_NE(Control->parentWidget(), nullptr);
    // Matches the way the rows name parents: the form by its class, such as TForm2, anything else
    // by its object name.
    const QString Parent = Control->parentWidget() == Form.get()
                               ? QString::fromLatin1(Form->metaObject()->className())
                               : Control->parentWidget()->objectName();
    EXPECT_EQ(Parent, Row.Parent);
    const QRect Bounds = Control->geometry();
    EXPECT_EQ(Bounds.left(), Row.Left);
    EXPECT_EQ(Bounds.top(), Row.Top);
    if (Row.Width == Fitted) {
        // Without this a label with no width would pass when its size hint is zero as well.
        EXPECT_GT(Bounds.width(), 0);
        EXPECT_EQ(Bounds.width(), Control->sizeHint().width());
    } else {
        EXPECT_EQ(Bounds.width(), Row.Width);
    }
    EXPECT_EQ(Bounds.height(), Row.Height);
}

INSTANTIATE_TEST_SUITE_P(Layout, PlaceTest, testing::ValuesIn(Places()),
                         [](const testing::TestParamInfo<TPlace>& Info) {
                             return PlaceName(Info.param);
                         });

TEST_P(DesignTest, WindowCaptionsAndFontsAreAsDesigned) {
    Create(GetParam());
    EXPECT_EQ(Form->Width(), Fact->Outer.width());
    EXPECT_EQ(Form->Height(), Fact->Outer.height());
    EXPECT_EQ(Form->Position(), poScreenCenter);
    EXPECT_EQ(Form->Caption(), u"Tavrokan～Miredal～"_s);

    const QString Captions[] = {u"ファイル読み込み"_s, u"クリアー"_s,         u"ファイル書き込み"_s,
                                u"Ｈｅｌｐ"_s,         u"Ａｂｏｕｔ．．．"_s, u"戻る"_s};
    // Paired with Captions by index, so both arrays have to keep the same order.
    TButton* Buttons[] = {Form->Button1, Form->Button2, Form->Button3,
                          Form->Button4, Form->Button5, Form->Button6};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Buttons[i]->text(), Captions[i]);

    // These two must stop the test on failure, since the loop indexes Labels and Edits by the
    // number of boxes in the facts.
    ASSERT_EQ(Form->Labels.size(), Fact->Boxes.size());
    ASSERT_EQ(Form->Edits.size(), Fact->Boxes.size());
    for (std::size_t i = 0; i < Fact->Boxes.size(); ++i) {
        EXPECT_EQ(Form->Labels[i]->text(), Fact->Boxes[i].Caption) << "box " << i + 1;
        EXPECT_EQ(Form->Edits[i]->Text(), u"0"_s);
    }

    // Qt returns the family that was asked for, not the one it found, so this holds on a machine
    // without the font.
    EXPECT_EQ(Form->font().family(), u"ＭＳ Ｐゴシック"_s);
    // A font set in points would give -1 here, so this also proves that the size is set in pixels.
    EXPECT_EQ(Form->font().pixelSize(), 12);
    EXPECT_FALSE(Form->font().bold());
    // The panel, the buttons and the value frame, and what they hold, draw
    // 15 pixels bold.
    for (QWidget* Control :
         {static_cast<QWidget*>(Form->Panel1), static_cast<QWidget*>(Form->ComboBox1),
          static_cast<QWidget*>(Form->Button1), static_cast<QWidget*>(Form->Button6),
          static_cast<QWidget*>(Form->TabControl1), static_cast<QWidget*>(Form->Labels[0]),
          static_cast<QWidget*>(Form->Edits.back())}) {
        EXPECT_EQ(Control->font().family(), u"ＭＳ Ｐゴシック"_s)
            << Control->objectName().toStdString();
        EXPECT_EQ(Control->font().pixelSize(), 15) << Control->objectName().toStdString();
        EXPECT_TRUE(Control->font().bold()) << Control->objectName().toStdString();
    }
    EXPECT_EQ(Form->OpenDialog1->Filter,
              u"セーブデータ（savedat.tvk）|savedat.tvk|すべてのファイル (*)|*"_s);
    EXPECT_EQ(Form->ComboBox1->count(), 0);
    // QComboBox has a line edit only while it is editable, and the focus checks rely on that line
    // edit.
    EXPECT_TRUE(Form->ComboBox1->isEditable());
}

TEST_P(DesignTest, KeyboardOrderRunsListButtonsThenBoxes) {
    Open(GetParam());
    Load();
    // Names the focused control. The list's inner line edit is reported as the list, and a lost
    // focus as "(none)", which reads as a mismatch instead of crashing on a null pointer.
    auto FocusName = [this] {
        QWidget* Focus = QApplication::focusWidget();
        if (Focus == Form->ComboBox1->lineEdit())
            Focus = Form->ComboBox1;
        return Focus ? Focus->objectName() : u"(none)"_s;
    };
    Form->ComboBox1->setFocus(Qt::TabFocusReason);
    std::vector<QString> Order{FocusName()};
    // One Tab for each control after the list: 6 + 9 = 15 for Country, 16 for Warlord. The walk
    // ends on the last box, so where the next Tab leads is not checked.
    for (std::size_t i = 0; i < 6 + Fact->Boxes.size(); ++i) {
        Tab();
        Order.push_back(FocusName());
    }
    std::vector<QString> Expected{u"ComboBox1"_s};
    for (int i = 1; i <= 6; ++i)
        Expected.push_back(u"Button"_s + QString::number(i));
    for (std::size_t i = 1; i <= Fact->Boxes.size(); ++i)
        Expected.push_back(u"Edit"_s + QString::number(i));
    // Compared as a whole, so a failure shows the complete order and not just the first wrong
    // step.
    EXPECT_EQ(Order, Expected);
}

INSTANTIATE_TEST_SUITE_P(Editors, DesignTest,
                         testing::Values(TEditorKind::Country, TEditorKind::Warlord), EditorName);

namespace {

struct THelpRow {
    const char* Name;
    QString ExeName;
    QString HelpFile;
};

void PrintTo(const THelpRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

// Needs no editor fixture, as only the change of the name is tried and no form is opened.
class HelpFileTest : public testing::TestWithParam<THelpRow> {};

} // namespace

TEST_P(HelpFileTest, ExtensionBecomesHLP) {
    // The editors name the help file this way after the running executable.
    EXPECT_EQ(QString::fromStdString(ChangeFileExt(GetParam().ExeName.toStdString(), ".HLP")),
              GetParam().HelpFile);
}

// Only a dot in the last part of the path starts an extension: "my.tool.exe" loses ".exe" alone,
// while "/opt/mired.d/mired" has none and gets ".HLP" added. Both the slash and the backslash end
// a folder name.
INSTANTIATE_TEST_SUITE_P(
    Names, HelpFileTest,
    testing::Values(
        THelpRow{"NoExtension", u"/usr/bin/mired"_s, u"/usr/bin/mired.HLP"_s},
        THelpRow{"WindowsPath", u"C:\\TOOLS\\EDIT.EXE"_s, u"C:\\TOOLS\\EDIT.HLP"_s},
        THelpRow{"LastDotOnly", u"/opt/my.tool.exe"_s, u"/opt/my.tool.HLP"_s},
        THelpRow{"DotInTheFolder", u"/opt/mired.d/mired"_s, u"/opt/mired.d/mired.HLP"_s},
        THelpRow{"DotInAWindowsFolder", u"C:\\MY.APP\\MIRED"_s, u"C:\\MY.APP\\MIRED.HLP"_s}),
    RowName);
