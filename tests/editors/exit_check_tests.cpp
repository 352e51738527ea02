// The check a box makes when the focus leaves it, and the value texts a box
// takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "core/value_text.h"
#include "editor_fixture.h"
#include "platform/application.h"
#include "row_name.h"

using namespace Qt::Literals::StringLiterals;

namespace {

/// How the focus leaves the box.
enum TLeave { lvTab, lvOtherBox, lvList, lvButton };

// Selects the branch of the test's switch. Each outcome settles two things together, the exact
// list of messages and the text left in the box.
enum TOutcome {
    ocAccepted, ///< the text stays as typed
    ocRefused,  ///< the range message, then "0"
    ocNotAValue ///< the conversion error report; the text stays
};

// One case of the exit check. Box counts from 0, while the controls are named from 1. Message is
// read for ocRefused alone, so the other rows leave it empty.
struct TExitRow {
    const char* Name;
    TEditorKind Kind;
    std::size_t Box;
    QString Text;
    TLeave Leave;
    TOutcome Outcome;
    QString Message; ///< of a refused value
};

// GoogleTest finds this overload by the argument's type and prints the row's name in a failure
// instead of a dump of its bytes.
void PrintTo(const TExitRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const QString Max9999 = u"値が無効です。有効値は（0～9999）です。"_s;
const QString Max999 = u"値が無効です。有効値は（0～999）です。"_s;
const QString Max100 = u"値が無効です。有効値は（0～100）です。"_s;
const QString Max255 = u"値が無効です。有効値は（0～255）です。"_s;

// Adds the caption and the information icon to the text, so the right words under another caption
// or icon still fail the comparison.
std::string RangeLine(const QString& Message) {
    return MessageLine(false, u"入力確認"_s, MB_ICONINFORMATION, Message);
}

class ExitCheckTest : public EditorFixture, public testing::WithParamInterface<TExitRow> {
protected:
    // Takes the focus away by key or mouse. Box matters for lvOtherBox alone, which needs to know
    // the box being left.
    void Leave(TLeave How, std::size_t Box) {
        switch (How) {
        case lvTab:
            Tab();
            break;
        case lvOtherBox:
            // The next box, wrapping at the end so that the last one also has another to go to:
            // with ten boxes, box 9 gives (9 + 1) % 10 = 0.
            Click(Form->Edits.at((Box + 1) % Form->Edits.size()));
            break;
        case lvList:
            // The list is editable and its focus sits in the line edit inside it, so the click is
            // aimed there and not at the combo box.
            Click(Form->ComboBox1->lineEdit());
            break;
        case lvButton:
            // The button rows expect the range message and nothing else, so a message from the
            // button's own action would fail them.
            Click(Form->Button4);
            break;
        }
    }
};

constexpr TEditorKind Country = TEditorKind::Country;
constexpr TEditorKind Warlord = TEditorKind::Warlord;

} // namespace

TEST_P(ExitCheckTest, LeavingABoxChecksItsValue) {
    const TExitRow& Row = GetParam();
    Open(Row.Kind);
    Load();
    // A value the record already holds passes even beyond the range, so the refused rows depend on
    // record 3 not holding the value they type.
    Pick(3);
    Type(Row.Box, Row.Text);
    // The check runs as the focus goes, so every expectation has to come after this call.
    Leave(Row.Leave, Row.Box);

    TEdit* Edit = Form->Edits.at(Row.Box);
    switch (Row.Outcome) {
    case ocAccepted:
        EXPECT_TRUE(Messages().empty());
        // Compares the text and not the number: " 0050 " counts as 50, yet must keep its spaces
        // and zeros while the record stays selected.
        EXPECT_EQ(Edit->Text(), Row.Text) << "a value in range is not rewritten";
        break;
    case ocRefused:
        // The whole list is compared, so the program's own change to "0" must not raise a second
        // message.
        EXPECT_EQ(Messages(), std::vector<std::string>{RangeLine(Row.Message)});
        EXPECT_EQ(Edit->Text(), u"0"_s);
        // The "0" is the program's: Clear does not take it back.
        Click(Form->Button2);
        EXPECT_EQ(Edit->Text(), u"0"_s);
        break;
    case ocNotAValue:
        // The report names the text as the value text read it: full-width
        // forms narrowed.
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{ConversionReport(
                      QString::fromStdString(NarrowText(Row.Text.toStdString())).trimmed())});
        // The report and the box differ on purpose: "１ａ" is reported as "1a", while the box keeps
        // the full-width text for the user to correct.
        EXPECT_EQ(Edit->Text(), Row.Text);
        break;
    }
}

