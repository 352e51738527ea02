// Both editor windows, offscreen, on saves of many lengths from empty to past
// the country table (all lengths around the ends of the tables and of their
// last records), half the sample cut short and half random bytes: load,
// list, show and commit records through the controls, then write. Under the
// sanitizers this shows that no length leads the windows outside the image;
// without them, that each step says only what it should.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "core/record_editor.h"
#include "data_folder.h"
#include "editors/country_editor.h"
#include "editors/warlord_editor.h"
#include "examples/sample_save.h"
#include "platform/application.h"
#include "recorder.h"
#include "tests/reliability/support.h"

namespace {

std::vector<std::size_t> Lengths() {
    std::vector<std::size_t> Chosen;
    for (std::size_t Length = 0; Length <= 16100; ++Length) {
        const auto Near = [Length](std::size_t From, std::size_t To) {
            return Length + 2 >= From && Length <= To + 2;
        };
        if (Length <= 4 || Length % 97 == 0 || Near(2150, 2150) || Near(2194, 2194) ||
            Near(13326, 13370) || Near(13372, 13372) || Near(15740, 15748) || Near(15784, 15804))
            Chosen.push_back(Length);
    }
    return Chosen;
}

std::string Content(std::size_t Length) {
    if (Length % 2 == 0) {
        const std::vector<std::uint8_t> Sample = MakeSampleSave();
        return std::string(Sample.begin(), Sample.begin() + static_cast<std::ptrdiff_t>(Length));
    }
    return RandomBytes(Length, static_cast<std::uint32_t>(Length) + 1);
}

template <class TWindow> void DriveEditor(TWindow*& Reference, const TTableInfo& Table) {
    TTempDir Dir("mired-window-lengths");
    const std::string Save = Dir / "savedat.tvk";
    for (const std::size_t Length : Lengths()) {
        SCOPED_TRACE(std::string(Table.Name) + ", " + std::to_string(Length) + " bytes");
        WriteBytes(Save, Content(Length));
        TRecorder Recorder;
        Recorder.FileNames.push_back(QFile::decodeName(QByteArray::fromStdString(Save)));
        Reference = NewForm<TWindow>(nullptr);
        std::unique_ptr<TWindow> Form(Reference);

        Form->Button1->click();
        // A file shorter than the table is loaded after a warning.
        const std::string Warning = ShortFileMessage(Table, static_cast<std::int64_t>(Length));
        if (Warning.empty())
            ASSERT_TRUE(Recorder.Messages().empty()) << Recorder.Texts().front().toStdString();
        else
            ASSERT_EQ(Recorder.Texts(), std::vector<QString>{QString::fromStdString(Warning)});
        Recorder.Clear();
        ASSERT_EQ(Form->ComboBox1->Items.Count(), Table.RecordCount);
        for (const int Index :
             {0, 1, Table.RecordCount / 2, Table.RecordCount - 2, Table.RecordCount - 1}) {
            Form->ComboBox1->SetItemIndex(Index);
            Q_EMIT Form->ComboBox1->OnChange();
            ASSERT_EQ(Form->CurrentIndex(), Index);
            for (TEdit* Edit : Form->Edits) {
                bool Number = false;
                const unsigned Value = Edit->Text().toUInt(&Number);
                ASSERT_TRUE(Number && Value <= 65535) << Edit->Text().toStdString();
            }
        }
        Form->Button3->click();
        ASSERT_EQ(Recorder.Texts(), std::vector<QString>{QString::fromUtf8(WrittenMessage)});
        // Nothing was changed, so nothing was written and no backup made.
        ASSERT_TRUE(Holds(Save, Content(Length)));
        ASSERT_FALSE(QFile::exists(QString::fromStdString(Dir / "savedat.BAK")));
        Form.reset();
        Reference = nullptr;
    }
}

TEST(WindowsOnEveryLength, CountryEditor) {
    DriveEditor(Form2, CountryTable);
}
TEST(WindowsOnEveryLength, WarlordEditor) {
    DriveEditor(Form3, WarlordTable);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TApplication App(argc, argv);
    // Never the user's own window placements.
    QTemporaryDir Config;
    qputenv("XDG_CONFIG_HOME", Config.path().toLocal8Bit());
    // Nor the user's history, which every load and write adds to.
    const TDataFolder Data;
    return RUN_ALL_TESTS();
}
