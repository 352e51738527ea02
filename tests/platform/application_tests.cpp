#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/recorder.h"
#include "row_name.h"

namespace {

struct TTitleRow {
    const char* Name;
    const char* Exe;
    const char* Title;
};

class TitleTest : public testing::TestWithParam<TTitleRow> {};

} // namespace

TEST_P(TitleTest, FromTheExecutableName) {
    EXPECT_EQ(TitleFromExeName(QString::fromUtf8(GetParam().Exe)),
              QString::fromUtf8(GetParam().Title));
}

INSTANTIATE_TEST_SUITE_P(Rows, TitleTest,
                         testing::Values(TTitleRow{"Plain", "/usr/bin/mired", "Mired"},
                                         TTitleRow{"UpperCaseExe", "C:\\TOOLS\\MIRED.EXE", "Mired"},
                                         TTitleRow{"CutAtTheFirstDot", "my.tool.exe", "My"},
                                         TTitleRow{"MixedCase", "/opt/MiReD_E", "Mired_e"},
                                         TTitleRow{"LeadingDot", "/home/u/.hidden", ""},
                                         TTitleRow{"Japanese", "/bin/改造ツール.exe",
                                                   "改造ツール"}),
                         RowName);

TEST(ApplicationTest, TitleIsTheRunningExecutables) {
    EXPECT_EQ(Application->Title(), QStringLiteral("Platform_tests"));
#ifdef _WIN32
    EXPECT_TRUE(Application->ExeName().endsWith(QStringLiteral("/platform_tests.exe")));
#else
    EXPECT_TRUE(Application->ExeName().endsWith(QStringLiteral("/platform_tests")));
#endif
}

TEST(ApplicationTest, MessagesGoThroughThePrompts) {
    TRecorder Recorder;
    Recorder.Answers = {IDOK, IDNO};
    ShowMessage(QStringLiteral("データを書き換えました。"));
    EXPECT_EQ(Application->MessageBox(QStringLiteral("作業を終了しますか？"),
                                      QStringLiteral("終了"), MB_YESNO | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(Application->MessageBox(QStringLiteral("作業を終了しますか？"),
                                      QStringLiteral("終了"), MB_YESNO | MB_ICONQUESTION),
              IDYES);
    Application->ShowException(Exception("'Top' の設定に失敗しました"));

    ASSERT_EQ(Recorder.Calls.size(), 4u);
    EXPECT_EQ(Recorder.Calls[0].Kind, TPromptCall::ShowMessageCall);
    EXPECT_EQ(Recorder.Calls[0].Caption, Application->Title());
    EXPECT_EQ(Recorder.Calls[0].Flags, MB_OK);
    EXPECT_EQ(Recorder.Calls[1].Caption, QStringLiteral("終了"));
    EXPECT_EQ(Recorder.Calls[1].Flags, 0x24u);
    EXPECT_EQ(Recorder.Calls[3].Text, QStringLiteral("'Top' の設定に失敗しました."));
    EXPECT_EQ(Recorder.Calls[3].Flags, 0x10u);
}

TEST(ApplicationTest, HelpNeedsAReadableFile) {
    TRecorder Recorder;
    QTemporaryDir Folder;
    const QString Help = Folder.path() + QStringLiteral("/PLATFORM_TESTS.HLP");
    Application->HelpFile = Help;
    Application->HelpContext(1);
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls[0].Kind, TPromptCall::MessageBoxCall);
    EXPECT_EQ(Recorder.Calls[0].Text,
              QStringLiteral("ヘルプファイル「") + Help + QStringLiteral("」を開けません。"));

    QFile File(Help);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.close();
    Application->HelpContext(1);
    ASSERT_EQ(Recorder.Calls.size(), 2u);
    EXPECT_EQ(Recorder.Calls[1].Kind, TPromptCall::HelpCall);
    EXPECT_EQ(Recorder.Calls[1].HelpFile, Help);
    EXPECT_EQ(Recorder.Calls[1].Context, 1);
}

TEST(OpenDialogTest, ExecuteAsksWithTheFilterAndKeepsTheNameOnCancel) {
    TRecorder Recorder;
    Recorder.FileNames = {QStringLiteral("/saves/savedat.tvk")};
    TOpenDialog Dialog(nullptr);
    Dialog.Filter = QStringLiteral("セーブデータ（savedat.tvk）|savedat.tvk");
    EXPECT_TRUE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName, QStringLiteral("/saves/savedat.tvk"));
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_EQ(Dialog.FileName, QStringLiteral("/saves/savedat.tvk"));
    ASSERT_EQ(Recorder.Calls.size(), 2u);
    EXPECT_EQ(Recorder.Calls[0].Kind, TPromptCall::OpenDialogCall);
    EXPECT_EQ(Recorder.Calls[0].Filter, Dialog.Filter);
    EXPECT_EQ(Recorder.Calls[1].InitialName, QStringLiteral("/saves/savedat.tvk"));
}

TEST(OpenDialogTest, FilterBecomesQtNameFilters) {
    EXPECT_EQ(QtNameFilters(QStringLiteral("セーブデータ（savedat.tvk）|savedat.tvk")),
              QStringList{QStringLiteral("セーブデータ（savedat.tvk） (savedat.tvk)")});
    EXPECT_EQ(QtNameFilters(QStringLiteral("Saves|*.tvk;*.bak|All|*")),
              (QStringList{QStringLiteral("Saves (*.tvk *.bak)"), QStringLiteral("All (*)")}));
    EXPECT_EQ(QtNameFilters(QStringLiteral("lonely")), QStringList());
}
