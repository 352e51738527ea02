#include "editors/editor_form.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QUrl>

#include "components/safe_file.h"
#include "core/history.h"
#include "core/restore.h"
#include "core/save_diff.h"
#include "core/value_text.h"
#include "editors/table_form.h"
#include "platform/bold_text.h"
#include "platform/file_watch.h"
#include "shell/about_box.h"
#include "shell/placement_store.h"
#include "text/japanese_reasons.h"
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
    : TForm(Owner), QevBackUpFile1(&OwnDocument.BackUpFile()), QevFileDump1(&OwnDocument.Image()),
      PlacementKey(Design.PlacementKey), Editor(Design.Table, OwnDocument) {
    FSubscription =
        OwnDocument.Subscribe([this](const TDocumentChange& Change) { DocumentChanged(Change); });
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
        // Their face has no bold of its own: drawn bold as Windows draws it.
        DrawBoldAsWindows(Button);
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
        // The values are Latin digits: an input method switches to direct
        // input here (what it sends anyway is read narrow, see BoxTexts).
        Edit->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhLatinOnly |
                                  Qt::ImhNoPredictiveText);
        connect(Edit, &QLineEdit::textChanged, this, [this] { ShowStatus(); });
        Edit->setGeometry(64, Design.EditTop + Design.RowPitch * Row, 65, 23);
        Edits.push_back(Edit);
        setTabOrder(Previous, Edit);
        Previous = Edit;
    }

    // Not a designed control: it shows only on a right click of the status
    // bar, so that no designed control moves.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    N1 = PopupMenu1->addAction(u"履歴から戻す…"_s);
    N1->setObjectName(u"N1"_s);
    N2 = PopupMenu1->addAction(u"一覧で編集…"_s);
    N2->setObjectName(u"N2"_s);
    N2->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_L));
    // On the window too, so that its shortcut works there (a disabled action,
    // before a load, takes no key).
    addAction(N2);
    N3 = PopupMenu1->addAction(u"履歴と比べる…"_s);
    N3->setObjectName(u"N3"_s);
    StatusBar1->SetPopupMenu(PopupMenu1);

    // The game may write the save while it is open here.
    FWatch = new TFileWatch(this);
    FWatch->OnChange = [this] { FollowDisk(); };

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(u"OpenDialog1"_s);
    // A copy of the save under another name ("savedat (2).tvk") opens too.
    OpenDialog1->Filter = u"セーブデータ（savedat.tvk）|savedat.tvk|すべてのファイル (*)|*"_s;

    // The help file is the application's, named after the running program;
    // it is set again by every editor that opens.
    if (Application)
        Application->HelpFile = Application->ProgramHelpFile();

    // A save dropped onto the window loads as ファイル読み込み loads it.
    setAcceptDrops(true);
    auto* Help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(Help, &QShortcut::activated, this,
            [this] { Guarded([this] { Button4Click(Button4); }); });

    Bind(Button1, &TButton::clicked, this, &TEditorForm::Button1Click);
    Bind(Button2, &TButton::clicked, this, &TEditorForm::Button2Click);
    Bind(Button3, &TButton::clicked, this, &TEditorForm::Button3Click);
    Bind(Button4, &TButton::clicked, this, &TEditorForm::Button4Click);
    Bind(Button5, &TButton::clicked, this, &TEditorForm::Button5Click);
    Bind(Button6, &TButton::clicked, this, &TEditorForm::Button6Click);
    Bind(ComboBox1, &TComboBox::OnChange, this, &TEditorForm::ComboBox1Change);
    Bind(N1, &QAction::triggered, this, &TEditorForm::N1Click);
    Bind(N2, &QAction::triggered, this, &TEditorForm::N2Click);
    Bind(N3, &QAction::triggered, this, &TEditorForm::N3Click);
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
}

QString TEditorForm::LoadedFileName() const {
    return QString::fromStdString(Editor.LoadedFileName());
}

void TEditorForm::FormCreate(TObject*) {
    RestorePlacement(this, PlacementKey);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    ComboBox1->setEnabled(false);
    Panel1->setVisible(false);
    TabControl1->setVisible(false);
    N1->setEnabled(false);
    N2->setEnabled(false);
    N3->setEnabled(false);
    SetBoxesReadOnly(true);
}

