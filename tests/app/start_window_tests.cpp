// The start window driven offscreen, its prompts answered by the recorder.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#ifndef _WIN32
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "app/hand_off.h"
#include "app/single_instance.h"
#include "app/start_window.h"
#include "components/qevfileio.h"
#include "config_folder.h"
#include "editors/country_editor.h"
#include "editors/warlord_editor.h"
#include "examples/sample_save.h"
#include "platform/platform.h"
#include "recorder.h"
#include "row_name.h"
#include "shell/placement_store.h"
#include "temp_dir.h"
#include "window_support.h"

using namespace Qt::Literals::StringLiterals;

namespace {

/// Each test has its own placement store and its own start window, created
/// as the application creates it: construction, then FormCreate, recorded
/// in Form1.
class StartWindow : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so nothing is stored unless Config
    // is valid.
    void SetUp() override { ASSERT_TRUE(Config.IsValid()); }

    // Runs before the fixture's members are destroyed, so the window goes while Config and
    // Recorder still exist. The reset keeps the next test from meeting a dangling Form1.
    void TearDown() override {
        delete Form1;
        Form1 = nullptr;
    }

    TForm1* Create() {
        Form1 = NewForm<TForm1>(nullptr);
        return Form1;
    }

    // Takes Left before Top, the order in which Stored and Bounds print them. A failed assertion
    // returns from this helper only, not from the test.
    static void Store(const QString& Key, int Left, int Top, int Width, int Height) {
        PlacementStore Store;
        ASSERT_TRUE(Store.OpenKey(PlacementKeyPath(Key), true));
        Store.WriteInteger(u"Top"_s, Top);
        Store.WriteInteger(u"Left"_s, Left);
        Store.WriteInteger(u"Width"_s, Width);
        Store.WriteInteger(u"Height"_s, Height);
        Store.CloseKey();
    }

    /// The four stored values of Key as "Left Top Width Height", or "" when
    /// the key holds none.
    static QString Stored(const QString& Key) {
        PlacementStore Store;
        // Opened without leave to create, so that asking for a placement does not itself make the
        // key.
        if (!Store.OpenKey(PlacementKeyPath(Key), false))
            return {};
        QString Values;
        try {
            Values = u"%1 %2 %3 %4"_s.arg(Store.ReadInteger(u"Left"_s))
                         .arg(Store.ReadInteger(u"Top"_s))
                         .arg(Store.ReadInteger(u"Width"_s))
                         .arg(Store.ReadInteger(u"Height"_s));
        } catch (const ERegistryException&) {
            // A key that opens but lacks a value reads differently from one that cannot be opened,
            // so a half-written placement shows up in a comparison.
            Values = u"incomplete"_s;
        }
        Store.CloseKey();
        return Values;
    }

    // Same form as Stored, so a window's bounds and a stored placement compare as text.
    static QString Bounds(const TForm* Form) {
        return u"%1 %2 %3 %4"_s.arg(Form->Left())
            .arg(Form->Top())
            .arg(Form->Width())
            .arg(Form->Height());
    }

    /// The placements of this test only, never the user's.
    TConfigFolder Config;
    TRecorder Recorder;
};

/// Runs While once the modal window Find gives is shown, then closes it; the
/// caller then starts the action that opens the window.
void WhenShown(const std::function<TForm*()>& Find, const std::function<void(TForm*)>& While) {
    // On the heap, because it must go on after this function returns and fire inside the modal
    // window's event loop.
    auto* Poll = new QTimer;
    // Find and While are copied, since the parameters are gone when the timer fires. What While
    // itself captures by reference must live until the window has closed.
    QObject::connect(Poll, &QTimer::timeout, [Poll, Find, While] {
        TForm* Window = Find();
        if (Window == nullptr || !Window->isVisible())
            return;
        // Stopped before While runs, so that events handled in there cannot start it a second
        // time. deleteLater, because the timer is still in the middle of its own signal.
        Poll->stop();
        Poll->deleteLater();
        While(Window);
        // Ends the modal loop, which lets the click that opened the window return to the test.
        Window->Close();
    });
    Poll->start(10);
}

