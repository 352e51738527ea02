#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QRect>
#include <QSize>
#include <QString>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/record_editor.h"
#include "core/save_layout.h"
#include "platform/platform.h"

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
    TQevBackUpFile OwnBackUpFile;
    TQevFileDump OwnFileDump;

public:
    TEditorForm(QWidget* Owner, const TEditorDesign& Design);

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
    /// ComboBox1 disabled, Panel1 and TabControl1 hidden.
    void FormCreate(TObject* Sender);
    /// "ファイル読み込み": runs the open dialog (a cancel gives the empty name),
    /// shows the name in the status bar and loads it. On failure shows the
    /// image's message, and the status bar names the file a write would
    /// replace again; nothing else changes. On success enables the list and
    /// the write, lists every record's name and selects none; the boxes keep
    /// their texts.
    void Button1Click(TObject* Sender);
    /// "クリアー": takes back each box's last editing action.
    void Button2Click(TObject* Sender);
    /// "ファイル書き込み": commits the shown record, backs the file up and saves
    /// the image; shows "データを書き換えました。" or the image's message. A
    /// conversion error ends it before the backup.
    void Button3Click(TObject* Sender);
    /// "Ｈｅｌｐ": opens the help file at context 1.
    void Button4Click(TObject* Sender);
    /// "Ａｂｏｕｔ．．．": shows the About box modally, recorded in frmAboutMan.
    void Button5Click(TObject* Sender);
    /// "戻る": closes the window.
    void Button6Click(TObject* Sender);
    /// The list changed: commits the boxes into the shown record, then shows
    /// the newly selected one, if any. A conversion error ends it with the
    /// boxes still belonging to the previous record.
    void ComboBox1Change(TObject* Sender);

protected:
    /// Stores the placement of Reference (the window's global instance
    /// reference) under the window's key.
    void CloseStep(TForm* Reference);
    /// The exit check of the box Sender against the range of its field in
    /// the save layout: a text (a conversion error reaches the error report,
    /// the text stays) outside 0 to the field's maximum is refused with
    /// "値が無効です。有効値は（0～Max）です。" under "入力確認" and becomes "0".
    void CheckRange(TObject* Sender);

private:
    std::vector<std::string> BoxTexts() const;
    void SetBoxTexts(const std::vector<std::string>& Texts);

    QString PlacementKey;
    TRecordEditor Editor;
};