// Most limits are tried from both sides: 9999 passes and 10000 is refused, likewise 100 and 101,
// 255 and 256. Negative numbers get the same range message as large ones. $FFFFFFFF is -1 as a
// signed 32-bit number and is refused under either reading. Text that is no number, the empty text
// included, takes the conversion report instead.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ExitCheckTest,
    testing::Values(
        TExitRow{"CountryGold10000ByTab", Country, 0, u"10000"_s, lvTab, ocRefused, Max9999},
        TExitRow{"CountryGoldMinus5ByClickOnABox", Country, 0, u"-5"_s, lvOtherBox, ocRefused,
                 Max9999},
        TExitRow{"CountryGold9999Passes", Country, 0, u"9999"_s, lvTab, ocAccepted, {}},
        TExitRow{"CountryGold0PassesByClickOnTheList", Country, 0, u"0"_s, lvList, ocAccepted, {}},
        TExitRow{"CountryGoldHexMinus1", Country, 0, u"$FFFFFFFF"_s, lvTab, ocRefused, Max9999},
        TExitRow{"CountryGoldSpacedStaysAsTyped", Country, 0, u" 0050 "_s, lvTab, ocAccepted, {}},
        TExitRow{"CountryProvisions10000ByClickOnTheList", Country, 1, u"10000"_s, lvList,
                 ocRefused, Max9999},
        TExitRow{"CountryRiceYield1000ByClickOnAButton", Country, 2, u"1000"_s, lvButton, ocRefused,
                 Max999},
        TExitRow{"CountryFloodControl101", Country, 3, u"101"_s, lvTab, ocRefused, Max100},
        TExitRow{"CountryFloodControl100Passes", Country, 3, u"100"_s, lvTab, ocAccepted, {}},
        TExitRow{"CountryCulture999Passes", Country, 5, u"999"_s, lvTab, ocAccepted, {}},
        TExitRow{"CountryPeopleLoyalty101", Country, 6, u"101"_s, lvOtherBox, ocRefused, Max100},
        TExitRow{"CountryPopulation10000", Country, 7, u"10000"_s, lvTab, ocRefused, Max9999},
        TExitRow{"CountryCastle1000", Country, 8, u"1000"_s, lvList, ocRefused, Max999},
        TExitRow{"CountryAbcIsNoValue", Country, 0, u"abc"_s, lvTab, ocNotAValue, {}},
        TExitRow{"CountryEmptyIsNoValue", Country, 4, QString(), lvTab, ocNotAValue, {}},
        TExitRow{"WarlordSoldiers300", Warlord, 6, u"300"_s, lvTab, ocRefused, Max255},
        TExitRow{"WarlordAge256ByClickOnABox", Warlord, 0, u"256"_s, lvOtherBox, ocRefused, Max255},
        TExitRow{"WarlordAge255Passes", Warlord, 0, u"255"_s, lvTab, ocAccepted, {}},
        TExitRow{"WarlordArmamentMinus1", Warlord, 8, u"-1"_s, lvList, ocRefused, Max255},
        TExitRow{"WarlordAction256ByClickOnAButton", Warlord, 9, u"256"_s, lvButton, ocRefused,
                 Max255},
        TExitRow{"WarlordActionHexPasses", Warlord, 9, u"$10"_s, lvTab, ocAccepted, {}},
        TExitRow{"WarlordFullWidthDigitsAreDigits", Warlord, 3, u"１２"_s, lvTab, ocAccepted, {}},
        TExitRow{"CountryFullWidthAboveTheRange", Country, 0, u"１２０００"_s, lvTab, ocRefused,
                 Max9999},
        TExitRow{"CountryFullWidthMinus", Country, 3, u"－１"_s, lvTab, ocRefused, Max100},
        TExitRow{"WarlordFullWidthLetterIsNoValue", Warlord, 3, u"１ａ"_s, lvTab, ocNotAValue, {}}),
    RowName);

namespace {

// The parameter is the editor alone. Its tests loop over the boxes inside one open form, so the
// messages of all boxes gather in one log.
class EveryBoxTest : public EditorFixture, public testing::WithParamInterface<TEditorKind> {};

} // namespace

// Each box is bound to the check of its own field's range.
TEST_P(EveryBoxTest, EachBoxRefusesJustAboveItsRange) {
    Open(GetParam());
    Load();
    Pick(3);
    std::vector<std::string> Expected;
    for (std::size_t Box = 0; Box < Fact->Boxes.size(); ++Box) {
        // The limit comes from the table of facts, so each box is tried with its own: for 255,
        // first 255 and then 256.
        const std::int32_t Max = Fact->Boxes[Box].Max;
        Type(Box, QString::number(Max));
        Tab();
        // The maximum itself must stay. A message raised here would show up in the comparison of
        // the whole log at the end.
        EXPECT_EQ(Form->Edits[Box]->Text(), QString::number(Max));
        Type(Box, QString::number(Max + 1));
        Tab();
        EXPECT_EQ(Form->Edits[Box]->Text(), u"0"_s) << "box " << Box + 1;
        // Collected in box order and compared once after the loop, which proves one message for
        // each box and none for the maxima.
        Expected.push_back(
            RangeLine(u"値が無効です。有効値は（0～"_s + QString::number(Max) + u"）です。"_s));
    }
    EXPECT_EQ(Messages(), Expected);
}

