#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include "config_folder.h"
#include "platform/application.h"
#include "platform/recorder.h"
#include "row_name.h"
#include "shell/placement_store.h"
#include "window_support.h"

namespace {

/// A store in a temporary configuration folder.
class PlacementFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Folder.IsValid()); }

    QString StoreFile() const { return Folder.Path() + QStringLiteral("/QEV/MIRED_E.ini"); }

    /// Writes the store file with Body as the [SOFTWARE] section's lines.
    void WriteStore(const QByteArray& Body) const {
        QDir().mkpath(Folder.Path() + QStringLiteral("/QEV"));
        QFile File(StoreFile());
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("[SOFTWARE]\n" + Body);
    }

    QByteArray ReadStore() const {
        QFile File(StoreFile());
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
    }

    TConfigFolder Folder;
};

/// A window that restores in FormCreate and stores in FormClose, as every
/// window of the program does, under UNIT2.
class TPlacedForm : public TPlainForm {
public:
    explicit TPlacedForm(QWidget* Owner) : TPlainForm(Owner) {
        OnCreate = [this](TObject*) { RestorePlacement(this, QStringLiteral("UNIT2")); };
        OnClose = [this](TObject*, TCloseAction&) {
            StorePlacement(this, QStringLiteral("UNIT2"));
        };
    }
};

struct TRestoreRow {
    const char* Name;
    QByteArray Body;
    int Top, Left, Width, Height;
    TPosition Position;
};

void PrintTo(const TRestoreRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class RestoreTest : public PlacementFixture, public testing::WithParamInterface<TRestoreRow> {};

const QByteArray Unit2 = "QEV\\MIRED_E\\UNIT2\\";

} // namespace

TEST_P(RestoreTest, AppliesValuesUpToTheFirstUnreadable) {
    const TRestoreRow& Row = GetParam();
    if (!Row.Body.isNull())
        WriteStore(Row.Body);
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
        TRestoreRow{"NoStore", QByteArray(), 0, 0, 379, 444, poScreenCenter},
        TRestoreRow{"AllFour",
                    Unit2 + "Top=10\n" + Unit2 + "Left=20\n" + Unit2 + "Width=300\n" + Unit2 +
                        "Height=200\n",
                    10, 20, 300, 200, poDesigned},
        TRestoreRow{"OtherKeyOnly", "QEV\\MIRED_E\\UNIT1\\Top=10\n", 0, 0, 379, 444,
                    poScreenCenter},
        TRestoreRow{"NoHeight", Unit2 + "Top=10\n" + Unit2 + "Left=20\n" + Unit2 + "Width=300\n",
                    10, 20, 300, 444, poScreenCenter},
        TRestoreRow{"NegativeAndOversized",
                    Unit2 + "Top=-50\n" + Unit2 + "Left=-2147483648\n" + Unit2 + "Width=5000\n" +
                        Unit2 + "Height=2147483647\n",
                    -50, -2147483648, 5000, 2147483647, poDesigned},
        TRestoreRow{"TextValue", Unit2 + "Top=10\n" + Unit2 + "Left=twenty\n", 10, 0, 379, 444,
                    poScreenCenter},
        TRestoreRow{"SixtyFourBitValue",
                    Unit2 + "Top=10\n" + Unit2 + "Left=20\n" + Unit2 + "Width=4294967296\n", 10, 20,
                    379, 444, poScreenCenter},
        TRestoreRow{"JustAboveTheRange", Unit2 + "Top=2147483648\n", 0, 0, 379, 444,
                    poScreenCenter},
        TRestoreRow{"ListValue", Unit2 + "Top=1, 2\n", 0, 0, 379, 444, poScreenCenter},
        TRestoreRow{"TypedVariant", Unit2 + "Top=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\n)\n", 0, 0, 379,
                    444, poScreenCenter},
        TRestoreRow{"PlusSignAndSpaces", Unit2 + "Top=\"+10\"\n" + Unit2 + "Left=\" 1\"\n", 0, 0,
                    379, 444, poScreenCenter},
        TRestoreRow{"CorruptFile", "\x01\xff[[[=\n\0garbage", 0, 0, 379, 444, poScreenCenter}),
    RowName);

TEST_F(PlacementFixture, PartialKeyOpensCentredWithTheStoredWidth) {
    WriteStore(Unit2 + "Top=10\n" + Unit2 + "Left=20\n" + Unit2 + "Width=300\n");
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    const QSize Screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(Form->Width(), 300);
    EXPECT_EQ(Form->ClientHeight(), 417);
    EXPECT_EQ(Form->Left(), std::max(0, (Screen.width() - 300) / 2));
    EXPECT_EQ(Form->Top(), std::max(0, (Screen.height() - 444) / 2));
}