void TEditorForm::Button1Click(TObject*) {
    OpenDialog1->FileName.clear();
    // Where the user found a save last time, not wherever the program was
    // started from (on Windows its own install folder).
    OpenDialog1->InitialDir = RestoreOpenFolder();
    // A cancelled dialog is the user changing their mind: nothing happens.
    if (!OpenDialog1->Execute())
        return;
    LoadChosen(OpenDialog1->FileName);
}

void TEditorForm::LoadChosen(const QString& Chosen) {
    // Asked only once a file has been chosen, so that a cancelled dialog never
    // writes or drops anything.
    if (!MayDiscard())
        return;
    // The name as the system writes it (on Windows with '\\', as the status
    // bar shows it), so that every message names the file alike.
    const QString Native = QDir::toNativeSeparators(Chosen);
    StatusBar1->SetPanelText(0, Native);

    // The file layer takes paths as UTF-8 (on Windows it widens them to
    // UTF-16), never in the ANSI code page, which may lack the path's
    // characters.
    if (!Editor.Load(Native.toUtf8().toStdString())) {
        ShowMessage(QString::fromUtf8(QevFileDump1->ErrMsg));
        // A failed load leaves the file last loaded as the one a write backs
        // up and replaces (the editing steps keep it); the status bar names
        // that file again, so that it always names the file a write replaces.
        ShowStatus();
        return;
    }
    StoreOpenFolder(QFileInfo(Chosen).absolutePath());
    ShowLoaded();
    ReportHistoryWarning(Editor.HistoryWarning(), true);
}

void TEditorForm::ShowLoaded() {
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
    // No record is chosen: the boxes show none and take no typing, so that
    // nothing typed can be lost while a write says it succeeded.
    ShowNoRecord();
    N1->setEnabled(true);
    N2->setEnabled(true);
    N3->setEnabled(true);
    ShowStatus();
    // Choosing a record is the next step.
    ComboBox1->setFocus(Qt::OtherFocusReason);

    // A file shorter than the table is most likely no save at all; the user
    // is told, and may go on.
    const std::string Warning = Editor.ShortFileWarning();
    if (!Warning.empty())
        Application->MessageBox(QString::fromStdString(Warning), u"Tavrokan～Miredal～"_s,
                                MB_OK | MB_ICONWARNING);
}

bool TEditorForm::HasUnwrittenChanges() const {
    return Editor.HasUnwrittenChanges(BoxTexts());
}

