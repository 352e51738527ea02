// The placement store's behaviour, the same whatever holds it: every test
// here runs against the INI file on POSIX and the registry on Windows.

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include "placement_fixture.h"
#include "platform/application.h"
#include "recorder.h"
#include "row_name.h"

namespace {

using As = TStoredAs;

} // namespace

// The form is built but never shown, so the check sees what the restore alone set, before any
// centring moves the window. Values go into the store first because the window reads them while it
// is being created.
TEST_P(RestoreTest, AppliesValuesUpToTheFirstUnreadable) {
    const TRestoreRow& Row = GetParam();
    PlacementBacking::Put(Folder, Row.Values);
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    ExpectPlacement(*Form, Row.Expected);
}

// Values are read in the order Top, Left, Width, Height, and the first unreadable one ends the
// reading: those before it stay applied, the rest keep the designed numbers. Position turns to
// poDesigned only when all four were read. In SixtyFourBitValue the file holds 300 + 2^32 =
// 4294967596 for Width, beyond 32 bits, so the width stays 379 although Top 10 and Left 20 are
// taken. Both ends of the signed 32-bit range still count as readable.
INSTANTIATE_TEST_SUITE_P(
    Rows, RestoreTest,
    testing::Values(TRestoreRow{"NoStore", {}, Designed},
                    TRestoreRow{"AllFour",
                                {{"UNIT2", "Top", 10},
                                 {"UNIT2", "Left", 20},
                                 {"UNIT2", "Width", 300},
                                 {"UNIT2", "Height", 200}},
                                {10, 20, 300, 200, poDesigned}},
                    TRestoreRow{"OtherKeyOnly", {{"UNIT1", "Top", 10}}, Designed},
                    TRestoreRow{
                        "NoHeight",
                        {{"UNIT2", "Top", 10}, {"UNIT2", "Left", 20}, {"UNIT2", "Width", 300}},
                        {10, 20, 300, 444, poScreenCenter}},
                    TRestoreRow{"NegativeAndOversized",
                                {{"UNIT2", "Top", -50},
                                 {"UNIT2", "Left", -2147483648ll},
                                 {"UNIT2", "Width", 5000},
                                 {"UNIT2", "Height", 2147483647}},
                                {-50, -2147483648, 5000, 2147483647, poDesigned}},
                    TRestoreRow{"TextValue",
                                {{"UNIT2", "Top", 10}, {"UNIT2", "Left", 20, As::Text}},
                                {10, 0, 379, 444, poScreenCenter}},
                    TRestoreRow{"SixtyFourBitValue",
                                {{"UNIT2", "Top", 10},
                                 {"UNIT2", "Left", 20},
                                 {"UNIT2", "Width", 300, As::SixtyFourBits}},
                                {10, 20, 379, 444, poScreenCenter}}),
    RowName);

// Without a Height the position stays poScreenCenter, so showing the window overrides the stored
// Top and Left while the stored Width survives.
TEST_F(PlacementFixture, PartialKeyOpensCentredWithTheStoredWidth) {
    PlacementBacking::Put(Folder,
                          {{"UNIT2", "Top", 10}, {"UNIT2", "Left", 20}, {"UNIT2", "Width", 400}});
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    const QSize Screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(Form->Width(), 400);
    EXPECT_EQ(Form->ClientHeight(), 417);
    // Centring uses the outer size: the stored width of 400 and the designed height of 444, which
    // is the client's 417 plus 27 of frame. On a screen 1000 wide Left would be (1000 - 400) / 2 =
    // 300; a screen smaller than the window gives 0, not a negative edge.
    EXPECT_EQ(Form->Left(), std::max(0, (Screen.width() - 400) / 2));
    EXPECT_EQ(Form->Top(), std::max(0, (Screen.height() - 444) / 2));
}

TEST_F(PlacementFixture, FirstCloseCreatesTheKeyWithTheFourValues) {
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    // SetBounds takes left before top, so 30 is Left and 40 is Top. Four different numbers make a
    // mix-up of two values show.
    Form->SetBounds(30, 40, 450, 460);
    EXPECT_TRUE(Form->Close());

    EXPECT_EQ(PlacementBacking::Stored(Folder, "UNIT2", "Top"), 40);
    EXPECT_EQ(PlacementBacking::Stored(Folder, "UNIT2", "Left"), 30);
    EXPECT_EQ(PlacementBacking::Stored(Folder, "UNIT2", "Width"), 450);
    EXPECT_EQ(PlacementBacking::Stored(Folder, "UNIT2", "Height"), 460);
    // The second reading goes through the store itself, so what it writes must also be what it
    // reads. With false, OpenKey succeeds only if closing the window has made the key.
    PlacementStore Store;
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("SOFTWARE\\QEV\\MIRED_E\\UNIT2"), false));
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Top")), 40);
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Height")), 460);
}

