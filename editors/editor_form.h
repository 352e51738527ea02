#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QRect>
#include <QSize>
#include <QString>

#include <QPointer>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class TFileWatch;
class TTableForm;

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/record_editor.h"
#include "core/save_document.h"
#include "core/save_layout.h"
#include "platform/platform.h"

/// The question before unwritten changes are dropped.
inline constexpr char UnwrittenQuestion[] = "変更を書き込みますか？";
/// The question before a write over a file that changed on disk.
inline constexpr char ChangedOnDiskQuestion[] =
    "ファイルは読み込んだ後にほかのプログラムによって変更されています。上書きしますか？";
/// What a write says when another program holds the save's lock past the
/// editor's wait; the lock's own message (naming the holder) follows.
inline constexpr char LockedOutMessage[] =
    "ほかのプログラムがこのファイルを使用中のため、書き込めませんでした。"
    "変更した内容はそのまま残っています。しばらくしてからもう一度書き込んでください。";
/// Before the file's name in the status bar while something is unwritten.
inline constexpr char UnwrittenMark[] = "（変更あり） ";
/// In the status bar after the file was read again because another program
/// (the game) wrote it while nothing was unwritten.
inline constexpr char ReloadedNotice[] =
    "ファイルがほかのプログラムによって変更されたため、読み込み直しました。";
/// In the status bar when the save's name has become a link to another file
/// since it was read (TSaveDocument::LeadsElsewhere): nothing is read from
/// it, and a write refuses to go through it.
inline constexpr char ReplacedByLinkNotice[] =
    "ファイルが別のファイルへのリンクに置き換えられたため、読み込み直しませんでした。";
/// The question when another program wrote the file while something is
/// unwritten.
inline constexpr char TheirsQuestion[] =
    "ファイルがほかのプログラムによって変更されました。\n"
    "書き込んでいない変更を捨てて、読み込み直しますか？\n"
    "（いいえ：変更はそのまま残ります。ほかのプログラムが書いた版は履歴に残ります。）";
/// Below the file's whole name in the status bar's tooltip.
inline constexpr char StatusHint[] =
    "右クリックで「履歴から戻す…」と「一覧で編集…」（Ctrl+L）を選べます。";

/// What one editor window looks like, as data: the twins differ only here,
/// in their boxes' exit checks and in the reference their close stores through.
struct TEditorDesign {
    const TTableInfo& Table; ///< the records the window edits; one box per field
    QString PlacementKey;    ///< "UNIT2", "UNIT3"
    QSize ClientSize;        ///< the designed client area (outer size less the frame)
    QRect ComboBox;          ///< ComboBox1 in Panel1
    int FirstLabelNumber;    ///< the label beside Edit1 is Label<FirstLabelNumber>
    int LabelTop;            ///< top of the first label in TabControl1
    int EditTop;             ///< top of Edit1 in TabControl1
    int RowPitch;            ///< from one box (and label) to the next
    int LabelWidth;          ///< 0: fitted to the caption
};

/// The window both record editors are made of: a list of the table's record
/// names in Panel1, six buttons, a status bar naming the file, and in
/// TabControl1 one labelled edit box per field of the table.
///
/// Layout (client coordinates, fonts "ＭＳ Ｐゴシック"): the window 12 px;
/// Panel1 (16, 8, 185, 177), the buttons and TabControl1 (208, 8, 145, 377)
/// 15 px bold black, which their controls take over. Button1 … Button6
/// ("ファイル読み込み", "クリアー", "ファイル書き込み", "Ｈｅｌｐ",
/// "Ａｂｏｕｔ．．．", "戻る") at left 16, tops 200, 232, …, 360, 185 × 25.
/// StatusBar1 along the bottom edge, 19 high, one panel 500 wide. Edit boxes
/// 65 × 23 at left 64, labels 15 high at left 16. Keyboard order: ComboBox1,
/// Button1 … Button6, Edit1 … EditN. The window is centred at its first
/// showing unless a stored placement applies.
///
/// The window holds no editing logic of its own: its handlers read the
/// controls, call the steps of its TRecordEditor and write the controls back.
class TEditorForm : public TForm {
    Q_OBJECT
    // The components live and die with the window; declared first, so that
    // they exist before the editing steps that work on them.
    TSaveDocument OwnDocument;

public:
    TEditorForm(QWidget* Owner, const TEditorDesign& Design);
    ~TEditorForm() override;

    /// The open save: the image the boxes and the table window show.
    TSaveDocument& Document() { return OwnDocument; }

    TPanel* Panel1;
    TComboBox* ComboBox1;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;
    TButton* Button6;
    TStatusBar* StatusBar1;
    TTabControl* TabControl1;
    /// Label<FirstLabelNumber + i> beside Edits[i], in screen order.
    std::vector<TLabel*> Labels;
    /// Edit1 … EditN in screen order, one per field of the table.
    std::vector<TEdit*> Edits;
    TOpenDialog* OpenDialog1;
    /// The status bar's menu (a right click on the file's name), with N1
    /// "履歴から戻す…" and N2 "一覧で編集…" (also Ctrl+L in the window), both
    /// offered once a file is loaded.
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N2;
    /// "履歴と比べる…" (N3), offered once a file is loaded: N3Click.
    QAction* N3;
    TQevBackUpFile* QevBackUpFile1;
    TQevFileDump* QevFileDump1;

