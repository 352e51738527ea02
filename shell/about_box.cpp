#include "shell/about_box.h"

#include <cstdlib>

#include <QFile>
#include <QShortcut>

#include "shell/placement_store.h"

using namespace Qt::Literals::StringLiterals;

TfrmAboutMan* frmAboutMan = nullptr;

// The pictures, the icon and the credits are compiled into the shell library;
// naming the resource here keeps the linker from dropping it from a static
// library. Q_INIT_RESOURCE may not stand inside a namespace.
static void InitShellResources() {
    static const bool Done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)Done;
}

namespace {

const QString PlacementKey = u"Aboutman"_s;

// The grey of the shadow and the black of the text.
const QColor ShadowColour(128, 128, 128);
const QColor TextColour(0, 0, 0);

} // namespace

QStringList CreditsLines() {
    InitShellResources();
    QFile File(u":/mired/credits.txt"_s);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    // The version comes from the build, the one place it is set.
    QString Text = QString::fromUtf8(File.readAll())
                       .replace(u"@VERSION@"_s, QString::fromLatin1(MIRED_VERSION));
    // The file ends its last line with a newline like any text file; that
    // newline does not begin a 24th line.
    if (Text.endsWith(QLatin1Char('\n')))
        Text.chop(1);
    return Text.split(QLatin1Char('\n'));
}

QIcon ApplicationIcon() {
    InitShellResources();
    return QIcon(u":/mired/mired.ico"_s);
}

TfrmAboutMan::TfrmAboutMan(QWidget* Owner) : TForm(Owner) {
    InitShellResources();
    SetBorderStyle(bsDialog);
    SetClientSize(344, 302);
    SetCaption(u"About..."_s);
    SetPosition(poScreenCenter);
    setFont(DesignFont(ProportionalFace(), 12));

    Panel1 = new TPanel(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setGeometry(12, 4, 317, 257);

    Button1 = new TButton(this, u"OK"_s);
    Button1->setObjectName(u"Button1"_s);
    Button1->setGeometry(120, 268, 101, 25);

    imgBack = new TImage(Panel1);
    imgBack->setObjectName(u"imgBack"_s);
    imgBack->setGeometry(8, 52, 300, 200);
    imgBack->SetAutoSize(true);
    imgBack->LoadPicture(u":/mired/about_back.bmp"_s);
    imgBack->setVisible(false);

    Image2 = new TImage(Panel1);
    Image2->setObjectName(u"Image2"_s);
    Image2->setGeometry(12, 12, 32, 32);
    Image2->SetAutoSize(true);
    Image2->LoadPicture(u":/mired/about_small.bmp"_s);

    Label1 = new TLabel(Panel1);
    Label1->setObjectName(u"Label1"_s);
    Label1->setFont(DesignFont(ProportionalFace(), 15, true, true));
    Label1->move(112, 20);
    // Fitted to its caption, so that a fallback face a little wider than the
    // designed one does not cut the heading.
    Label1->SetCaption(u"Ａｂｏｕｔ 情報"_s);

    Timer1 = new TTimer(this);
    Timer1->setObjectName(u"Timer1"_s);

    Memo1 = new TMemo(this);
    Memo1->setObjectName(u"Memo1"_s);
    Memo1->setGeometry(20, 224, 301, 29);
    Memo1->setFont(DesignFont(FixedFace(), 15, false, true));
    Memo1->setVisible(false);
    for (const QString& Line : CreditsLines())
        Memo1->Lines.Add(Line);

    pbxView = new TPaintBox(Panel1);
    pbxView->setObjectName(u"pbxView"_s);
    pbxView->setGeometry(8, 52, 300, 200);

    // Return presses OK and Escape closes the box, as in any dialog; F1 opens
    // the help as the editor's Ｈｅｌｐ button does.
    for (const QKeySequence& Key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* Ok = new QShortcut(Key, this);
        connect(Ok, &QShortcut::activated, Button1, &QPushButton::click);
    }
    auto* Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(Escape, &QShortcut::activated, this, [this] { Close(); });
    auto* Help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(Help, &QShortcut::activated, this,
            [] { Guarded([] { Application->HelpContext(1); }); });

    Bind(Button1, &TButton::clicked, this, &TfrmAboutMan::Button1Click);
    Bind(Timer1, &TTimer::OnTimer, this, &TfrmAboutMan::Timer1Timer);
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

TfrmAboutMan::~TfrmAboutMan() {
    // A reference left to a destroyed box would let a later close store the
    // placement of a dead window.
    if (frmAboutMan == this)
        frmAboutMan = nullptr;
}

void TfrmAboutMan::FormCreate(TObject* /*Sender*/) {
    RestorePlacement(this, PlacementKey);
    ScrollOffset = 0;

    TCanvas* Canvas = pbxView->Canvas();
    const TFont MemoFont = TFont::FromQFont(Memo1->font());
    Canvas->Font.SetName(MemoFont.Name());
    // Through the point size, as the canvas font takes it: 15 px at 96 ppi is
    // 11 pt, which is 15 px again.
    Canvas->Font.SetSize(MemoFont.Size());
    Canvas->Font.SetStyle(Canvas->Font.Style() | fsItalic);
    Canvas->Brush.Style = bsClear;

    Timer1->SetInterval(100);
    Timer1->SetEnabled(true);
}

void TfrmAboutMan::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
    StorePlacement(frmAboutMan, PlacementKey);
}

void TfrmAboutMan::Button1Click(TObject* /*Sender*/) {
    Close();
}

void TfrmAboutMan::Timer1Timer(TObject* /*Sender*/) {
    TCanvas* Canvas = pbxView->Canvas();

    // Each frame starts from the background, which wipes the previous one.
    SetBkMode(Canvas, OPAQUE);
    const QRect Whole(0, 0, pbxView->width(), pbxView->height());
    Canvas->CopyRect(Whole, imgBack->Canvas(), Whole);
    SetBkMode(Canvas, TRANSPARENT);

    const int Lines = Memo1->Lines.Count();
    const int Pitch = std::abs(Canvas->Font.Height()) + 4;
    // Every line is drawn, also those outside the view; the bitmap clips them.
    for (int I = 0; I < Lines; ++I) {
        const QString Line = Memo1->Lines[I];
        Canvas->Font.SetColor(ShadowColour);
        Canvas->TextOut(23, I * Pitch + ScrollOffset + 3, Line);
        Canvas->Font.SetColor(TextColour);
        Canvas->TextOut(20, I * Pitch + ScrollOffset, Line);
    }

    --ScrollOffset;
    if (ScrollOffset < -(Lines * Pitch))
        ScrollOffset = 0;
}
