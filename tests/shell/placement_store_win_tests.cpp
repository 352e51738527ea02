// The placement store on Windows: REG_DWORD values under HKEY_CURRENT_USER,
// which every test here has redirected to a fresh key of its own.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "config_folder.h"
#include "platform/application.h"
#include "platform/recorder.h"
#include "registry_support.h"
#include "row_name.h"
#include "shell/placement_store.h"
#include "window_support.h"

namespace {

using Registry::TKind;

const std::wstring Unit2 = L"SOFTWARE\\QEV\\MIRED_E\\UNIT2";

class RegistryFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Folder.IsValid()); }

    TConfigFolder Folder;
};

class TPlacedForm : public TPlainForm {
public:
    explicit TPlacedForm(QWidget* Owner) : TPlainForm(Owner) {
        OnCreate = [this](TObject*) { RestorePlacement(this, QStringLiteral("UNIT2")); };
        OnClose = [this](TObject*, TCloseAction&) {
            StorePlacement(this, QStringLiteral("UNIT2"));
        };
    }
};

struct TValue {
    const wchar_t* Name;
    std::int64_t Value;
    TKind Kind;
};

struct TRestoreRow {
    const char* Name;
    std::vector<TValue> Values;
    int Top, Left, Width, Height;
    TPosition Position;
};

void PrintTo(const TRestoreRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class RestoreTest : public RegistryFixture, public testing::WithParamInterface<TRestoreRow> {};

} // namespace

TEST_P(RestoreTest, AppliesValuesUpToTheFirstUnreadable) {
    const TRestoreRow& Row = GetParam();
    for (const TValue& Value : Row.Values)
        Registry::Write(Unit2, Value.Name, Value.Value, Value.Kind);
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    EXPECT_EQ(Form->Top(), Row.Top);
    EXPECT_EQ(Form->Left(), Row.Left);
    EXPECT_EQ(Form->Width(), Row.Width);
    EXPECT_EQ(Form->Height(), Row.Height);
    EXPECT_EQ(Form->Position(), Row.Position);
}

// Designed: client 371 × 417 plus the designed frame, at 0, 0 until shown.
INSTANTIATE_TEST_SUITE_P(
    Rows, RestoreTest,
    testing::Values(
        TRestoreRow{"NoStore", {}, 0, 0, 379, 444, poScreenCenter},
        TRestoreRow{"AllFour",
                    {{L"Top", 10, TKind::Dword},
                     {L"Left", 20, TKind::Dword},
                     {L"Width", 300, TKind::Dword},
                     {L"Height", 200, TKind::Dword}},
                    10,
                    20,
                    300,
                    200,
                    poDesigned},
        TRestoreRow{"NoHeight",
                    {{L"Top", 10, TKind::Dword},
                     {L"Left", 20, TKind::Dword},
                     {L"Width", 300, TKind::Dword}},
                    10,
                    20,
                    300,
                    444,
                    poScreenCenter},
        TRestoreRow{"NegativeAndOversized",
                    {{L"Top", -50, TKind::Dword},
                     {L"Left", -2147483648ll, TKind::Dword},
                     {L"Width", 5000, TKind::Dword},
                     {L"Height", 2147483647, TKind::Dword}},
                    -50,
                    -2147483648,
                    5000,
                    2147483647,
                    poDesigned},
        TRestoreRow{"TextValue",
                    {{L"Top", 10, TKind::Dword}, {L"Left", 20, TKind::Text}},
                    10,
                    0,
                    379,
                    444,
                    poScreenCenter},
        TRestoreRow{"SixtyFourBitValue",
                    {{L"Top", 10, TKind::Dword},
                     {L"Left", 20, TKind::Dword},
                     {L"Width", 300, TKind::Qword}},
                    10,
                    20,
                    379,
                    444,
                    poScreenCenter},
        TRestoreRow{"BinaryValue", {{L"Top", 10, TKind::Binary}}, 0, 0, 379, 444, poScreenCenter}),
    RowName);