TEST_F(StartWindow, IsBuiltFromItsLayout) {
    TForm1* Form = Create();
    EXPECT_EQ(Form->Caption(), u"Tavrokan～Miredal～"_s);
    EXPECT_EQ(Form->Width(), 225);
    EXPECT_EQ(Form->Height(), 236);
    EXPECT_EQ(Form->BorderStyle(), bsSizeable);
    // Nothing is stored for this test, so the layout's own position setting stands;
    // OpensWhereItWasLeft shows the other case.
    EXPECT_EQ(Form->Position(), poScreenCenter);
    EXPECT_EQ(Form->font().family(), u"ＭＳ Ｐゴシック"_s);
    EXPECT_EQ(Form->font().pixelSize(), 12);
    EXPECT_FALSE(Form->font().bold());

    EXPECT_EQ(Form->RadioGroup1->Items.Count(), 2);
    EXPECT_EQ(Form->RadioGroup1->Items.Strings(0), u"国データ"_s);
    EXPECT_EQ(Form->RadioGroup1->Items.Strings(1), u"武将データ"_s);
    // -1 means that neither entry is chosen at the start.
    EXPECT_EQ(Form->RadioGroup1->ItemIndex(), -1);
    EXPECT_EQ(Form->RadioGroup1->title(), QString());
    EXPECT_EQ(Form->Button1->text(), u"次の画面へ"_s);
    EXPECT_EQ(Form->Button2->text(), u"終了"_s);

    struct TRow {
        QWidget* Control;
        QRect Bounds;
    };
    const TRow Rows[] = {
        {Form->RadioGroup1, QRect(16, 8, 185, 105)},
        {Form->Button1, QRect(16, 128, 185, 25)},
        {Form->Button2, QRect(16, 168, 185, 25)},
    };
    for (const TRow& Row : Rows) {
        // Names the control in a failure message, as the checks below are the same for each row.
        SCOPED_TRACE(Row.Control->objectName().toStdString());
        EXPECT_EQ(Row.Control->geometry(), Row.Bounds);
        EXPECT_EQ(Row.Control->font().family(), u"ＭＳ Ｐゴシック"_s);
        // The controls have a larger, bold font of their own; inheriting the window's would give
        // 12 pixels and no bold.
        EXPECT_EQ(Row.Control->font().pixelSize(), 15);
        EXPECT_TRUE(Row.Control->font().bold());
        EXPECT_EQ(Row.Control->palette().color(QPalette::ButtonText), QColor(Qt::black));
    }
    for (TButton* Button : {Form->Button1, Form->Button2}) {
        EXPECT_FALSE(Button->isDefault());
        EXPECT_FALSE(Button->autoDefault());
    }
}

/// A bold control of the start window: the button or radio button it names.
struct TBoldRow {
    const char* Name;
    std::function<QAbstractButton*(TForm1*)> Control;
};