TEST_F(PlacementFixture, StoredPlacementComesBackExactlyRunAfterRun) {
    // A window must neither shrink nor grow by a frame from one opening to
    // the next.
    for (int Run = 0; Run < 3; ++Run) {
        std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
        Form->Show();
        ASSERT_TRUE(WaitShown(Form.get()));
        // Run 0 sets the bounds; runs 1 and 2 each open from what the run before stored. An error
        // of one frame would show in run 1.
        if (Run == 0) {
            Form->SetBounds(15, 25, 433, 522);
        } else {
            EXPECT_EQ(Form->Position(), poDesigned);
            EXPECT_EQ(Form->Left(), 15) << "run " << Run;
            EXPECT_EQ(Form->Top(), 25) << "run " << Run;
            EXPECT_EQ(Form->Width(), 433) << "run " << Run;
            EXPECT_EQ(Form->Height(), 522) << "run " << Run;
            // The frame as Qt reports it must agree too, so the stored size is the outer one and
            // not the client area.
            EXPECT_EQ(Form->frameGeometry(), QRect(15, 25, 433, 522)) << "run " << Run;
        }
        EXPECT_TRUE(Form->Close());
    }
}

// UNIT1 is the store's whole content before the window closes, so the test shows that storing
// UNIT2 adds to the store and does not start it afresh.
TEST_F(PlacementFixture, StoreKeepsTheOtherKeys) {
    PlacementBacking::Put(Folder, {{"UNIT1", "Top", 7}});
    const std::unique_ptr<TForm> Form = ShowAndClose();
    EXPECT_EQ(PlacementBacking::Stored(Folder, "UNIT1", "Top"), 7);
    EXPECT_EQ(PlacementBacking::Stored(Folder, "UNIT2", "Height"), Form->Height());
}

TEST_F(PlacementFixture, UnwritableStoreIsReportedAndTheWindowClosesAllTheSame) {
    PlacementBacking::MakeUnwritable(Folder);
    // The recorder has to exist before the window closes, since the message box comes up during
    // the close.
    TRecorder Recorder;
    const std::unique_ptr<TForm> Form = ShowAndClose();
    EXPECT_FALSE(Form->isVisible());

    // Exactly one box, naming Top: the first value that fails ends the storing, so the other three
    // bring no boxes of their own. The assertion also guards the index below.
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    const TPromptCall& Call = Recorder.Calls[0];
    EXPECT_EQ(Call.Kind, TPromptCall::MessageBoxCall);
    // The box's text ends in a full stop, which the exception's own message does not have (see
    // StoreOperationsFailWithTheValueName).
    EXPECT_EQ(Call.Text, QStringLiteral("'Top' の設定に失敗しました."));
    EXPECT_EQ(Call.Caption, Application->Title());
    EXPECT_EQ(Call.Flags, MB_OK | MB_ICONSTOP);
}

TEST_F(PlacementFixture, StoreOperationsFailWithTheValueName) {
    PlacementStore Store;
    // With false a missing key is not created, and no key is open afterwards: reading and writing
    // both throw.
    EXPECT_FALSE(Store.OpenKey(QStringLiteral("SOFTWARE\\QEV\\MIRED_E\\UNIT3"), false));
    EXPECT_THROW(Store.ReadInteger(QStringLiteral("Top")), ERegistryException);
    try {
        Store.WriteInteger(QStringLiteral("Left"), 1);
        FAIL() << "no key is open";
    } catch (const ERegistryException& E) {
        EXPECT_EQ(E.Message(), "'Left' の設定に失敗しました");
    }
    // With true the missing key is created. The -1 shows that the sign survives the way through
    // the backing.
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("SOFTWARE\\QEV\\MIRED_E\\UNIT3"), true));
    Store.WriteInteger(QStringLiteral("Left"), -1);
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Left")), -1);
    // The value is still stored after CloseKey, but reading it needs an open key.
    Store.CloseKey();
    EXPECT_THROW(Store.ReadInteger(QStringLiteral("Left")), ERegistryException);
}

// The open dialog's folder is kept beside the placements, names and all;
// one that is gone, or a value of another kind, gives none.
TEST_F(PlacementFixture, OpenFolderIsKeptForTheUser) {
    EXPECT_EQ(RestoreOpenFolder(), QString());
    QTemporaryDir Saves;
    // A name with a space and letters outside ASCII has to come back unchanged.
    const QString Kept = Saves.path() + QStringLiteral("/セーブ 1");
    ASSERT_TRUE(QDir().mkpath(Kept));
    StoreOpenFolder(Kept);
    EXPECT_EQ(RestoreOpenFolder(), Kept);
    // The stored path is still there; it is the missing folder on disk that makes the answer
    // empty.
    ASSERT_TRUE(QDir(Kept).removeRecursively());
    EXPECT_EQ(RestoreOpenFolder(), QString());
    PlacementBacking::Put(Folder, {{"OpenDialog", "Folder", 7}});
    EXPECT_EQ(RestoreOpenFolder(), QString());
}
