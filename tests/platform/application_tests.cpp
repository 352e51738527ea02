/*
 * Checks the application's prompts and the pieces under them: the title made from the executable's
 * name, file filters, message width and the choice of Qt's translation. Prompt tests put a
 * TRecorder on the stack, queue its answers and then read back the calls it noted, so they open no
 * window. Tests of the real dialogs use TQtPrompts and must call WhenShown first, because the
 * prompt blocks until something inside its own event loop closes the window.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "recorder.h"
#include "row_name.h"

namespace {

struct TTitleRow {
    const char* Name;
    const char* Exe;
    const char* Title;
};

class TitleTest : public testing::TestWithParam<TTitleRow> {};

} // namespace

// The title is the last part of the path up to its first dot, first letter raised and the rest
// lowered: "C:\TOOLS\MIRED.EXE" gives "MIRED", then "Mired". Both kinds of slash must count on
// every platform, since the same rows run everywhere.
TEST_P(TitleTest, FromTheExecutableName) {
    EXPECT_EQ(TitleFromExeName(QString::fromUtf8(GetParam().Exe)),
              QString::fromUtf8(GetParam().Title));
}

// A leading dot leaves nothing before the cut, so ".hidden" gives an empty title.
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
    // Answers are used up in order, one per prompt: ShowMessage takes IDOK and the first question
    // IDNO. The second question finds none left and gets IDYES.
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
    // MB_YESNO (0x04) with MB_ICONQUESTION (0x20), written as a number to hold the constants to
    // their Windows values.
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

    // An empty file is enough: help depends on whether the file opens, not on its contents.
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
    // One name for two calls of Execute: the first takes it, the second finds the list empty,
    // which stands for a cancel.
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
    // Descriptions and patterns alternate between the bars. The pattern goes in brackets at the
    // end even where the description already shows it, because Qt reads the patterns from there.
    EXPECT_EQ(QtNameFilters(QStringLiteral("セーブデータ（savedat.tvk）|savedat.tvk")),
              QStringList{QStringLiteral("セーブデータ（savedat.tvk） (savedat.tvk)")});
    EXPECT_EQ(QtNameFilters(QStringLiteral("Saves|*.tvk;*.bak|All|*")),
              (QStringList{QStringLiteral("Saves (*.tvk *.bak)"), QStringLiteral("All (*)")}));
    EXPECT_EQ(QtNameFilters(QStringLiteral("lonely")), QStringList());
}

namespace {

/// Runs Look on the first modal window of type T once it is shown, then
/// lets Close end it; polls, since the window appears inside a nested loop.
template <class T> void WhenShown(std::function<void(T*)> Look) {
    // Call this before the blocking call. The timer has no parent and frees itself only once the
    // window is found, so whatever Look refers to must live until then.
    auto* Poll = new QTimer;
    Poll->setInterval(10);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Look] {
        auto* Window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!Window || !Window->isVisible())
            return;
        // Stopped before Look runs, since closing the window may process events and another tick
        // would call Look again. Deletion is put off because the timer is still in the middle of
        // its own signal.
        Poll->stop();
        Poll->deleteLater();
        Look(Window);
    });
    Poll->start();
}

} // namespace

#ifndef _WIN32
// Qt's own dialog (the system's on Windows, which no test can look into):
// each description shows once, and it starts in the folder it is given.
TEST(OpenDialogTest, RealDialogShowsTheDescriptionsAndStartsInTheFolder) {
    QTemporaryDir Folder;
    QStringList Shown;
    QString StartedIn;
    // Only gathers values; the checks come after the dialog has closed. If the combo box is not
    // found, Shown stays empty and the comparison fails.
    WhenShown<QFileDialog>([&](QFileDialog* Dialog) {
        for (const QComboBox* Types :
             Dialog->findChildren<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int I = 0; I < Types->count(); ++I)
                Shown.append(Types->itemText(I));
        StartedIn = Dialog->directory().absolutePath();
        Dialog->reject();
    });
    TQtPrompts Real;
    EXPECT_EQ(Real.OpenFileName(
                  nullptr,
                  QStringLiteral("セーブデータ（savedat.tvk）|savedat.tvk|すべてのファイル (*)|*"),
                  QString(), Folder.path()),
              QString());
    EXPECT_EQ(Shown, (QStringList{QStringLiteral("セーブデータ（savedat.tvk）"),
                                  QStringLiteral("すべてのファイル (*)")}));
    EXPECT_EQ(StartedIn, QDir(Folder.path()).absolutePath());
}
#endif

// A line as long as the changed-on-disk question stays one line: Qt would
// break it at 500 pixels, in the middle of a word.
TEST(MessageBoxTest, TextLabelIsAsWideAsItsLongestLine) {
    const QString Text = QStringLiteral(
        "ファイルは読み込んだ後にほかのプログラムによって変更されています。上書きしますか？"
        "（いいえなら書き込みません）\n短い行");
    int LabelWidth = 0;
    int TextWidth = 0;
    int LabelHeight = 0;
    int LineHeight = 0;
    WhenShown<QMessageBox>([&](QMessageBox* Box) {
        const auto* Label = Box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (Label) {
            LabelWidth = Label->width();
            LabelHeight = Label->height();
            LineHeight = Label->fontMetrics().lineSpacing();
            TextWidth =
                Label->fontMetrics().horizontalAdvance(Text.section(QLatin1Char('\n'), 0, 0));
        }
        // Outside the if, so that the box closes even without the label; otherwise MessageBox
        // would never return.
        Box->buttons().first()->click();
    });
    TQtPrompts Real;
    Real.MessageBox(nullptr, Text, QStringLiteral("Tavrokan～Miredal～"), MB_YESNO | MB_ICONWARNING,
                    TMessageKind::MessageBox);
    // Makes sure the text is a real trial: a line under 500 pixels would stay whole anyway.
    EXPECT_GT(TextWidth, 500);
    EXPECT_GE(LabelWidth, TextWidth);
    // With a line spacing of 16, two lines need about 32, while a wrapped first line would bring
    // the label to 48 or more.
    EXPECT_LT(LabelHeight, 3 * LineHeight) << "two lines, no more";
}

TEST(MessageBoxTest, WidthIsTheLongestLineUpToTheLimit) {
    const QFontMetrics Metrics{QFont()};
    const QString Long(80, QChar(0x3042));
    const int Wide = Metrics.horizontalAdvance(Long);
    // If each あ is 12 pixels wide, Wide is 960: the longest line gives 961, one pixel to spare,
    // and a limit of 480 gives exactly 480.
    EXPECT_EQ(MessageTextWidth(QStringLiteral("あ\n") + Long, Metrics, 100000), Wide + 1);
    EXPECT_EQ(MessageTextWidth(Long, Metrics, Wide / 2), Wide / 2);
}

struct TTranslationRow {
    const char* Name;
    const char* Locale;
    std::vector<const char*> Files; ///< in the folders "a" (first) and "b"
    const char* Chosen;             ///< "" for none
};

void PrintTo(const TTranslationRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class TranslationTest : public testing::TestWithParam<TTranslationRow> {};

TEST_P(TranslationTest, UsersLanguageElseJapanese) {
    const TTranslationRow& Row = GetParam();
    QTemporaryDir Root;
    QDir(Root.path()).mkpath(QStringLiteral("a"));
    QDir(Root.path()).mkpath(QStringLiteral("b"));
    // The files stay empty, since the choice goes by name and folder alone. Their folders must
    // exist first: opening a QFile does not create them.
    for (const char* File : Row.Files) {
        QFile Empty(Root.filePath(QString::fromUtf8(File)));
        ASSERT_TRUE(Empty.open(QIODevice::WriteOnly));
    }
    const QString Chosen =
        QtTranslationFile(QLocale(QString::fromUtf8(Row.Locale)),
                          {Root.filePath(QStringLiteral("a")), Root.filePath(QStringLiteral("b"))});
    // The empty case is handled apart because filePath of an empty name gives the folder itself.
    const QString Expected = *Row.Chosen ? Root.filePath(QString::fromUtf8(Row.Chosen)) : QString();
    EXPECT_EQ(Chosen, Expected);
}

// French has no file here and gets Japanese, not the German one beside it; the C locale gets
// Japanese even with an English file present. With only a German file, a Japanese locale gets
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, TranslationTest,
    testing::Values(
        TTranslationRow{
            "Japanese", "ja_JP", {"b/qtbase_ja.qm", "b/qtbase_de.qm"}, "b/qtbase_ja.qm"},
        TTranslationRow{"German", "de_DE", {"b/qtbase_ja.qm", "b/qtbase_de.qm"}, "b/qtbase_de.qm"},
        TTranslationRow{
            "WithCountry", "pt_BR", {"b/qtbase_pt_BR.qm", "b/qtbase_ja.qm"}, "b/qtbase_pt_BR.qm"},
        TTranslationRow{
            "NoneForTheLanguage", "fr_FR", {"b/qtbase_de.qm", "b/qtbase_ja.qm"}, "b/qtbase_ja.qm"},
        TTranslationRow{"CLocale", "C", {"b/qtbase_en.qm", "b/qtbase_ja.qm"}, "b/qtbase_ja.qm"},
        TTranslationRow{"BesideTheProgramFirst",
                        "ja_JP",
                        {"a/qtbase_ja.qm", "b/qtbase_ja.qm"},
                        "a/qtbase_ja.qm"},
        TTranslationRow{"NoneAtAll", "ja_JP", {"b/qtbase_de.qm"}, ""}),
    RowName);

// The running program's own: the file dialog's texts and the edit boxes'
// menus in Japanese, where the user's locale has no other language.
TEST(TranslationTest, QtsOwnTextsAreJapaneseWithoutAnotherLanguage) {
    const QLocale::Language Language = QLocale::system().language();
    // Skips a German user with qtbase_de.qm, for instance, while a French user without a French
    // file falls back to Japanese and is tested.
    if (Language != QLocale::C && Language != QLocale::Japanese &&
        Language != QLocale::AnyLanguage &&
        !QtTranslationFile(QLocale::system(), QtTranslationFolders())
             .endsWith(QStringLiteral("_ja.qm")))
        GTEST_SKIP() << "the user's locale has a translation of its own";
    ASSERT_FALSE(QtTranslationFile(QLocale::system(), QtTranslationFolders()).isEmpty());
    // translate returns the source text when no translation is loaded, so Japanese here shows that
    // the file was installed in the program, not merely found.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
              QStringLiteral("キャンセル"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Paste"), QStringLiteral("貼り付け(&P)"));
}