void PrintTo(const TBoldRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

// The dark pixels of Button as it paints itself.
int DarkPixels(QAbstractButton* Button) {
    const QImage Image = Button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int Dark = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Dark += qGray(Image.pixel(X, Y)) < 128 ? 1 : 0;
    return Dark;
}

// A control of Button's kind, bounds and font with Text, at Weight.
QAbstractButton* Twin(QWidget* Parent, QAbstractButton* Button, const QString& Text,
                      QFont::Weight Weight) {
    QAbstractButton* Copy = qobject_cast<QRadioButton*>(Button) != nullptr
                                ? static_cast<QAbstractButton*>(new QRadioButton(Text, Parent))
                                : new TButton(Parent, Text);
    QFont Font = Button->font();
    Font.setWeight(Weight);
    SetControlFont(Copy, Font, Qt::black);
    Copy->setGeometry(QRect(QPoint(0, 0), Button->size()));
    // No focus frame, which would count as ink.
    Copy->setFocusPolicy(Qt::NoFocus);
    return Copy;
}

class BoldLabel : public StartWindow, public testing::WithParamInterface<TBoldRow> {};

// The labels the window asks bold for look bold: more ink than the same
// text at the normal weight, whether the face has a bold of its own or the
// bold is made from the regular face (IPA Gothic's, the stand-in here and
// under Wine).
TEST_P(BoldLabel, HasClearlyMoreInkThanTheNormalWeight) {
    TForm1* Form = Create();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    QAbstractButton* Button = GetParam().Control(Form);
    ASSERT_NE(Button, nullptr);
    ASSERT_TRUE(Button->font().bold());
    Button->clearFocus();

    TPlainForm Others(nullptr);
    QAbstractButton* Normal = Twin(&Others, Button, Button->text(), QFont::Normal);
    QAbstractButton* Empty = Twin(&Others, Button, QString(), QFont::Normal);
    Empty->move(0, 40);
    Others.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Others));

    // The label's own ink: the control's without it taken away.
    const int Frame = DarkPixels(Empty);
    const int BoldInk = DarkPixels(Button) - Frame;
    const int NormalInk = DarkPixels(Normal) - Frame;
    ASSERT_GT(NormalInk, 0);
    EXPECT_GE(BoldInk * 10, NormalInk * 13)
        << "bold " << BoldInk << ", normal " << NormalInk << " dark pixels";
}

INSTANTIATE_TEST_SUITE_P(
    Controls, BoldLabel,
    testing::Values(TBoldRow{"Button1", [](TForm1* Form) { return Form->Button1; }},
                    TBoldRow{"Button2", [](TForm1* Form) { return Form->Button2; }},
                    TBoldRow{"Country",
                             [](TForm1* Form) {
                                 return Form->RadioGroup1->findChildren<QRadioButton*>().value(0);
                             }},
                    TBoldRow{"Warlord",
                             [](TForm1* Form) {
                                 return Form->RadioGroup1->findChildren<QRadioButton*>().value(1);
                             }}),
    RowName);

TEST_F(StartWindow, TabGoesFromTheGroupToNextToEnd) {
    TForm1* Form = Create();
    Form->show();
    // The application has a focus widget only while one of its windows is active, so the checks
    // below must wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    Form->RadioGroup1->setFocus();
    QWidget* InGroup = QApplication::focusWidget();
    ASSERT_NE(InGroup, nullptr);
    // isAncestorOf is false for the group itself, so the focus has to be on a widget inside it.
    EXPECT_TRUE(Form->RadioGroup1->isAncestorOf(InGroup));
    QTest::keyClick(InGroup, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form->Button1);
    QTest::keyClick(Form->Button1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form->Button2);
}

// F1 opens the program's help, as the editors' Ｈｅｌｐ button does.
TEST_F(StartWindow, F1AsksForTheProgramsHelp) {
    TForm1* Form = Create();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    // With HelpFile empty, the request has to name the program's own help file, whatever was set
    // before.
    Application->HelpFile.clear();
    // The help file must exist for a request to reach the prompts.
    QFile Help(Application->ProgramHelpFile());
    // Remembers whether the file was there, so that the test removes only one it made itself.
    const bool Made = !Help.exists();
    if (Made) {
        ASSERT_TRUE(Help.open(QIODevice::WriteOnly));
    }
    QTest::keyClick(Form, Qt::Key_F1);
    // Removed before the assertions, since a failed ASSERT would return and leave the file behind.
    // remove closes the open file first.
    if (Made)
        Help.remove();
    ASSERT_EQ(Recorder.Calls.size(), 1u);
    EXPECT_EQ(Recorder.Calls.front().Kind, TPromptCall::HelpCall);
    EXPECT_EQ(Recorder.Calls.front().HelpFile, Application->ProgramHelpFile());
    EXPECT_EQ(Recorder.Calls.front().Context, 1);
}