TEST_F(RegistryFixture, OtherKeyOnlyKeepsTheDesignedPlacement) {
    Registry::Write(L"SOFTWARE\\QEV\\MIRED_E\\UNIT1", L"Top", 10, TKind::Dword);
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    EXPECT_EQ(Form->Top(), 0);
    EXPECT_EQ(Form->Position(), poScreenCenter);
}

TEST_F(RegistryFixture, FirstCloseCreatesTheKeyOfTheUserWithTheFourValues) {
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    Form->SetBounds(30, 40, 450, 460);
    EXPECT_TRUE(Form->Close());
    EXPECT_EQ(Registry::ReadDword(Unit2, L"Top"), 40u);
    EXPECT_EQ(Registry::ReadDword(Unit2, L"Left"), 30u);
    EXPECT_EQ(Registry::ReadDword(Unit2, L"Width"), 450u);
    EXPECT_EQ(Registry::ReadDword(Unit2, L"Height"), 460u);
}

TEST_F(RegistryFixture, StoredPlacementComesBackExactlyRunAfterRun) {
    for (int Run = 0; Run < 3; ++Run) {
        std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
        Form->Show();
        ASSERT_TRUE(WaitShown(Form.get()));
        if (Run == 0) {
            Form->SetBounds(15, 25, 433, 522);
        } else {
            EXPECT_EQ(Form->Position(), poDesigned);
            EXPECT_EQ(Form->Left(), 15) << "run " << Run;
            EXPECT_EQ(Form->Top(), 25) << "run " << Run;
            EXPECT_EQ(Form->Width(), 433) << "run " << Run;
            EXPECT_EQ(Form->Height(), 522) << "run " << Run;
        }
        EXPECT_TRUE(Form->Close());
    }
}

TEST_F(RegistryFixture, UnwritableStoreIsReportedAndTheWindowClosesAllTheSame) {
    // A volatile key can hold no lasting key: the store's key cannot be made.
    ASSERT_TRUE(Registry::CreateVolatile(L"SOFTWARE\\QEV"));
    TRecorder Recorder;
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_TRUE(Form->Close());
    EXPECT_FALSE(Form->isVisible());

    ASSERT_EQ(Recorder.Calls.size(), 1u);
    const TPromptCall& Call = Recorder.Calls[0];
    EXPECT_EQ(Call.Kind, TPromptCall::MessageBoxCall);
    EXPECT_EQ(Call.Text, QStringLiteral("'Top' の設定に失敗しました."));
    EXPECT_EQ(Call.Caption, Application->Title());
    EXPECT_EQ(Call.Flags, MB_OK | MB_ICONSTOP);
}

TEST_F(RegistryFixture, StoreOperationsFailWithTheValueName) {
    PlacementStore Store;
    EXPECT_FALSE(Store.OpenKey(QStringLiteral("SOFTWARE\\QEV\\MIRED_E\\UNIT3"), false));
    EXPECT_THROW(Store.ReadInteger(QStringLiteral("Top")), ERegistryException);
    try {
        Store.WriteInteger(QStringLiteral("Left"), 1);
        FAIL() << "no key is open";
    } catch (const ERegistryException& E) {
        EXPECT_EQ(E.Message(), "'Left' の設定に失敗しました");
    }
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("SOFTWARE\\QEV\\MIRED_E\\UNIT3"), true));
    Store.WriteInteger(QStringLiteral("Left"), -1);
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Left")), -1);
    Store.CloseKey();
    EXPECT_THROW(Store.ReadInteger(QStringLiteral("Left")), ERegistryException);
    EXPECT_TRUE(PlacementStore::FileName().isEmpty());
}

TEST_F(RegistryFixture, RunsDoNotSeeEachOthersPlacements) {
    {
        TConfigFolder Earlier;
        ASSERT_TRUE(Earlier.IsValid());
        Registry::Write(Unit2, L"Width", 123, TKind::Dword);
        EXPECT_EQ(Registry::ReadDword(Unit2, L"Width"), 123u);
    }
    EXPECT_EQ(Registry::ReadDword(Unit2, L"Width"), std::nullopt);
}
