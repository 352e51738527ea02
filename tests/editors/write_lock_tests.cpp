// The editor's write takes turns with every other writer of the save: it
// holds the save's lock while it checks the file on disk and writes it, as
// mired-cli does. Another program's lock held past the window's short wait
// is told (in Japanese, with the holder), and the edits stay unwritten; a
// mired-cli set that writes while the window asks whether to overwrite a
// changed file is asked about again, never written over unasked.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "child_process.h"
#include "components/file_lock.h"
#include "editor_fixture.h"
#include "text/japanese_reasons.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Caption = u"Tavrokan～Miredal～"_s;

std::string ChangedOnDiskLine() {
    return MessageLine(false, Caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
                       QString::fromUtf8(ChangedOnDiskQuestion));
}

class WriteLockTest : public EditorFixture {
protected:
    std::string Save() const { return QFile::encodeName(SavePath).toStdString(); }

    /// mired-cli set on the save, as another program runs it; its exit status.
    int CliSet(int Index, const std::string& Assignment) {
        TChildProcess Cli(
            {MIRED_CLI, "set", "countries", Save(), std::to_string(Index), Assignment});
        return Cli.Wait();
    }
};

} // namespace

TEST_F(WriteLockTest, AnotherProgramsLockIsToldAndTheEditsStay) {
    Open(TEditorKind::Country);
    Load();
    Pick(3);
    Type(0, u"21"_s);
    Recorder.Clear();
    {
        // Another program holds the save's lock all through the window's wait.
        TFileLock Other;
        ASSERT_TRUE(Other.AcquireFile(Save(), 0)) << Other.ErrMsg;
        ASSERT_TRUE(Other.Held());
        Click(Form->Button3);
    }
#ifdef _WIN32
    const QString Holder; // the system does not tell
#else
    const QString Holder = u" (process "_s + QString::number(QCoreApplication::applicationPid()) +
                           u", editors_tests)"_s;
#endif
    EXPECT_EQ(Messages(), (std::vector<std::string>{MessageLine(
                              false, Caption, MB_ICONWARNING,
                              QString::fromUtf8(LockedOutMessage) + u"\n"_s +
                                  QString::fromStdString(JapaneseReasons::Reason(
                                      (ShownPath() + u" is locked by another program"_s + Holder +
                                       u"; gave up after 3 s"_s)
                                          .toStdString())))}));
    // The lock's reason in the user's language, never the core's English.
    EXPECT_EQ(Messages().at(0).find("locked"), std::string::npos) << Messages().at(0);
    EXPECT_EQ(OnDisk(), Original) << "written under another program's lock";
    EXPECT_FALSE(QFile::exists(BackUpPath()));
    EXPECT_TRUE(Form->HasUnwrittenChanges()) << "the edits were lost";
    EXPECT_EQ(BoxTexts().at(0), u"21"_s);

    // Once the lock is free, the same edits are written.
    Recorder.Clear();
    Click(Form->Button3);
    EXPECT_EQ(Messages(), (std::vector<std::string>{Notice(u"データを書き換えました。"_s)}));
    std::vector<std::uint8_t> Expected = Original;
    SetField(Expected, 3, 0, 21);
    EXPECT_EQ(OnDisk(), Expected);
    EXPECT_FALSE(Form->HasUnwrittenChanges());
}

TEST_F(WriteLockTest, ACliSetWhileTheWindowAsksIsAskedAboutAgain) {
    if (std::string(MIRED_CLI).empty())
        GTEST_SKIP() << "mired-cli is not built";
    Open(TEditorKind::Country);
    Load();
    Pick(3);
    Type(0, u"21"_s);
    // Another program changed the save since the window read it.
    ASSERT_EQ(CliSet(5, "Gold=77"), 0);
    Recorder.Clear();
    // While the user reads the question, mired-cli writes once more; the
    // user answers はい to the first question, いいえ to the second.
    std::vector<std::uint8_t> AfterBoth;
    int Asked = 0;
    Recorder.OnCall = [&](const TPromptCall& Call) {
        if (Call.Kind == TPromptCall::MessageBoxCall && Call.Flags & MB_YESNO && Asked++ == 0) {
            EXPECT_EQ(CliSet(6, "Gold=88"), 0) << "mired-cli was held up by the question";
            AfterBoth = OnDisk();
        }
    };
    Recorder.Answers = {IDYES, IDNO};
    Click(Form->Button3);
    Recorder.OnCall = nullptr;
    EXPECT_EQ(Messages(), (std::vector<std::string>{ChangedOnDiskLine(), ChangedOnDiskLine()}));
    EXPECT_EQ(OnDisk(), AfterBoth) << "mired-cli's write was overwritten unasked";
    EXPECT_EQ(FieldOf(AfterBoth, 3, 0), FieldOf(Original, 3, 0));
    EXPECT_NE(AfterBoth, Original);
    EXPECT_TRUE(Form->HasUnwrittenChanges()) << "the window's edits were lost";
    EXPECT_EQ(BoxTexts().at(0), u"21"_s);
}
