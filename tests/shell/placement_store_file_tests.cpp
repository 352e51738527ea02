// The placement store as an INI file: the backing of the shared placement
// tests, and what only a file can show (its form, a second name for it, a
// broken file, where it lies).

#include <unistd.h>

#include <QDir>
#include <QFile>

#include "placement_fixture.h"
#include "recorder.h"
#include "row_name.h"

namespace {

QString StoreFile(const TConfigFolder& Folder) {
    return Folder.Path() + QStringLiteral("/QEV/MIRED_E.ini");
}

/// Writes the store file with Body as the [SOFTWARE] section's lines.
void WriteStore(const TConfigFolder& Folder, const QByteArray& Body) {
    QDir().mkpath(Folder.Path() + QStringLiteral("/QEV"));
    QFile File(StoreFile(Folder));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("[SOFTWARE]\n" + Body);
}

QByteArray ReadStore(const TConfigFolder& Folder) {
    QFile File(StoreFile(Folder));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

QByteArray LineStart(const char* Key, const char* Name) {
    return QByteArray("QEV\\MIRED_E\\") + Key + "\\" + Name + "=";
}

using As = TStoredAs;

const QByteArray Unit2 = "QEV\\MIRED_E\\UNIT2\\";

} // namespace

namespace PlacementBacking {

void Put(const TConfigFolder& Folder, const std::vector<TStoredValue>& Values) {
    if (Values.empty())
        return;
    QByteArray Body;
    for (const TStoredValue& Value : Values) {
        Body += LineStart(Value.Key, Value.Name);
        switch (Value.As) {
        case TStoredAs::Integer:
            Body += QByteArray::number(static_cast<qlonglong>(Value.Value));
            break;
        case TStoredAs::Text:
            Body += QByteArray::number(static_cast<qlonglong>(Value.Value)) + "px";
            break;
        case TStoredAs::SixtyFourBits:
            Body += QByteArray::number(static_cast<qlonglong>(Value.Value + (1ll << 32)));
            break;
        case TStoredAs::Written:
            Body += Value.Text;
            break;
        }
        Body += "\n";
    }
    WriteStore(Folder, Body);
}

std::optional<std::int64_t> Stored(const TConfigFolder& Folder, const char* Key, const char* Name) {
    // The lines of the [SOFTWARE] section, read as text: the form the file
    // has on disk, not what QSettings makes of it.
    bool InSection = false;
    for (const QByteArray& Line : ReadStore(Folder).split('\n')) {
        if (Line.startsWith('['))
            InSection = Line == "[SOFTWARE]";
        else if (InSection && Line.startsWith(LineStart(Key, Name))) {
            bool Ok = false;
            const qlonglong Value = Line.mid(LineStart(Key, Name).size()).toLongLong(&Ok);
            return Ok ? std::optional<std::int64_t>(Value) : std::nullopt;
        }
    }
    return std::nullopt;
}

void MakeUnwritable(const TConfigFolder& Folder) {
    // Below a regular file no folder can be made, whoever runs the test.
    QFile Blocker(Folder.Path() + QStringLiteral("/file"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    qputenv("XDG_CONFIG_HOME", (Blocker.fileName() + QStringLiteral("/config")).toLocal8Bit());
}

} // namespace PlacementBacking

// Values only text can hold, each read as far as its first unreadable one.
INSTANTIATE_TEST_SUITE_P(
    FileRows, RestoreTest,
    testing::Values(
        TRestoreRow{
            "JustAboveTheRange", {{"UNIT2", "Top", 0, As::Written, "2147483648"}}, Designed},
        TRestoreRow{"TextValue",
                    {{"UNIT2", "Top", 10}, {"UNIT2", "Left", 0, As::Written, "twenty"}},
                    {10, 0, 379, 444, poScreenCenter}},
        TRestoreRow{"ListValue", {{"UNIT2", "Top", 0, As::Written, "1, 2"}}, Designed},
        TRestoreRow{"TypedVariant",
                    {{"UNIT2", "Top", 0, As::Written, "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\n)"}},
                    Designed},
        TRestoreRow{"PlusSignAndSpaces",
                    {{"UNIT2", "Top", 0, As::Written, "\"+10\""},
                     {"UNIT2", "Left", 0, As::Written, "\" 1\""}},
                    Designed}),
    RowName);

TEST_F(PlacementFixture, CorruptFileKeepsTheDesignedPlacement) {
    WriteStore(Folder, "\x01\xff[[[=\n\0garbage");
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    ExpectPlacement(*Form, Designed);
}

TEST_F(PlacementFixture, StoreReplacesTheFileWhole) {
    WriteStore(Folder, "QEV\\MIRED_E\\UNIT1\\Top=7\n");
    // A second name for the old file: rewriting in place would change what it
    // shows, replacing the file by a new one leaves it as it was.
    const QString Link = Folder.Path() + QStringLiteral("/old.ini");
    ASSERT_EQ(::link(QFile::encodeName(StoreFile(Folder)).constData(),
                     QFile::encodeName(Link).constData()),
              0);
    ShowAndClose();

    QFile Old(Link);
    ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
    EXPECT_EQ(Old.readAll(), QByteArray("[SOFTWARE]\nQEV\\MIRED_E\\UNIT1\\Top=7\n"));
    EXPECT_EQ(PlacementBacking::Stored(Folder, "UNIT1", "Top"), 7);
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
    WriteStore(Folder, "QEV\\MIRED_E\\UNIT1\\Top=7\n[broken\n\x01\xff=\n");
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
