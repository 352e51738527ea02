#include "app/start_window.h"

#include <memory>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QShortcut>

#include "core/save_layout.h"
#include "editors/country_editor.h"
#include "editors/warlord_editor.h"
#include "shell/placement_store.h"

using namespace Qt::Literals::StringLiterals;

TForm1* Form1 = nullptr;

namespace {

const QString PlacementKey = u"UNIT1"_s;

// Creates a fresh editor owned by Owner, records it in Reference for the
// editor's own close handler, shows it modally and destroys it when it has
// closed. Each opening is a new window, so each restores its placement anew.
// A Ready file is loaded once the editor's own loop runs, so that the load's
// questions and messages come over the shown editor.
template <class TEditor>
void OpenEditor(QWidget* Owner, TEditor*& Reference, const QString& Ready) {
    std::unique_ptr<TEditor> Editor(NewForm<TEditor>(Owner));
    Reference = Editor.get();
    if (!Ready.isEmpty()) {
        TEditor* Target = Editor.get();
        QMetaObject::invokeMethod(
            Target, [Target, Ready] { Guarded([Target, &Ready] { Target->LoadChosen(Ready); }); },
            Qt::QueuedConnection);
    }
    Editor->ShowModal();
    Editor.reset();
    Reference = nullptr;
}

} // namespace

TForm1::TForm1(QWidget* Owner) : TForm(Owner) {
    // Designed with an outer size of 225 × 236: the client area is that
    // without the resizable frame's 8 × 27.
    SetClientSize(217, 209);
    SetCaption(u"Tavrokan～Miredal～"_s);
    SetPosition(poScreenCenter);
    setFont(DesignFont(ProportionalFace(), 12));

    RadioGroup1 = new TRadioGroup(this);
    RadioGroup1->setObjectName(u"RadioGroup1"_s);
    RadioGroup1->setGeometry(16, 8, 185, 105);
    // One entry per editor, named as the save layout names its table.
    RadioGroup1->Items.Add(QString::fromUtf8(CountryTable.DisplayName));
    RadioGroup1->Items.Add(QString::fromUtf8(WarlordTable.DisplayName));
    RadioGroup1->SetItemIndex(-1);
    SetControlFont(RadioGroup1, DesignFont(ProportionalFace(), 15, true), Qt::black);

    Button1 = new TButton(this, u"次の画面へ"_s);
    Button1->setObjectName(u"Button1"_s);
    Button1->setGeometry(16, 128, 185, 25);
    SetControlFont(Button1, DesignFont(ProportionalFace(), 15, true), Qt::black);

    Button2 = new TButton(this, u"終了"_s);
    Button2->setObjectName(u"Button2"_s);
    Button2->setGeometry(16, 168, 185, 25);
    SetControlFont(Button2, DesignFont(ProportionalFace(), 15, true), Qt::black);

    Label1 = new TLabel(this);
    Label1->setObjectName(u"Label1"_s);
    Label1->setGeometry(16, 194, 185, 14);
    Label1->setTextFormat(Qt::PlainText);
    Label1->hide();
    setAcceptDrops(true);

    // Neither the designed face nor its stand-in IPA Gothic has a bold face:
    // their bold is drawn as Windows draws it, whichever system draws it.
    DrawBoldAsWindows(RadioGroup1);
    DrawBoldAsWindows(Button1);
    DrawBoldAsWindows(Button2);

    setTabOrder(RadioGroup1, Button1);
    setTabOrder(Button1, Button2);

    // F1 opens the help, as the editors' Ｈｅｌｐ button does.
    auto* Help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(Help, &QShortcut::activated, this, [] {
        Guarded([] {
            if (Application->HelpFile.isEmpty())
                Application->HelpFile = Application->ProgramHelpFile();
            Application->HelpContext(1);
        });
    });

    Bind(Button1, &TButton::clicked, this, &TForm1::Button1Click);
    Bind(Button2, &TButton::clicked, this, &TForm1::Button2Click);
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

void TForm1::Button1Click(TObject*) {
    switch (RadioGroup1->ItemIndex()) {
    case 0:
        OpenEditor(this, Form2, FReadyFile);
        break;
    case 1:
        OpenEditor(this, Form3, FReadyFile);
        break;
    default:
        Application->MessageBox(u"どれかを選択してください！"_s, u"Tavrokan～Miredal～"_s,
                                MB_OK | MB_ICONWARNING);
        break;
    }
}

void TForm1::Button2Click(TObject*) {
    if (Application->MessageBox(u"作業を終了しますか？"_s, u"終了"_s, MB_YESNO | MB_ICONQUESTION) ==
        IDYES)
        Close();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
    StorePlacement(Form1, PlacementKey);
}

void TForm1::FormCreate(TObject*) {
    RestorePlacement(this, PlacementKey);
}

void TForm1::SetReadyFile(const QString& Path) {
    FReadyFile = Path;
    if (Path.isEmpty()) {
        Label1->clear();
        Label1->setToolTip(QString());
        Label1->hide();
        return;
    }
    // The file's own name, cut to the label's width; the whole name, with
    // the system's own separators, in the tooltip.
    const QString Name = QFileInfo(Path).fileName();
    Label1->setText(Label1->fontMetrics().elidedText(Name, Qt::ElideMiddle, Label1->width()));
    Label1->setToolTip(QDir::toNativeSeparators(Path));
    Label1->show();
}

void TForm1::TakeFile(const QString& Path) {
    QWidget* Front = QApplication::activeModalWidget();
    TEditorForm* Editor = Form2 != nullptr ? static_cast<TEditorForm*>(Form2) : Form3;
    if (Editor != nullptr && Front == Editor)
        QMetaObject::invokeMethod(
            Editor, [Editor, Path] { Guarded([Editor, &Path] { Editor->LoadChosen(Path); }); },
            Qt::QueuedConnection);
    else
        SetReadyFile(Path);
    if (Front == nullptr)
        Front = this;
    Front->setWindowState(Front->windowState() & ~Qt::WindowMinimized);
    Front->show();
    Front->raise();
    Front->activateWindow();
}

void TForm1::dragEnterEvent(QDragEnterEvent* Event) {
    OfferDrop(Event);
}

void TForm1::dropEvent(QDropEvent* Event) {
    if (const QString Path = TakeDrop(Event); !Path.isEmpty())
        SetReadyFile(Path);
}
