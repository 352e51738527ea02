#include "editors/editor_form.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include <QFile>
#include <QStyledItemDelegate>

#include "shell/about_box.h"
#include "shell/placement_store.h"
#include "text/sjis.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The list's rows are 15 pixels high, as designed, whatever the style's
// default row height.
class TItemHeight : public QStyledItemDelegate {
public:
    TItemHeight(int Height, QObject* Parent) : QStyledItemDelegate(Parent), FHeight(Height) {}
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), FHeight};
    }

private:
    int FHeight;
};

struct TButtonDesign {
    const char* Name;
    QString Caption;
    int Top;
};

} // namespace

TEditorForm::TEditorForm(QWidget* Owner, const TEditorDesign& Design)
    : TForm(Owner), QevBackUpFile1(&OwnBackUpFile), QevFileDump1(&OwnFileDump),
      PlacementKey(Design.PlacementKey), Editor(Design.Table, OwnFileDump, OwnBackUpFile) {
    SetClientSize(Design.ClientSize.width(), Design.ClientSize.height());
    SetCaption(u"Tavrokan～Miredal～"_s);
    SetPosition(poScreenCenter);
    setFont(DesignFont(ProportionalFace(), 12));

    Panel1 = new TPanel(this);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setGeometry(16, 8, 185, 177);
    SetControlFont(Panel1, DesignFont(ProportionalFace(), 15, true), Qt::black);

    ComboBox1 = new TComboBox(Panel1);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    ComboBox1->setGeometry(Design.ComboBox);
    ComboBox1->setItemDelegate(new TItemHeight(15, ComboBox1));

    const TButtonDesign Buttons[] = {
        {"Button1", u"ファイル読み込み"_s, 200}, {"Button2", u"クリアー"_s, 232},
        {"Button3", u"ファイル書き込み"_s, 264}, {"Button4", u"Ｈｅｌｐ"_s, 296},
        {"Button5", u"Ａｂｏｕｔ．．．"_s, 328}, {"Button6", u"戻る"_s, 360},
    };
    TButton** Slots[] = {&Button1, &Button2, &Button3, &Button4, &Button5, &Button6};
    // Keyboard order: the list, the buttons, then the boxes top to bottom.
    QWidget* Previous = ComboBox1;
    for (std::size_t i = 0; i < std::size(Buttons); ++i) {
        auto* Button = new TButton(this, Buttons[i].Caption);
        Button->setObjectName(QString::fromLatin1(Buttons[i].Name));
        Button->setGeometry(16, Buttons[i].Top, 185, 25);
        SetControlFont(Button, DesignFont(ProportionalFace(), 15, true), Qt::black);
        *Slots[i] = Button;
        setTabOrder(Previous, Button);
        Previous = Button;
    }

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setGeometry(0, Design.ClientSize.height() - 19, Design.ClientSize.width(), 19);
    StatusBar1->AddPanel(500);

    TabControl1 = new TTabControl(this);
    TabControl1->setObjectName(u"TabControl1"_s);
    TabControl1->setGeometry(208, 8, 145, 377);
    SetControlFont(TabControl1, DesignFont(ProportionalFace(), 15, true), Qt::black);

    for (std::size_t i = 0; i < Design.Table.FieldCount; ++i) {
        const int Row = static_cast<int>(i);
        auto* Label = new TLabel(TabControl1);
        Label->setObjectName(u"Label"_s + QString::number(Design.FirstLabelNumber + Row));
        Label->SetCaption(QString::fromUtf8(Design.Table.Fields[i].Label));
        const int Width = Design.LabelWidth > 0 ? Design.LabelWidth : Label->width();
        Label->setGeometry(16, Design.LabelTop + Design.RowPitch * Row, Width, 15);
        Labels.push_back(Label);

        auto* Edit = new TEdit(TabControl1, u"0"_s);
        Edit->setObjectName(u"Edit"_s + QString::number(Row + 1));
        Edit->setGeometry(64, Design.EditTop + Design.RowPitch * Row, 65, 23);
        Edits.push_back(Edit);
        setTabOrder(Previous, Edit);
        Previous = Edit;
    }

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(u"OpenDialog1"_s);
    OpenDialog1->Filter = u"セーブデータ（savedat.tvk）|savedat.tvk"_s;

    // The help file is the application's, named after the running program;
    // it is set again by every editor that opens.
    if (Application)
        Application->HelpFile = QFile::decodeName(QByteArray::fromStdString(
            ChangeFileExt(QFile::encodeName(Application->ExeName()).toStdString(), ".HLP")));

    Bind(Button1, &TButton::clicked, this, &TEditorForm::Button1Click);
    Bind(Button2, &TButton::clicked, this, &TEditorForm::Button2Click);
    Bind(Button3, &TButton::clicked, this, &TEditorForm::Button3Click);
    Bind(Button4, &TButton::clicked, this, &TEditorForm::Button4Click);
    Bind(Button5, &TButton::clicked, this, &TEditorForm::Button5Click);
    Bind(Button6, &TButton::clicked, this, &TEditorForm::Button6Click);
    Bind(ComboBox1, &TComboBox::OnChange, this, &TEditorForm::ComboBox1Change);
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
}

