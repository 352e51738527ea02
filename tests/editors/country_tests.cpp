// What only the country editor shows: values in the file beyond its ranges.
#include <gtest/gtest.h>

#include "editor_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class CountryTest : public EditorFixture {
protected:
    void SetUp() override { Open(TEditorKind::Country); }
};

std::string Written() {
    return Notice(u"データを書き換えました。"_s);
}

} // namespace

// Country 0 holds a Gold of 12000, country 1 Provisions of 65535 and a
// FloodControl of 255: shown as they are and stored back unchanged, as long
// as their boxes are not left.
TEST_F(CountryTest, ValuesBeyondTheRangeGoBackUnchangedWhenTheirBoxIsNotLeft) {
    Load();
    Pick(0);
    EXPECT_EQ(Form->Edits[0]->Text(), u"12000"_s);
    Pick(1);
    EXPECT_EQ(Form->Edits[1]->Text(), u"65535"_s);
    EXPECT_EQ(Form->Edits[3]->Text(), u"255"_s);
    Pick(2);
    Click(Form->Button3);
    EXPECT_EQ(Messages(), std::vector<std::string>{Written()});
    EXPECT_EQ(OnDisk(), Original);
}

// A box still holding the file's value is not checked when the focus
// leaves it, however far beyond the range that value lies; only what the user
// changes is.
TEST_F(CountryTest, ValueBeyondTheRangeIsCheckedOnlyOnceTheUserChangedIt) {
    Load();
    Pick(0);
    Click(Form->Edits[0]);
    // Leaving the box for the write button writes the file's value back.
    Click(Form->Button3);
    EXPECT_EQ(Messages(), std::vector<std::string>{Written()});
    EXPECT_EQ(Form->Edits[0]->Text(), u"12000"_s);
    EXPECT_EQ(OnDisk(), Original);

    Recorder.Clear();
    Type(0, u"12001"_s);
    Tab();
    EXPECT_EQ(Messages(),
              std::vector<std::string>{MessageLine(false, u"入力確認"_s, MB_ICONINFORMATION,
                                                   u"値が無効です。有効値は（0～9999）です。"_s)});
    EXPECT_EQ(Form->Edits[0]->Text(), u"0"_s);
}