TEST_F(StartWindow, NothingChosenWarnsAndOpensNothing) {
    TForm1* Form = Create();
    Form->show();
    QTest::mouseClick(Form->Button1, Qt::LeftButton);

    ASSERT_EQ(Recorder.Calls.size(), 1u);
    const TPromptCall& Call = Recorder.Calls[0];
    EXPECT_EQ(Call.Kind, TPromptCall::MessageBoxCall);
    EXPECT_EQ(Call.Text, u"どれかを選択してください！"_s);
    EXPECT_EQ(Call.Caption, u"Tavrokan～Miredal～"_s);
    EXPECT_EQ(Call.Flags, 0x30u);
    // Editors are made as children of the start window, so finding none there shows that none was
    // left open.
    EXPECT_EQ(Form->findChildren<TForm2*>().size(), 0);
    EXPECT_EQ(Form->findChildren<TForm3*>().size(), 0);
}

/// One row per data kind: the choice, the editor class it opens, its
/// reference and placement key.
struct TEditorRow {
    const char* Name;
    int Index;
    // A function and not a stored pointer, because the global changes as editors open and close
    // and must be read anew each time.
    std::function<TForm*()> Reference;
    // Tells the window's real class, which the TForm pointer from Reference does not show.
    std::function<bool(QObject*)> IsEditor;
    const char* Key;
};

