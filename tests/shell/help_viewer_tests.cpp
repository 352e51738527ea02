// The help viewer: the help file beside the executable, its topics by
// context number, and what a help file that cannot be read gives.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include "platform/application.h"
#include "recorder.h"
#include "row_name.h"
#include "shell/help_viewer.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString HelpFile = QStringLiteral(MIRED_HELP_FILE);

QByteArray ReadAll(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return File.readAll();
}

// The block of the document whose text is Text, or an invalid block.
QTextBlock FindBlock(const QTextDocument* Document, const QString& Text) {
    for (QTextBlock Block = Document->begin(); Block.isValid(); Block = Block.next())
        if (Block.text().trimmed() == Text)
            return Block;
    return {};
}

// Whether Block lies wholly inside the browser's visible area.
bool IsInView(QTextBrowser* Browser, const QTextBlock& Block) {
    const QRectF InDocument = Browser->document()->documentLayout()->blockBoundingRect(Block);
    const int Scrolled = Browser->verticalScrollBar()->value();
    const int Top = static_cast<int>(InDocument.top()) - Scrolled;
    const int Bottom = static_cast<int>(InDocument.bottom()) - Scrolled;
    return Top >= 0 && Bottom <= Browser->viewport()->height();
}

// Installs Viewer as the platform's help engine for one test.
class HelpViewerTest : public testing::Test {
protected:
    void SetUp() override {
        Previous = SetHelpEngine(&Viewer);
        Application->HelpFile = HelpFile;
    }
    void TearDown() override {
        SetHelpEngine(Previous);
        Application->HelpFile.clear();
    }
    THelpViewer Viewer;
    THelpEngine* Previous = nullptr;
};

} // namespace

TEST(HelpFile, LiesBesideTheExecutableAsTheGuide) {
    // build/bin/mired's help file is build/bin/mired.HLP: the guide itself,
    // less the other system's blocks.
    const QByteArray Copied = ReadAll(HelpFile);
    ASSERT_FALSE(Copied.isEmpty()) << HelpFile.toStdString();
    const QByteArray Guide = ReadAll(QStringLiteral(MIRED_RESOURCES_DIR "/mired_help.html"));
    EXPECT_TRUE(Guide.startsWith(Copied.left(Copied.indexOf("<body>"))));
    EXPECT_TRUE(Guide.contains(Copied.mid(Copied.indexOf("<a name=\"context-2\">"), 2000)));
    EXPECT_LT(Copied.size(), Guide.size());
}

TEST_F(HelpViewerTest, HelpContextOneOpensTheWindowAtTheContents) {
    Application->HelpContext(1);
    THelpWindow* Window = Viewer.Window();
    ASSERT_NE(Window, nullptr);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(Window->windowTitle(), u"Mired ヘルプ"_s);
    EXPECT_EQ(Window->Browser->source().fragment(), u"context-1"_s);
    const QTextBlock Heading =
        FindBlock(Window->Browser->document(), u"Tavrokan～Miredal～ 改造プログラム Mired"_s);
    ASSERT_TRUE(Heading.isValid());
    EXPECT_TRUE(IsInView(Window->Browser, Heading));

    // A second request reuses the one window.
    Application->HelpContext(1);
    EXPECT_EQ(Viewer.Window(), Window);
}

// Each topic of the guide, by context number, with its heading.
struct TTopicCase {
    const char* Name;
    int Context;
    const char* Heading;
};

class HelpTopicTest : public HelpViewerTest, public testing::WithParamInterface<TTopicCase> {};

TEST_P(HelpTopicTest, OpensWithItsHeadingInView) {
    Viewer.ShowHelp(HelpFile, GetParam().Context);
    THelpWindow* Window = Viewer.Window();
    ASSERT_NE(Window, nullptr);
    const QTextBlock Heading =
        FindBlock(Window->Browser->document(), QString::fromUtf8(GetParam().Heading));
    ASSERT_TRUE(Heading.isValid()) << GetParam().Heading;
    EXPECT_TRUE(IsInView(Window->Browser, Heading));
    if (GetParam().Context > 1) {
        EXPECT_GT(Window->Browser->verticalScrollBar()->value(), 0);
    }

    // "目次" goes back to the contents.
    Window->ContentsButton->click();
    EXPECT_TRUE(
        IsInView(Window->Browser, FindBlock(Window->Browser->document(),
                                            u"Tavrokan～Miredal～ 改造プログラム Mired"_s)));
}

INSTANTIATE_TEST_SUITE_P(
    Guide, HelpTopicTest,
    testing::Values(TTopicCase{"Contents", 1, "Tavrokan～Miredal～ 改造プログラム Mired"},
                    TTopicCase{"Opening", 2, "1. セーブデータを開く"},
                    TTopicCase{"Choosing", 3, "2. 国・武将を選ぶ"},
                    TTopicCase{"Ranges", 4, "3. 数値を変える（入力できる範囲）"},
                    TTopicCase{"Clear", 5, "4. 入力を取り消す（クリアー）"},
                    TTopicCase{"Writing", 6, "5. ファイルに書き込む"},
                    TTopicCase{"Backup", 7, "6. バックアップファイル"}),
    RowName);