    /// The record whose values the boxes hold, −1 for none.
    std::int32_t CurrentIndex() const { return Editor.CurrentIndex; }
    /// The file a write backs up and replaces: the one last loaded
    /// successfully (empty before).
    QString LoadedFileName() const;

    // The handlers both editors share, bound by this class's constructor; each
    // editor adds FormClose and its boxes' exit checks.

    /// Restores the placement and sets the start state: Button2, Button3 and
    /// ComboBox1 disabled, Panel1 and TabControl1 hidden, the boxes read-only.
    void FormCreate(TObject* Sender);
    /// "ファイル読み込み": runs the open dialog (filters "セーブデータ（savedat.tvk）"
    /// and "すべてのファイル (*)"), started in the folder of the save last
    /// loaded (RestoreOpenFolder); a cancelled dialog changes nothing. A
    /// chosen file is loaded by LoadChosen.
    void Button1Click(TObject* Sender);
    /// Loads Chosen as "ファイル読み込み" does after its dialog (also for a
    /// file dropped onto the window, once the drop event has returned): first
    /// MayDiscard (キャンセル ends it here), then shows the name in the status
    /// bar and loads it. On failure
    /// shows the image's message, and the status bar names the file a write
    /// would replace again; nothing else changes. On success enables the list
    /// and the write, lists every record's name and selects none (the boxes
    /// empty and read-only), gives the list the focus, keeps the file's
    /// folder for the next open dialog (StoreOpenFolder), and warns when the
    /// file is shorter than the table (MB_OK | MB_ICONWARNING under
    /// "Tavrokan～Miredal～").
    void LoadChosen(const QString& Chosen);
    /// "クリアー": takes back each box's last editing action.
    void Button2Click(TObject* Sender);
    /// "ファイル書き込み": WriteFile.
    void Button3Click(TObject* Sender);
    /// "Ｈｅｌｐ": opens the help file at context 1.
    void Button4Click(TObject* Sender);
    /// "Ａｂｏｕｔ．．．": shows the About box modally, recorded in frmAboutMan.
    void Button5Click(TObject* Sender);
    /// "戻る": closes the window.
    void Button6Click(TObject* Sender);
    /// The list changed: commits the boxes into the shown record, then shows
    /// the newly chosen one in the boxes, which take typing again. A text
    /// typed into the list chooses the first entry whose name it is exactly
    /// (the empty text none). With none chosen the boxes are empty and
    /// read-only. A conversion error ends it with the boxes still belonging
    /// to the previous record.
    void ComboBox1Change(TObject* Sender);
    /// "履歴から戻す…": offers the versions of the loaded file kept in the
    /// history (core/history.h), newest first, each with its time and the
    /// fields in which it differs from the file on disk, or, for a version
    /// that is damaged (cut short, changed, a link), "（書き戻せません）":
    /// the listing is the document's checked one (ListVersions), the same as
    /// mired-cli's. The one chosen is
    /// written back through the write of Button3 (history, backup, save; its
    /// message shown) and the file is loaded again, as Button1 loads it.
    /// Changes not written are dropped with the reload. Nothing kept: a
    /// notice says so. Cancelled: nothing changes.
    void N1Click(TObject* Sender);

    /// "一覧で編集…" (Ctrl+L): shows the table window of the loaded file's
    /// records (TTableForm on this window's image), made at the first call
    /// and raised at every later one: one per editor, closed with it. Nothing
    /// before a file is loaded.
    ///
    /// The window and the boxes are views of one document: a step of the
    /// document made elsewhere (a table edit, a paste, an undo or redo of any
    /// step, a box's commit among them) puts its values of the shown record
    /// into the boxes at once (the boxes of other fields keep what is typed
    /// into them) and counts as unwritten; what the boxes commit (a change of
    /// record, a write) is a step of the document and shows in the table.
    /// Its Ctrl+S is WriteFile. A load gives it the new file; a write and the
    /// end of the editor end what can be undone.
    void N2Click(TObject* Sender);
    /// "履歴と比べる…": offers the versions of the history as N1Click does;
    /// the one chosen (a damaged one is refused with its reason) is compared
    /// field by field with the open image, and each record that differs is
    /// offered whole ("（この記録のすべて）") and field by field, as
    /// "国[1] 能登丘 金 6→639" (the image's value, then the version's). The
    /// one chosen is taken into the image as one step of the document
    /// (undone as any other), unwritten until a write; as the save held it,
    /// beyond the boxes' range too (as a restore of the whole version would
    /// write it). Cancelled, or no field differs: nothing changes.
    void N3Click(TObject* Sender);