// GoogleTest finds this by argument type and prints the row's name in its messages instead of raw
// bytes.
void PrintTo(const TEditorRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class OpeningAnEditor : public StartWindow, public testing::WithParamInterface<TEditorRow> {};

TEST_P(OpeningAnEditor, ShowsAFreshOneModallyAndDestroysItAfter) {
    const TEditorRow& Row = GetParam();
    TForm1* Form = Create();
    Form->show();
    Form->RadioGroup1->SetItemIndex(Row.Index);

    // A QPointer turns null when its object is destroyed, so it can be tested safely after the
    // editor is gone.
    QPointer<TForm> First;
    // Must be set up before the click: the click does not return until the editor has closed.
    WhenShown(Row.Reference, [&](TForm* Editor) {
        First = Editor;
        EXPECT_TRUE(Row.IsEditor(Editor));
        EXPECT_EQ(Editor->parentWidget(), Form);
        EXPECT_TRUE(Editor->isWindow());
        EXPECT_EQ(QApplication::activeModalWidget(), Editor);
        // Set just before WhenShown closes the editor, so these are the bounds that closing
        // stores.
        Editor->SetBounds(40, 30, 390, 450);
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_TRUE(First.isNull()) << "the editor outlived its closing";
    // The global reference must be cleared along with the object, or later code would follow a
    // dangling pointer.
    EXPECT_EQ(Row.Reference(), nullptr);
    EXPECT_EQ(Stored(QString::fromLatin1(Row.Key)), u"40 30 390 450"_s);
    // A modal window blocks its parent; after it the start window must take input again, with the
    // choice unchanged.
    EXPECT_TRUE(Form->isEnabled());
    EXPECT_EQ(Form->RadioGroup1->ItemIndex(), Row.Index);

    // A second opening is a new window, which restores what the first stored.
    QString Restored;
    bool Fresh = false;
    WhenShown(Row.Reference, [&](TForm* Editor) {
        // Whether the first editor is gone is asked while the second is open, which proves that
        // there are two objects. Comparing addresses would not, as memory can be reused.
        Fresh = First.isNull() && Editor != nullptr;
        // Read before the window closes and is destroyed; the text is compared after the click.
        Restored = Bounds(Editor);
    });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Fresh);
    EXPECT_EQ(Restored, u"40 30 390 450"_s);
    EXPECT_EQ(Row.Reference(), nullptr);
    EXPECT_EQ(Recorder.Messages().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OpeningAnEditor,
    testing::Values(
        TEditorRow{"Country", 0, [] { return static_cast<TForm*>(Form2); },
                   [](QObject* Window) { return qobject_cast<TForm2*>(Window) != nullptr; },
                   "UNIT2"},
        TEditorRow{"Warlord", 1, [] { return static_cast<TForm*>(Form3); },
                   [](QObject* Window) { return qobject_cast<TForm3*>(Window) != nullptr; },
                   "UNIT3"}),
    RowName);

TEST_F(StartWindow, CountryThenWarlordInOneRun) {
    TForm1* Form = Create();
    Form->show();
    bool SawCountry = false;
    bool SawWarlord = false;
    Form->RadioGroup1->SetItemIndex(0);
    // The flag turns true only if the editor was shown and the other kind's reference was null at
    // that time, so one check covers both.
    WhenShown([] { return Form2; }, [&](TForm*) { SawCountry = Form3 == nullptr; });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    Form->RadioGroup1->SetItemIndex(1);
    // Set up only after the first click has returned, when the country editor has closed.
    WhenShown([] { return Form3; }, [&](TForm*) { SawWarlord = Form2 == nullptr; });
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_TRUE(SawCountry);
    EXPECT_TRUE(SawWarlord);
}

struct TEndRow {
    const char* Name;
    int Answer;
    bool Closes;
};

void PrintTo(const TEndRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class EndButton : public StartWindow, public testing::WithParamInterface<TEndRow> {};

TEST_P(EndButton, AsksAndClosesOnlyOnYes) {
    const TEndRow& Row = GetParam();
    TForm1* Form = Create();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    // Differs from the layout's 225 by 236, so a stored default cannot pass for the user's bounds.
    Form->SetBounds(70, 60, 240, 250);
    // Given before the click, because the question is asked and answered while the click is
    // handled.
    Recorder.Answers = {Row.Answer};
    QTest::mouseClick(Form->Button2, Qt::LeftButton);

    ASSERT_EQ(Recorder.Calls.size(), 1u);
    const TPromptCall& Call = Recorder.Calls[0];
    EXPECT_EQ(Call.Kind, TPromptCall::MessageBoxCall);
    EXPECT_EQ(Call.Text, u"作業を終了しますか？"_s);
    EXPECT_EQ(Call.Caption, u"終了"_s);
    EXPECT_EQ(Call.Flags, 0x24u);
    EXPECT_EQ(Form->isVisible(), !Row.Closes);
    // After No the window stays open and no key may exist, so Stored gives an empty string; after
    // Yes it gives "70 60 240 250".
    EXPECT_EQ(Stored(u"UNIT1"_s), Row.Closes ? u"70 60 240 250"_s : QString());
}

INSTANTIATE_TEST_SUITE_P(Answers, EndButton,
                         testing::Values(TEndRow{"Yes", IDYES, true}, TEndRow{"No", IDNO, false}),
                         RowName);

TEST_F(StartWindow, CloseBoxEndsWithoutAQuestionAndStores) {
    TForm1* Form = Create();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    Form->SetBounds(11, 22, 230, 240);
    EXPECT_TRUE(Form->Close());
    EXPECT_FALSE(Form->isVisible());
    // The question belongs to the end button; closing the window directly asks nothing yet stores
    // the placement just the same.
    EXPECT_EQ(Recorder.Calls.size(), 0u);
    EXPECT_EQ(Stored(u"UNIT1"_s), u"11 22 230 240"_s);
}

TEST_F(StartWindow, OpensWhereItWasLeft) {
    // Stored before Create, because the placement is restored while the window is created. The
    // negative Left must come back as -5, not moved to 0.
    Store(u"UNIT1"_s, -5, 700, 300, 280);
    TForm1* Form = Create();
    EXPECT_EQ(Bounds(Form), u"-5 700 300 280"_s);
    // A restored placement replaces poScreenCenter, which would otherwise centre the window and
    // lose the stored position.
    EXPECT_EQ(Form->Position(), poDesigned);
}

/// One row per data kind with a ready file: the choice, the editor it
/// opens and the number of names the sample lists there.
struct TReadyRow {
    const char* Name;
    int Index;
    std::function<TEditorForm*()> Reference;
    int Count;
};

void PrintTo(const TReadyRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class ReadyFile : public StartWindow, public testing::WithParamInterface<TReadyRow> {
protected:
    void SetUp() override {
        StartWindow::SetUp();
        ASSERT_TRUE(Dir.isValid());
        SavePath = Dir.filePath(u"セーブ/savedat.tvk"_s);
        ASSERT_TRUE(QDir().mkpath(Dir.filePath(u"セーブ"_s)));
        // Through Qt: a Japanese name reaches the disk whole on Windows too.
        QFile Save(SavePath);
        ASSERT_TRUE(Save.open(QIODevice::WriteOnly));
        const std::vector<std::uint8_t> Bytes = MakeSampleSave();
        ASSERT_EQ(Save.write(reinterpret_cast<const char*>(Bytes.data()),
                             static_cast<qint64>(Bytes.size())),
                  static_cast<qint64>(Bytes.size()));
    }

    /// Opens the chosen editor and gives what it showed once it was shown.
    void OpenAndLook(TForm1* Form, int Index, const std::function<TEditorForm*()>& Reference,
                     const std::function<void(TEditorForm*)>& Look) {
        Form->RadioGroup1->SetItemIndex(Index);
        WhenShown([Reference] { return static_cast<TForm*>(Reference()); },
                  [Look, Reference](TForm*) {
                      // The load is queued behind the showing: wait for it.
                      QTest::qWait(50);
                      Look(Reference());
                  });
        QTest::mouseClick(Form->Button1, Qt::LeftButton);
    }

    QTemporaryDir Dir;
    QString SavePath;
};

TEST_P(ReadyFile, TheChosenEditorOpensWithItLoaded) {
    const TReadyRow& Row = GetParam();
    TForm1* Form = Create();
    Form->show();
    Form->SetReadyFile(SavePath);
    EXPECT_TRUE(Form->Label1->isVisible());
    EXPECT_EQ(Form->Label1->text(), u"savedat.tvk"_s);
    EXPECT_EQ(Form->Label1->toolTip(), QDir::toNativeSeparators(SavePath));

    QString Loaded;
    int Listed = -1;
    bool ListEnabled = false;
    OpenAndLook(Form, Row.Index, Row.Reference, [&](TEditorForm* Editor) {
        Loaded = Editor->LoadedFileName();
        Listed = Editor->ComboBox1->count();
        ListEnabled = Editor->ComboBox1->isEnabled();
    });
    EXPECT_EQ(Loaded, QDir::toNativeSeparators(SavePath));
    EXPECT_EQ(Listed, Row.Count);
    EXPECT_TRUE(ListEnabled);
    EXPECT_EQ(Recorder.Messages().size(), 0u);
    // Still ready for the next opening.
    EXPECT_EQ(Form->ReadyFile(), SavePath);
}

// A file that cannot be loaded gets the load's own message in the editor,
// which stays empty, as after ファイル読み込み.
TEST_P(ReadyFile, AFileThatCannotBeLoadedIsToldAsTheLoadTellsIt) {
    const TReadyRow& Row = GetParam();
    const QString Missing = Dir.filePath(u"ない.tvk"_s);
    TQevFileDump Probe;
    // The name as the editor hands it to the image.
    Probe.FileName = QDir::toNativeSeparators(Missing).toUtf8().toStdString();
    ASSERT_FALSE(Probe.LoadFile());

    TForm1* Form = Create();
    Form->show();
    Form->SetReadyFile(Missing);
    QString Loaded = u"unset"_s;
    bool ListEnabled = true;
    OpenAndLook(Form, Row.Index, Row.Reference, [&](TEditorForm* Editor) {
        Loaded = Editor->LoadedFileName();
        ListEnabled = Editor->ComboBox1->isEnabled();
    });
    EXPECT_EQ(Loaded, QString());
    EXPECT_FALSE(ListEnabled);
    ASSERT_EQ(Recorder.Texts().size(), 1u);
    EXPECT_EQ(Recorder.Texts().front(), QString::fromStdString(Probe.ErrMsg));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReadyFile,
    testing::Values(TReadyRow{"Country", 0, [] { return static_cast<TEditorForm*>(Form2); }, 38},
                    TReadyRow{"Warlord", 1, [] { return static_cast<TEditorForm*>(Form3); }, 255}),
    RowName);

// A file dropped onto the start window becomes the ready one, replacing
// what was ready; a drop that carries no local file changes nothing.
TEST_F(StartWindow, ADropMakesTheFileReady) {
    TForm1* Form = Create();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    EXPECT_TRUE(Form->acceptDrops());
    EXPECT_FALSE(Form->Label1->isVisible());
    const auto Drop = [Form](const QList<QUrl>& Urls) {
        QMimeData Data;
        Data.setUrls(Urls);
        QDropEvent Event(QPointF(20, 20), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        // The window's own handling, as the drag manager hands it a drop.
        static_cast<QObject*>(Form)->event(&Event);
    };
    Form->SetReadyFile(u"/前/savedat.tvk"_s);
    Drop({QUrl::fromLocalFile(u"/ゲーム/セーブ一/savedat.tvk"_s)});
    EXPECT_EQ(Form->ReadyFile(), u"/ゲーム/セーブ一/savedat.tvk"_s);
    EXPECT_TRUE(Form->Label1->isVisible());
    Drop({QUrl(u"https://example.org/savedat.tvk"_s)});
    EXPECT_EQ(Form->ReadyFile(), u"/ゲーム/セーブ一/savedat.tvk"_s);
    EXPECT_EQ(Recorder.Calls.size(), 0u);
}

// A file handed over while an editor is the window in use is loaded there,
// as a drop onto it is; with the start window in front it becomes ready.
TEST_F(ReadyFile, AHandedFileGoesToTheEditorInUse) {
    TForm1* Form = Create();
    Form->show();
    Form->TakeFile(SavePath);
    EXPECT_EQ(Form->ReadyFile(), SavePath);
    Form->SetReadyFile(QString());

    QString Loaded;
    OpenAndLook(
        Form, 0, [] { return static_cast<TEditorForm*>(Form2); },
        [&](TEditorForm* Editor) {
            EXPECT_EQ(Editor->LoadedFileName(), QString());
            Form->TakeFile(SavePath);
            QTest::qWait(50);
            Loaded = Editor->LoadedFileName();
        });
    EXPECT_EQ(Loaded, QDir::toNativeSeparators(SavePath));
    EXPECT_EQ(Form->ReadyFile(), QString());
}

#ifndef _WIN32
// A second start's file reaches the copy that listens beside the guard.
TEST_F(ReadyFile, ASecondStartHandsItsFileOver) {
    TForm1* Form = Create();
    const TTempDir Folder{"mired-hand-off"};
    const TAppMutex First = TAppMutex::Acquire(Folder.Path(), Folder.Path());
    ASSERT_EQ(First.State(), TAppMutex::Created);
    THandOff HandOff(First, Form);
    ASSERT_TRUE(HandOff.Listening()) << HandOff.ErrMsg();
    QString Received;
    QObject::connect(&HandOff, &THandOff::Received, [&](const QString& Path) { Received = Path; });

    const TAppMutex Second = TAppMutex::Acquire(Folder.Path(), Folder.Path());
    ASSERT_EQ(Second.State(), TAppMutex::Exists);
    std::atomic<bool> Done{false};
    bool Sent = false;
    std::string Reason;
    std::thread Sender([&] {
        Sent = THandOff::Send(Second, SavePath, Reason);
        Done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(Done && !Received.isEmpty(), 10000);
    Sender.join();
    EXPECT_TRUE(Sent) << Reason;
    EXPECT_EQ(Received, SavePath);
}

// A peer that trickles its name in (one byte at a time, each well within a
// read's wait) holds the window no longer than the one deadline of the
// whole name: nothing is taken and it gets no answer.
TEST_F(ReadyFile, ATrickledNameIsGivenUpAtTheDeadline) {
    TForm1* Form = Create();
    const TTempDir Folder{"mired-hand-off"};
    const TAppMutex First = TAppMutex::Acquire(Folder.Path(), Folder.Path());
    ASSERT_EQ(First.State(), TAppMutex::Created);
    THandOff HandOff(First, Form);
    ASSERT_TRUE(HandOff.Listening()) << HandOff.ErrMsg();
    QString Received;
    QObject::connect(&HandOff, &THandOff::Received, [&](const QString& Path) { Received = Path; });

    const std::string Socket = First.FileName() + ".socket";
    const std::string Name = SavePath.toStdString();
    std::atomic<bool> Done{false};
    ssize_t Answer = -2;
    std::thread Trickler([&] {
        const int Peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        std::memcpy(Address.sun_path, Socket.c_str(), Socket.size() + 1);
        if (::connect(Peer, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) {
            // About four seconds in all, twice the deadline.
            const std::size_t Steps = 16;
            for (std::size_t i = 0; i < Name.size(); i += (Name.size() + Steps - 1) / Steps) {
                const std::size_t Count =
                    std::min((Name.size() + Steps - 1) / Steps, Name.size() - i);
                ::send(Peer, Name.data() + i, Count, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            ::shutdown(Peer, SHUT_WR);
            char Byte = 0;
            Answer = ::recv(Peer, &Byte, 1, 0);
        }
        ::close(Peer);
        Done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(Done, 20000);
    Trickler.join();
    QTest::qWait(100);
    EXPECT_EQ(Answer, 0) << "the listener closes without an answer";
    EXPECT_EQ(Received.toStdString(), "");
}

// Another user cannot even reach the socket: the guard's folder is private.
TEST_F(ReadyFile, AnotherUserCannotReachTheSocket) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    TForm1* Form = Create();
    const TTempDir Folder{"mired-hand-off"};
    const TAppMutex First = TAppMutex::Acquire(Folder.Path(), Folder.Path());
    ASSERT_EQ(First.State(), TAppMutex::Created);
    THandOff HandOff(First, Form);
    ASSERT_TRUE(HandOff.Listening()) << HandOff.ErrMsg();
    // The folder itself open to all, as /tmp is: the guard's own folder is
    // what keeps others out.
    ASSERT_EQ(::chmod(Folder.Path().c_str(), 0755), 0);
    const std::string Socket = First.FileName() + ".socket";
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        const int Peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        std::memcpy(Address.sun_path, Socket.c_str(), Socket.size() + 1);
        const int Result =
            ::connect(Peer, reinterpret_cast<const sockaddr*>(&Address), sizeof Address);
        ::_exit(Result != 0 && errno == EACCES ? 0 : 1);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
}

// Without a copy that listens, the second start is told why after a short
// wait, and says that a copy runs.
TEST(HandOff, NobodyListeningIsToldWhy) {
    const TTempDir Folder{"mired-hand-off"};
    const TAppMutex Guard = TAppMutex::Acquire(Folder.Path(), Folder.Path());
    std::string Reason;
    EXPECT_FALSE(THandOff::Send(Guard, u"/savedat.tvk"_s, Reason));
    EXPECT_EQ(Reason, "ソケット " + Guard.FileName() +
                          ".socket につなげません（No such file or directory）");
}
#endif

} // namespace
