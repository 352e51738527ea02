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

TEST_F(CountryTest, ValueBeyondTheRangeIsResetOnceItsBoxIsLeft) {
    Load();
    Pick(0);
    Click(Form->Edits[0]);
    // Leaving the box for the write button checks it before the write runs.
    Click(Form->Button3);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{MessageLine(false, u"入力確認"_s, MB_ICONINFORMATION,
                                                    u"値が無効です。有効値は（0～9999）です。"_s),
                                        Written()}));
    EXPECT_EQ(Form->Edits[0]->Text(), u"0"_s);
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 0, 0, 0);
    EXPECT_EQ(OnDisk(), Expected);
}