// The records of the sample whose values lie beyond the editors' ranges (and
// one at the maxima): the focus walked through every box with Tab, no key
// typed, and the file written changes no byte and asks nothing.
TEST_P(EveryBoxTest, WalkingThroughUntouchedBoxesChangesNothing) {
    Open(GetParam());
    Load();
    const std::vector<int> Records =
        Kind == Country ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 2};
    for (const int Record : Records) {
        Pick(Record);
        // Gives the walk a known start; after Pick the focus need not be in the first box.
        Click(Form->Edits.front());
        for (std::size_t Box = 0; Box < Form->Edits.size(); ++Box) {
            // Shows that the previous Tab moved on by one box. A focus that stood still would
            // leave the later boxes untested. The Tab after the last box is needed too, since it
            // makes that box run its check.
            ASSERT_EQ(QApplication::focusWidget(), Form->Edits[Box]);
            Tab();
        }
        EXPECT_EQ(BoxTexts(), RecordTexts(Original, Record));
        // Nor do Clear or an undo key bring anything else.
        Click(Form->Button2);
        // Sent after Clear, so it also covers an undo step that Clear itself might have left in
        // the first box.
        QTest::keyClick(Form->Edits.front(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(BoxTexts(), RecordTexts(Original, Record));
    }
    Click(Form->Button3);
    // The log was not emptied since loading, so this single notice also proves that no exit on any
    // of the records raised a message.
    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(u"データを書き換えました。"_s)});
    EXPECT_EQ(OnDisk(), Original);
}

// The exit check follows the rule of the write: the value the record holds
// passes, even beyond the range and typed again; any other is checked.
TEST_F(EditorFixture, RetypedHeldValueBeyondTheRangePasses) {
    Open(Country);
    Load();
    Pick(0); // a Gold of 12000
    // The leading space makes the text differ from the held one while the number stays 12000, so
    // the exemption has to compare numbers, and the text is still not rewritten.
    Type(0, u" 12000"_s);
    Tab();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Form->Edits[0]->Text(), u" 12000"_s);
    // One above the held value: no longer exempt, so the ordinary limit of 9999 applies.
    Type(0, u"12001"_s);
    Tab();
    EXPECT_EQ(Messages(), std::vector<std::string>{RangeLine(Max9999)});
    EXPECT_EQ(Form->Edits[0]->Text(), u"0"_s);
}

INSTANTIATE_TEST_SUITE_P(Editors, EveryBoxTest, testing::Values(Country, Warlord),
                         [](const testing::TestParamInfo<TEditorKind>& Info) {
                             return KindName(Info.param);
                         });

namespace {

// A text as typed and the number it must become. Stored is unsigned, so negative input has no
// place in this table and is covered by the exit rows.
struct TValueRow {
    const char* Name;
    TEditorKind Kind;
    std::size_t Box;
    QString Typed;
    std::uint32_t Stored;
};

void PrintTo(const TValueRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class ValueTextTest : public EditorFixture, public testing::WithParamInterface<TValueRow> {};

} // namespace

// A typed value is stored as its number and comes back in plain decimal.
TEST_P(ValueTextTest, TypedValueComesBackAsStored) {
    const TValueRow& Row = GetParam();
    Open(Row.Kind);
    Load();
    Pick(3);
    Type(Row.Box, Row.Typed);
    // Going to another record and back makes the box fill from the stored number. Without it the
    // box would still show the typed text, such as "$1F" where "31" is expected.
    Pick(4);
    Pick(3);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Form->Edits[Row.Box]->Text(), QString::number(Row.Stored));
    Click(Form->Button3);
    // Reads the number from the written file, so a value that is right on the screen but wrong in
    // the bytes fails.
    EXPECT_EQ(FieldOf(OnDisk(), 3, Row.Box), Row.Stored);
}

// The values lie within their boxes' ranges, so only the reading of the text is tried. The
// prefixes $, x, 0x and 0X mean hexadecimal: "$1F" is 1 * 16 + 15 = 31. A leading zero does not
// mean octal, so "0099" is 99.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValueTextTest,
    testing::Values(TValueRow{"CountrySpacesTrimmed", Country, 0, u" 7 "_s, 7},
                    TValueRow{"CountryFullWidthDigits", Country, 0, u"１２３"_s, 123},
                    TValueRow{"CountryIdeographicSpaceAndFullWidthPlus", Country, 1,
                              u"\u3000＋４５"_s, 45},
                    TValueRow{"WarlordFullWidthHex", Warlord, 2, u"＄１Ｆ"_s, 31},
                    TValueRow{"CountryDollarHex", Country, 1, u"$1F"_s, 31},
                    TValueRow{"CountryZeroXHex", Country, 2, u"0x10"_s, 16},
                    TValueRow{"CountryPlusSign", Country, 7, u"+12"_s, 12},
                    TValueRow{"CountryLeadingZeros", Country, 6, u"0099"_s, 99},
                    TValueRow{"WarlordSpacesTrimmed", Warlord, 6, u" 7 "_s, 7},
                    TValueRow{"WarlordDollarHex", Warlord, 6, u"$10"_s, 16},
                    TValueRow{"WarlordXHex", Warlord, 9, u"x1f"_s, 31},
                    TValueRow{"WarlordUpperZeroXHex", Warlord, 5, u"0X0a"_s, 10}),
    RowName);