QString TEditorForm::LoadedFileName() const {
    return QFile::decodeName(QByteArray::fromStdString(Editor.LoadedFileName()));
}

void TEditorForm::FormCreate(TObject*) {
    RestorePlacement(this, PlacementKey);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    ComboBox1->setEnabled(false);
    Panel1->setVisible(false);
    TabControl1->setVisible(false);
}

void TEditorForm::Button1Click(TObject*) {
    // The dialog's outcome is not consulted: a cancel leaves the empty name,
    // whose load fails with the image's own message.
    OpenDialog1->FileName.clear();
    OpenDialog1->Execute();
    const QString Chosen = OpenDialog1->FileName;
    StatusBar1->SetPanelText(0, Chosen);

    // The path goes to the file image in the system's own path encoding.
    if (!Editor.Load(QFile::encodeName(Chosen).toStdString())) {
        ShowMessage(QString::fromUtf8(QevFileDump1->ErrMsg));
        // A failed load leaves the file last loaded as the one a write backs
        // up and replaces (the editing steps keep it); the status bar names
        // that file again, so that it always names the file a write replaces.
        StatusBar1->SetPanelText(0, LoadedFileName());
        return;
    }

    Button2->setEnabled(true);
    Button3->setEnabled(true);
    ComboBox1->setEnabled(true);
    Panel1->setVisible(true);

    // The names stay Shift-JIS in the file and in the steps; only the list
    // shows them decoded.
    ComboBox1->Items.Clear();
    for (const std::string& Name : Editor.ListNames())
        ComboBox1->Items.Add(QString::fromUtf8(DecodeSjis(Name)));

    TabControl1->setVisible(true);
    ComboBox1->SetItemIndex(-1);
    Editor.CurrentIndex = ComboBox1->ItemIndex();
}

void TEditorForm::ComboBox1Change(TObject*) {
    // A conversion error leaves this step here, through the error report:
    // the list already shows the new entry while the boxes and CurrentIndex
    // still belong to the record shown before, which the next commit goes to.
    const auto Shown = Editor.ChangeSelection(ComboBox1->ItemIndex(), BoxTexts());
    if (Shown)
        SetBoxTexts(*Shown);
}

void TEditorForm::Button2Click(TObject*) {
    for (TEdit* Edit : Edits)
        Edit->Undo();
}

void TEditorForm::Button3Click(TObject*) {
    // A conversion error in the shown record ends the write before the backup
    // and the save, with no message but the error report's.
    const TWriteResult Result = Editor.Write(BoxTexts());
    ShowMessage(QString::fromUtf8(Result.Message));
}

void TEditorForm::Button4Click(TObject*) {
    Application->HelpContext(1);
}

void TEditorForm::Button5Click(TObject*) {
    std::unique_ptr<TfrmAboutMan> Box(NewForm<TfrmAboutMan>(this));
    frmAboutMan = Box.get();
    Box->ShowModal();
    // Destroying the box also clears frmAboutMan.
    Box.reset();
}

void TEditorForm::Button6Click(TObject*) {
    Close();
}

void TEditorForm::CloseStep(TForm* Reference) {
    // The start window sets the reference to this window before showing it;
    // a window opened without it stores its own placement rather than none.
    StorePlacement(Reference ? Reference : this, PlacementKey);
}

void TEditorForm::CheckRange(TObject* Sender) {
    const auto Box = std::find(Edits.begin(), Edits.end(), qobject_cast<TEdit*>(Sender));
    if (Box == Edits.end())
        return;
    const TFieldInfo& Field = Editor.Table().Fields[static_cast<std::size_t>(Box - Edits.begin())];
    // A text that is no value raises the conversion error here: the box keeps
    // its text and no range message follows.
    if (InRange((*Box)->Text().toStdString(), Field))
        return;
    Application->MessageBox(QString::fromStdString(RangeMessage(Field)),
                            QString::fromUtf8(RangeCaption), MB_ICONINFORMATION);
    (*Box)->SetText(u"0"_s);
}

std::vector<std::string> TEditorForm::BoxTexts() const {
    std::vector<std::string> Texts;
    Texts.reserve(Edits.size());
    for (const TEdit* Edit : Edits)
        Texts.push_back(Edit->Text().toStdString());
    return Texts;
}

void TEditorForm::SetBoxTexts(const std::vector<std::string>& Texts) {
    for (std::size_t i = 0; i < Edits.size() && i < Texts.size(); ++i)
        Edits[i]->SetText(QString::fromStdString(Texts[i]));
}