TEST_F(PlacementFixture, FirstCloseCreatesTheKeyWithTheFourValues) {
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    Form->SetBounds(30, 40, 250, 260);
    EXPECT_TRUE(Form->Close());

    PlacementStore Store;
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("SOFTWARE\\QEV\\MIRED_E\\UNIT2"), false));
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Top")), 40);
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Left")), 30);
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Width")), 250);
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Height")), 260);
    const QByteArray Text = ReadStore();
    EXPECT_TRUE(Text.contains("[SOFTWARE]")) << Text.constData();
    EXPECT_TRUE(Text.contains("QEV\\MIRED_E\\UNIT2\\Top=40")) << Text.constData();
}

TEST_F(PlacementFixture, StoredPlacementComesBackExactlyRunAfterRun) {
    // A window must neither shrink nor grow by a frame from one opening to
    // the next.
    for (int Run = 0; Run < 3; ++Run) {
        std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
        Form->Show();
        ASSERT_TRUE(WaitShown(Form.get()));
        if (Run == 0) {
            Form->SetBounds(15, 25, 333, 222);
        } else {
            EXPECT_EQ(Form->Position(), poDesigned);
            EXPECT_EQ(Form->Left(), 15) << "run " << Run;
            EXPECT_EQ(Form->Top(), 25) << "run " << Run;
            EXPECT_EQ(Form->Width(), 333) << "run " << Run;
            EXPECT_EQ(Form->Height(), 222) << "run " << Run;
            EXPECT_EQ(Form->frameGeometry(), QRect(15, 25, 333, 222)) << "run " << Run;
        }
        EXPECT_TRUE(Form->Close());
    }
}

TEST_F(PlacementFixture, StoreKeepsOtherKeysAndReplacesTheFileWhole) {
    WriteStore("QEV\\MIRED_E\\UNIT1\\Top=7\n");
    // A second name for the old file: rewriting in place would change what it
    // shows, replacing the file by a new one leaves it as it was.
    const QString Link = Folder.Path() + QStringLiteral("/old.ini");
    ASSERT_EQ(
        ::link(QFile::encodeName(StoreFile()).constData(), QFile::encodeName(Link).constData()), 0);
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_TRUE(Form->Close());

    QFile Old(Link);
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), QByteArray("[SOFTWARE]\nQEV\\MIRED_E\\UNIT1\\Top=7\n"));
    PlacementStore Store;
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("SOFTWARE\\QEV\\MIRED_E\\UNIT1"), false));
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Top")), 7);
    ASSERT_TRUE(Store.OpenKey(QStringLiteral("SOFTWARE\\QEV\\MIRED_E\\UNIT2"), false));
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Height")), Form->Height());
}

TEST_F(PlacementFixture, UnwritableStoreIsReportedAndTheWindowClosesAllTheSame) {
    // Below a regular file no folder can be made, whoever runs the test.
    QFile Blocker(Folder.Path() + QStringLiteral("/file"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    qputenv("XDG_CONFIG_HOME", (Blocker.fileName() + QStringLiteral("/config")).toLocal8Bit());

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

TEST_F(PlacementFixture, StoreOperationsFailWithTheValueName) {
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
}

TEST(PlacementStoreFile, FollowsXdgConfigHome) {
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(PlacementStore::FileName(), QStringLiteral("/somewhere/config/QEV/MIRED_E.ini"));
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(PlacementStore::FileName(),
              QDir::homePath() + QStringLiteral("/.config/QEV/MIRED_E.ini"));
    qputenv("XDG_CONFIG_HOME", Saved);
}

TEST_F(PlacementFixture, CorruptStoreNeverBlocksAWindow) {
    // A broken store never blocks a window: it opens centred, closes without
    // a word, and the new values are read back whatever the old file held.
    WriteStore("QEV\\MIRED_E\\UNIT1\\Top=7\n[broken\n\x01\xff=\n");
    TRecorder Recorder;
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    EXPECT_EQ(Form->Position(), poScreenCenter);
    Form->Show();
    ASSERT_TRUE(WaitShown(Form.get()));
    EXPECT_TRUE(Form->Close());
    EXPECT_TRUE(Recorder.Calls.empty());

    PlacementStore Store;
    ASSERT_TRUE(Store.OpenKey(PlacementKeyPath(QStringLiteral("UNIT2")), false));
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("Height")), Form->Height());
}