TEST_F(HelpViewerTest, LastTopicsAndUnknownContextsShowTheGuide) {
    // The last topics cannot reach the top of the view: the end of the guide
    // comes into view instead. A context without topic shows the contents.
    for (const char* Heading :
         {"7. ウィンドウの位置と大きさ", "8. コマンドライン版 mired-cli", "9. 履歴から戻す"}) {
        const int Context = Heading[0] - '0' + 1;
        Viewer.ShowHelp(HelpFile, Context);
        const QTextBlock Block =
            FindBlock(Viewer.Window()->Browser->document(), QString::fromUtf8(Heading));
        ASSERT_TRUE(Block.isValid()) << Heading;
        EXPECT_TRUE(IsInView(Viewer.Window()->Browser, Block)) << Heading;
    }
    Viewer.ShowHelp(HelpFile, 99);
    EXPECT_EQ(Viewer.Window()->Browser->verticalScrollBar()->value(), 0);
}

// The guide names where this system keeps the settings and the history,
// and nothing of the other system's.
TEST(HelpFile, NamesThisSystemsSettingsAndHistory) {
    const QString Text = QString::fromUtf8(ReadAll(HelpFile));
    EXPECT_TRUE(Text.contains(u"「履歴から戻す…」"_s));
#ifdef _WIN32
    const QStringList Here{u"HKEY_CURRENT_USER\\SOFTWARE\\QEV\\MIRED_E"_s,
                           u"%LOCALAPPDATA%\\QEV\\MIRED_E\\history"_s};
    const QStringList Elsewhere{u"~/.config/QEV/MIRED_E.ini"_s, u"XDG_DATA_HOME"_s};
#else
    const QStringList Here{u"~/.config/QEV/MIRED_E.ini"_s,
                           u"$XDG_DATA_HOME/QEV/MIRED_E/history/"_s};
    const QStringList Elsewhere{u"HKEY_CURRENT_USER"_s, u"LOCALAPPDATA"_s};
#endif
    for (const QString& Name : Here)
        EXPECT_TRUE(Text.contains(Name)) << Name.toStdString();
    for (const QString& Name : Elsewhere)
        EXPECT_FALSE(Text.contains(Name)) << Name.toStdString();
    EXPECT_FALSE(Text.contains(u"<!--linux-->"_s) || Text.contains(u"<!--windows-->"_s));
}

// Help files that cannot be shown: the message names the file and nothing
// else happens.
struct TUnreadableCase {
    const char* Name;
    const char* File; // inside a temporary folder
    bool Create;      // an empty file of that name
    bool Folder;      // a folder of that name
};

class UnreadableHelpTest : public HelpViewerTest,
                           public testing::WithParamInterface<TUnreadableCase> {};

TEST_P(UnreadableHelpTest, GivesTheMessageAndOpensNothing) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.path() + u'/' + QString::fromUtf8(GetParam().File);
    if (GetParam().Create) {
        QFile Empty(Path);
        ASSERT_TRUE(Empty.open(QIODevice::WriteOnly));
    }
    if (GetParam().Folder) {
        ASSERT_TRUE(QDir().mkpath(Path));
    }

    TRecorder Recorder;
    Viewer.ShowHelp(Path, 1);
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    const TPromptCall& Call = Recorder.Calls.front();
    EXPECT_EQ(Call.Kind, TPromptCall::MessageBoxCall);
    EXPECT_EQ(Call.Text, u"ヘルプファイル「"_s + Path + u"」を開けません。"_s);
    EXPECT_EQ(Call.Caption, Application->Title());
    EXPECT_EQ(Call.Flags, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(Viewer.Window(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableHelpTest,
                         testing::Values(TUnreadableCase{"Missing", "mired.HLP", false, false},
                                         TUnreadableCase{"Empty", "mired.HLP", true, false},
                                         TUnreadableCase{"AFolder", "mired.HLP", false, true},
                                         TUnreadableCase{"JapaneseName", "改造.HLP", false, false}),
                         RowName);

TEST_F(HelpViewerTest, MissingHelpFileThroughTheApplicationGivesTheMessage) {
    // As the editors ask: Application->HelpContext(1) with the help file named
    // after an executable that has none beside it.
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    Application->HelpFile = Dir.path() + u"/mired.HLP"_s;
    TRecorder Recorder;
    Application->HelpContext(1);
    ASSERT_EQ(Recorder.Messages().size(), 1u);
    EXPECT_EQ(Recorder.Texts().front(),
              u"ヘルプファイル「"_s + Application->HelpFile + u"」を開けません。"_s);
    EXPECT_EQ(Recorder.Calls.size(), 1u); // no help shown
    EXPECT_EQ(Viewer.Window(), nullptr);
}

TEST_F(HelpViewerTest, EscapeClosesTheHelpWindow) {
    Application->HelpContext(1);
    THelpWindow* Window = Viewer.Window();
    ASSERT_NE(Window, nullptr);
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    QTest::keyClick(Window->Browser, Qt::Key_Escape);
    EXPECT_FALSE(Window->isVisible());
}