    /// Following the file: another program (the game) wrote the loaded file,
    /// as the watch of the file (platform/file_watch.h) tells, some quiet
    /// time after the last write. Only when the file holds bytes other than
    /// the ones loaded or last written (TSaveDocument::OtherBytesOnDisk):
    /// with nothing unwritten the file is read again (the shown record stays
    /// chosen), the version goes into the history and ReloadedNotice is in
    /// the status bar; otherwise TheirsQuestion is asked (MB_YESNO |
    /// MB_ICONWARNING | MB_DEFBUTTON2): はい reads it again so, いいえ keeps
    /// the image and the boxes as they are and the version in the history
    /// (KeepTheirs), and the next write asks ChangedOnDiskQuestion before it
    /// replaces it. The same bytes are not asked about twice.
    void FollowDisk();

    /// The table window, null until N2Click made it.
    TTableForm* TableForm1() const;

    /// Whether a history warning has been shown in this run of the program:
    /// it is shown once, at the first load or write whose copy into the
    /// history failed; the writes themselves go on regardless.
    static bool HistoryWarningShown;

    /// The write, the same for every path that writes (TRecordEditor::Write):
    /// a value of the shown record that its field's range refuses is shown
    /// with its range message under "入力確認" (MB_ICONINFORMATION, as the
    /// exit checks show it), the focus goes to its box, and nothing is
    /// committed or written. Otherwise the record is committed; when the file
    /// on disk changed since it was loaded or last written (and does not
    /// already hold the image), ChangedOnDiskQuestion is asked (MB_YESNO |
    /// MB_ICONWARNING | MB_DEFBUTTON2, default いいえ) and only はい writes;
    /// then the file is backed up and the image saved (neither when the file
    /// already holds the image) and "データを書き換えました。" or the image's
    /// message is shown. A conversion error ends it before the backup. The
    /// check and the write hold the save's lock, as mired-cli's do; when
    /// another program holds it past a short wait, LockedOutMessage and the
    /// lock's message are shown (MB_ICONWARNING) and nothing is written: the
    /// edits stay, unwritten.
    /// Returns whether the file now holds the image.
    bool WriteFile();
    /// Whether the window may drop the image and the boxes: true when nothing
    /// is unwritten; otherwise asks UnwrittenQuestion (MB_YESNOCANCEL |
    /// MB_ICONQUESTION): はい writes by WriteFile (true when the write
    /// succeeded; a refused value or a failed save keeps the window as it is
    /// and the close, load or drop asked for is not made), いいえ
    /// drops them (true), キャンセル stays (false).
    bool MayDiscard();
    /// Whether the image or the boxes hold anything the file does not.
    bool HasUnwrittenChanges() const;

protected:
    /// When the window may close (MayDiscard), stores the placement of
    /// Reference (the window's global instance reference) under the window's
    /// key; otherwise sets Action to caNone, and the window stays.
    void CloseStep(TForm* Reference, TCloseAction& Action);
    /// The exit check of the box Sender against the range of its field in
    /// the save layout: a text (a conversion error reaches the error report,
    /// the text stays) outside 0 to the field's maximum is refused with
    /// "値が無効です。有効値は（0～Max）です。" under "入力確認" and becomes "0".
    void CheckRange(TObject* Sender);

    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    /// The boxes' texts as the steps take them: full-width digits and signs
    /// read as ASCII.
    std::vector<std::string> BoxTexts() const;
    void ShowLoaded();
    /// In Japanese (JapaneseReasons::HistoryWarning): a load's (OnLoad) or
    /// a write's, which went through or not (Written).
    void ReportHistoryWarning(const std::string& Warning, bool OnLoad, bool Written = true);
    /// What a write that went through shows: WrittenMessage, and when the
    /// backup could not be made, that and why (JapaneseReasons::BackUpNotMade).
    QString WrittenNotice(const TWriteResult& Result);
    /// The warning of a write that happened but may not be durable.
    void ReportDurability(const TWriteResult& Result);
    void SetBoxTexts(const std::vector<std::string>& Texts);
    /// No record chosen: the boxes empty and read-only.
    void ShowNoRecord();
    void SetBoxesReadOnly(bool ReadOnly);
    /// The entry whose name the list's text is exactly (the first such), -1
    /// for none or for the empty text.
    int TypedEntry() const;
    /// The status bar: the file a write replaces (with the system's own
    /// separators), after UnwrittenMark when something is unwritten; its
    /// tooltip the whole name and StatusHint.
    void ShowStatus();

    /// The document changed: the boxes of the shown record take the fields
    /// another view's step changed, and the status bar shows the state.
    void DocumentChanged(const TDocumentChange& Change);

    QString PlacementKey;
    TRecordEditor Editor;
    QPointer<TTableForm> FTableForm;
    TFileWatch* FWatch = nullptr;
    void ReloadTheirs();
    /// The checked listing of the history offered under Caption, Text: the
    /// index of the version chosen, −1 when cancelled, when there is none or
    /// when the save cannot be read (each said).
    int ChooseVersion(TVersionList& List, const QString& Caption, const QString& Text);
    int FSubscription = 0;
};