bool TEditorForm::MayDiscard() {
    if (!HasUnwrittenChanges())
        return true;
    switch (Application->MessageBox(QString::fromUtf8(UnwrittenQuestion), u"Tavrokan～Miredal～"_s,
                                    MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        return WriteFile();
    case IDNO:
        return true;
    default:
        return false;
    }
}

bool TEditorForm::WriteFile() {
    // A conversion error in the shown record ends the write inside Write,
    // before any question, backup or save, with no message but the error
    // report's; the boxes before it are committed all the same, and the
    // table shows them.
    const TWriteResult Result = Editor.Write(BoxTexts(), [this] {
        ShowStatus();
        // The safe answer is the default.
        return Application->MessageBox(QString::fromUtf8(ChangedOnDiskQuestion),
                                       u"Tavrokan～Miredal～"_s,
                                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    });
    ShowStatus();
    if (Result.RefusedBox >= 0) {
        Application->MessageBox(QString::fromStdString(Result.Message),
                                QString::fromUtf8(RangeCaption), MB_ICONINFORMATION);
        // The box keeps what the user typed, ready to be mended (also when
        // the write was asked for in the table window).
        TEdit* Box = Edits.at(static_cast<std::size_t>(Result.RefusedBox));
        activateWindow();
        Box->setFocus(Qt::OtherFocusReason);
        Box->selectAll();
        return false;
    }
    if (Result.Declined)
        return false;
    if (Result.LockedOut) {
        Application->MessageBox(QString::fromUtf8(LockedOutMessage) + u"\n"_s +
                                    QString::fromStdString(JapaneseReasons::Reason(Result.Message)),
                                u"Tavrokan～Miredal～"_s, MB_ICONWARNING);
        return false;
    }
    ShowMessage(Result.Saved ? WrittenNotice(Result) : QString::fromUtf8(Result.Message));
    ReportDurability(Result);
    ReportHistoryWarning(Result.HistoryWarning, false, Result.Saved);
    return Result.Saved;
}

QString TEditorForm::WrittenNotice(const TWriteResult& Result) {
    const QString Written = QString::fromUtf8(Result.Message);
    // The windows write on without a backup, but never without saying so.
    if (!Result.Saved || Result.BackedUp || Result.BackUpError == NothingToBackUp)
        return Written;
    const QString BackUpName = QDir::toNativeSeparators(
        QString::fromStdString(QevBackUpFile1->MakeBackUpFileName(Editor.LoadedFileName())));
    return Written + u"\n"_s +
           QString::fromStdString(JapaneseReasons::BackUpNotMade(
               BackUpName.toStdString(), Result.BackUpError, Result.BackUpErrCode));
}

void TEditorForm::N2Click(TObject*) {
    if (!Editor.IsLoaded())
        return;
    if (!FTableForm) {
        // A window of its own, owned by this one: it lives beside the
        // editor (which may be modal) and dies with it.
        FTableForm = new TTableForm(this, Editor.Table(), OwnDocument);
        FTableForm->DoCreate();
        FTableForm->OnWrite = [this] { WriteFile(); };
    }
    FTableForm->ComeBack();
}

TTableForm* TEditorForm::TableForm1() const {
    return FTableForm;
}

TEditorForm::~TEditorForm() {
    // The table window is a view of the document, which goes before the
    // window's children do.
    delete FTableForm;
    OwnDocument.Unsubscribe(FSubscription);
}

void TEditorForm::DocumentChanged(const TDocumentChange& Change) {
    // The boxes' own commit leaves them as they are: they hold what it
    // stored, and setting them would take their undo (クリアー) away.
    if (Change.Kind == TDocumentChange::TKind::Edited && Change.Origin != &Editor &&
        Editor.CurrentIndex >= 0) {
        const std::vector<std::string> Texts = Editor.ShowRecord(Editor.CurrentIndex);
        for (const TFieldPlace& Place : Change.Fields)
            if (Place.Table == &Editor.Table() && Place.Record == Editor.CurrentIndex)
                Edits.at(static_cast<std::size_t>(Place.Column))
                    ->SetText(
                        QString::fromStdString(Texts.at(static_cast<std::size_t>(Place.Column))));
    }
    // Every load (a restore's, a reload's among them) watches the file loaded.
    if (Change.Kind == TDocumentChange::TKind::Loaded)
        FWatch->Watch(QString::fromUtf8(OwnDocument.FileName()));
    ShowStatus();
}

void TEditorForm::ShowStatus() {
    const QString Name = QDir::toNativeSeparators(LoadedFileName());
    StatusBar1->SetPanelText(0, HasUnwrittenChanges() ? QString::fromUtf8(UnwrittenMark) + Name
                                                      : Name);
    // The bar shows a long path cut in the middle; the whole of it is here,
    // with the way to the history, which nothing else on the window shows.
    StatusBar1->setToolTip(Name.isEmpty() ? QString()
                                          : Name + u"\n"_s + QString::fromUtf8(StatusHint));
}

void TEditorForm::dragEnterEvent(QDragEnterEvent* Event) {
    OfferDrop(Event);
}

void TEditorForm::dropEvent(QDropEvent* Event) {
    const QString Path = TakeDrop(Event);
    if (Path.isEmpty())
        return;
    // Loaded once the drop has ended: a message box raised inside the drop
    // event would run its loop while the source still waits for the drop's
    // answer (under Wine the editor then freezes).
    QMetaObject::invokeMethod(
        this, [this, Path] { Guarded([this, &Path] { LoadChosen(Path); }); }, Qt::QueuedConnection);
}

void TEditorForm::ComboBox1Change(TObject*) {
    // A name typed into the list's text field that is an entry's exactly
    // chooses that entry, as picking it would; any other text chooses none.
    int Chosen = ComboBox1->ItemIndex();
    if (Chosen < 0)
        Chosen = TypedEntry();
    // A conversion error leaves this step here, through the error report:
    // the list already shows the new entry while the boxes and CurrentIndex
    // still belong to the record shown before, which the next commit goes to.
    const std::optional<std::vector<std::string>> Shown =
        Editor.ChangeSelection(Chosen, BoxTexts());
    if (Shown) {
        SetBoxTexts(*Shown);
        SetBoxesReadOnly(false);
    } else {
        ShowNoRecord();
    }
    ShowStatus();
}

int TEditorForm::TypedEntry() const {
    const QString Typed = ComboBox1->Text();
    // The empty text is no name typed, even where a record's name is empty.
    if (Typed.isEmpty())
        return -1;
    for (int i = 0; i < ComboBox1->Items.Count(); ++i)
        if (ComboBox1->Items.Strings(i) == Typed)
            return i;
    return -1;
}

void TEditorForm::ShowNoRecord() {
    SetBoxTexts(std::vector<std::string>(Edits.size()));
    SetBoxesReadOnly(true);
}

void TEditorForm::SetBoxesReadOnly(bool ReadOnly) {
    for (TEdit* Edit : Edits)
        Edit->setReadOnly(ReadOnly);
}

void TEditorForm::Button2Click(TObject*) {
    for (TEdit* Edit : Edits)
        Edit->Undo();
}

void TEditorForm::Button3Click(TObject*) {
    WriteFile();
}

bool TEditorForm::HistoryWarningShown = false;

void TEditorForm::ReportDurability(const TWriteResult& Result) {
    if (Result.Saved && Result.NotDurableCode != 0)
        Application->MessageBox(
            QString::fromUtf8(NotDurableMessage) + u"\n"_s +
                QString::fromStdString(JapaneseReasons::ErrorWords(Result.NotDurableCode)),
            u"Tavrokan～Miredal～"_s, MB_ICONWARNING);
}

void TEditorForm::ReportHistoryWarning(const std::string& Warning, bool OnLoad, bool Written) {
    if (Warning.empty() || HistoryWarningShown)
        return;
    HistoryWarningShown = true;
    Application->MessageBox(
        QString::fromStdString(JapaneseReasons::HistoryWarning(Warning, OnLoad, Written)),
        u"履歴"_s, MB_ICONWARNING);
}

namespace {

// A record as the lists name it: "国[1] 能登丘", its name as Image holds it.
QString RecordText(TQevFileDump& Image, const TTableInfo& Table, int Index) {
    return QString::fromUtf8(Table.RecordMark) + u"["_s + QString::number(Index) + u"] "_s +
           QString::fromUtf8(DecodeSjis(RecordName(Image, Table, Index)));
}

// "国[1] 能登丘 金 6→639": a difference as the window names it, with the
// record's name and the field's label.

QString DifferenceText(TQevFileDump& Current, const TFieldDifference& Difference) {
    return RecordText(Current, *Difference.Table, Difference.Index) + u" "_s +
           QString::fromUtf8(Difference.Field->Label) + u" "_s +
           QString::number(Difference.ValueA) + u"→"_s + QString::number(Difference.ValueB);
}

// One line of the list: the time, then what restoring the version changes,
// or that it cannot be restored.
QString VersionText(TQevFileDump& Current, const TCheckedVersion& Version) {
    const QString Line = QString::fromStdString(LocalTimeText(Version.Version.Time)) + u"  "_s;
    if (!Version.Restorable())
        return Line + u"（書き戻せません）"_s;
    const TSaveDifferences& Differences = Version.Differences;
    if (!Differences.Any())
        return Line + u"（現在のファイルと同じ）"_s;
    QStringList Parts;
    for (std::size_t i = 0; i < Differences.Fields.size() && i < 3; ++i)
        Parts.append(DifferenceText(Current, Differences.Fields[i]));
    if (Differences.Fields.size() > 3)
        Parts.append(u"ほか"_s + QString::number(Differences.Fields.size() - 3) + u"項目"_s);
    if (Differences.OtherBytes > 0)
        Parts.append(u"その他"_s + QString::number(Differences.OtherBytes) + u"バイト"_s);
    return Line + Parts.join(u"、"_s);
}

// The first line of a refused restore: what refused it.
QString RefusalHeading(const TRestore& Restore, const std::string& FileName) {
    const QString Name = QDir::toNativeSeparators(QString::fromStdString(FileName));
    switch (Restore.Cause) {
    case TRestore::TCause::Lock:
        return u"ほかのプログラムが "_s + Name + u" を使用中のため、書き戻せません。"_s;
    case TRestore::TCause::File:
        return u"今のファイル "_s + Name + u" を読み込めないため、書き戻せません。"_s;
    default:
        return u"この版を履歴から読み込めないため、書き戻せません。"_s;
    }
}

} // namespace

int TEditorForm::ChooseVersion(TVersionList& List, const QString& Caption, const QString& Text) {
    if (!OwnDocument.ListVersions(List)) {
        ShowMessage(QString::fromUtf8(List.Error));
        return -1;
    }
    if (List.Versions.empty()) {
        ShowMessage(u"このファイルの履歴はありません。"_s);
        return -1;
    }
    QStringList Items;
    for (const TCheckedVersion& Version : List.Versions)
        Items.append(VersionText(List.Current, Version));
    const int Chosen = Prompts().ChooseItem(this, Caption, Text, Items);
    return Chosen < static_cast<int>(List.Versions.size()) ? Chosen : -1;
}

void TEditorForm::N1Click(TObject*) {
    // A restore loads the file again: what the boxes hold unwritten goes.
    if (!MayDiscard())
        return;
    // The document's checked listing: every version is read and checked
    // against its name before it is offered, and compared with the file on
    // disk, which the restore replaces (what the boxes hold unwritten is no
    // part of it).
    TVersionList List;
    const int Chosen = ChooseVersion(List, u"履歴から戻す"_s, u"書き戻す版を選んでください。"_s);
    if (Chosen < 0)
        return;
    // The core's one restore: the save's lock held from the read to the
    // write, the version checked against its name, then the one write step.
    // A short wait only: the window must not freeze while another program
    // holds the save.
    TRestore Restore;
    TRestore::TOptions Options;
    Options.LockTimeoutMs = 3000;
    bool Reloaded = false;
    switch (OwnDocument.Restore(List.Versions[static_cast<std::size_t>(Chosen)].Version, Options,
                                Restore, Reloaded)) {
    case TRestore::TStatus::Refused:
        ShowMessage(RefusalHeading(Restore, OwnDocument.FileName()) + u"\n"_s +
                    QString::fromStdString(JapaneseReasons::Reason(Restore.Message)));
        return;
    case TRestore::TStatus::Same:
    case TRestore::TStatus::Checked:
        ShowMessage(QString::fromUtf8(WrittenMessage));
        break;
    case TRestore::TStatus::Restored:
    case TRestore::TStatus::Failed:
        ShowMessage(Restore.Result.Saved ? WrittenNotice(Restore.Result)
                                         : QString::fromUtf8(Restore.Result.Message));
        ReportDurability(Restore.Result);
        ReportHistoryWarning(Restore.Result.HistoryWarning, false, Restore.Result.Saved);
        if (!Restore.Result.Saved)
            return;
        break;
    }
    // The document read the file again (the table with it): the boxes follow.
    if (Reloaded) {
        Editor.CurrentIndex = -1;
        ShowLoaded();
    }
}

void TEditorForm::N3Click(TObject*) {
    if (!Editor.IsLoaded())
        return;
    TVersionList List;
    const int Chosen = ChooseVersion(List, u"履歴と比べる"_s, u"比べる版を選んでください。"_s);
    if (Chosen < 0)
        return;
    TQevFileDump Version;
    std::string Error;
    if (!OwnDocument.ReadVersion(List.Versions[static_cast<std::size_t>(Chosen)].Version, Version,
                                 Error)) {
        ShowMessage(u"この版は読めません。\n"_s +
                    QString::fromStdString(JapaneseReasons::Reason(Error)));
        return;
    }
    // Compared with the image, what the boxes hold committed first, so that
    // a field typed into is compared as it shows.
    Editor.CommitShown(BoxTexts());
    const TSaveDifferences Differences = CompareSaves(OwnDocument.Image(), Version);
    if (Differences.Fields.empty()) {
        ShowMessage(u"開いているデータと項目の違いはありません。"_s);
        return;
    }
    // Each record that differs whole, then its fields.
    QStringList Items;
    std::vector<std::vector<TFieldEdit>> Choices;
    for (std::size_t First = 0; First < Differences.Fields.size();) {
        const TFieldDifference& Head = Differences.Fields[First];
        std::size_t End = First;
        std::vector<TFieldEdit> Record;
        while (End < Differences.Fields.size() && Differences.Fields[End].Table == Head.Table &&
               Differences.Fields[End].Index == Head.Index) {
            const TFieldDifference& Each = Differences.Fields[End];
            const auto Column = static_cast<int>(Each.Field - Each.Table->Fields);
            Record.push_back(
                {{Each.Table, Each.Index, Column}, static_cast<std::int32_t>(Each.ValueB)});
            ++End;
        }
        Items.append(RecordText(OwnDocument.Image(), *Head.Table, Head.Index) +
                     u" （この記録のすべて："_s + QString::number(Record.size()) + u"項目）"_s);
        Choices.push_back(Record);
        for (std::size_t i = First; i < End; ++i) {
            Items.append(DifferenceText(OwnDocument.Image(), Differences.Fields[i]));
            Choices.push_back({Record[i - First]});
        }
        First = End;
    }
    const int Taken = Prompts().ChooseItem(
        this, u"履歴と比べる"_s, u"開いているデータに取り込む項目を選んでください。"_s, Items);
    if (Taken < 0 || Taken >= static_cast<int>(Choices.size()))
        return;
    const std::vector<TFieldEdit>& Taking = Choices[static_cast<std::size_t>(Taken)];
    // No range test: the value is one the save held (the game writes values
    // beyond the boxes' ranges), and restoring the whole version would write
    // it all the same; the range guards what is typed.
    // One step of the document, as a table's paste is: the boxes follow.
    OwnDocument.Apply(Taking, this);
}

void TEditorForm::FollowDisk() {
    if (!Editor.IsLoaded())
        return;
    // A link planted over the save leads to a file that is not the save.
    if (OwnDocument.LeadsElsewhere()) {
        StatusBar1->SetPanelText(0, QString::fromUtf8(ReplacedByLinkNotice));
        return;
    }
    if (!OwnDocument.OtherBytesOnDisk())
        return;
    if (!HasUnwrittenChanges()) {
        ReloadTheirs();
        return;
    }
    ShowStatus();
    // The safe answer, the default, keeps what the user has not written.
    if (Application->MessageBox(QString::fromUtf8(TheirsQuestion), u"Tavrokan～Miredal～"_s,
                                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES) {
        ReloadTheirs();
        return;
    }
    ReportHistoryWarning(OwnDocument.KeepTheirs(), true);
    ShowStatus();
}

void TEditorForm::ReloadTheirs() {
    const int Shown = Editor.CurrentIndex;
    if (!OwnDocument.ReloadTheirs()) {
        ShowMessage(QString::fromUtf8(QevFileDump1->ErrMsg));
        return;
    }
    Editor.CurrentIndex = -1;
    ShowLoaded();
    // The record the user was looking at stays chosen, with its new values.
    if (Shown >= 0 && Shown < ComboBox1->Items.Count()) {
        ComboBox1->SetItemIndex(Shown);
        ComboBox1Change(ComboBox1);
    }
    StatusBar1->SetPanelText(0, QString::fromUtf8(ReloadedNotice));
    ReportHistoryWarning(OwnDocument.HistoryWarning(), true);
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

void TEditorForm::CloseStep(TForm* Reference, TCloseAction& Action) {
    if (!MayDiscard()) {
        Action = caNone;
        return;
    }
    // The image goes with the editor: so do the table and what it could undo.
    delete FTableForm;
    // The start window sets the reference to this window before showing it;
    // a window opened without it stores its own placement rather than none.
    StorePlacement(Reference ? Reference : this, PlacementKey);
}

void TEditorForm::CheckRange(TObject* Sender) {
    const auto Box = std::find(Edits.begin(), Edits.end(), qobject_cast<TEdit*>(Sender));
    if (Box == Edits.end())
        return;
    const TFieldInfo& Field = Editor.Table().Fields[static_cast<std::size_t>(Box - Edits.begin())];
    // A box still holding the program's text holds the file's value, which
    // may lie beyond the range (a save holds what the game wrote): refusing
    // it would turn a value the user never touched into 0. So does an empty
    // box of no record. The rest is the rule of the write (BoxInRange); a
    // text that is no value raises the conversion error here: the box keeps
    // its text and no range message follows.
    if (!(*Box)->Changed() || Editor.CurrentIndex < 0)
        return;
    if (Editor.BoxInRange(static_cast<std::size_t>(Box - Edits.begin()),
                          NarrowText((*Box)->Text().toStdString())))
        return;
    Application->MessageBox(QString::fromStdString(RangeMessage(Field)),
                            QString::fromUtf8(RangeCaption), MB_ICONINFORMATION);
    (*Box)->SetText(u"0"_s);
}

std::vector<std::string> TEditorForm::BoxTexts() const {
    std::vector<std::string> Texts;
    Texts.reserve(Edits.size());
    for (const TEdit* Edit : Edits)
        Texts.push_back(NarrowText(Edit->Text().toStdString()));
    return Texts;
}

void TEditorForm::SetBoxTexts(const std::vector<std::string>& Texts) {
    for (std::size_t i = 0; i < Edits.size() && i < Texts.size(); ++i)
        Edits[i]->SetText(QString::fromStdString(Texts[i]));
}
