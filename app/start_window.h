#pragma once

#include <QString>

#include "platform/platform.h"

class QDragEnterEvent;
class QDropEvent;

/// The start window, the application's main window: the user chooses the
/// kind of save data ("国データ" or "武将データ") and opens its editor, or
/// ends the program.
///
/// Layout (client coordinates; the window's outer size 225 × 236, centred on
/// the screen at its first showing unless a stored placement applies):
///   RadioGroup1  16,   8, 185, 105  "国データ" (0), "武将データ" (1), none chosen
///   Button1      16, 128, 185,  25  "次の画面へ"
///   Button2      16, 168, 185,  25  "終了"
/// in this tab order; resizable frame. The window's font is "ＭＳ Ｐゴシック"
/// 12 px; the group and the buttons use it 15 px bold, black, a bold the
/// face lacks drawn as Windows draws it (DrawBoldAsWindows).
///
/// A save named when the program starts (mired FILE), dropped onto the
/// window, or handed over by a second start is the ready file: Label1 under
/// the buttons names it (its whole name in the tooltip), and the editor
/// Button1 opens loads it at once, as its ファイル読み込み loads a chosen
/// file, with every question and message of that load. It stays ready for
/// the next opening until another file takes its place.
///
/// Closing the window in any way ends the program; only Button2 asks first.
/// The placement is restored under "UNIT1" at creation and stored at every
/// close.
class TForm1 : public TForm {
    Q_OBJECT
public:
    /// Builds the window from its layout and does nothing else; create it
    /// through Application->CreateForm (or NewForm), which runs FormCreate.
    explicit TForm1(QWidget* Owner);

    TRadioGroup* RadioGroup1;
    TButton* Button1;
    TButton* Button2;
    /// The ready file's name (16, 194, 185, 14); hidden while none is ready.
    TLabel* Label1;

    /// "次の画面へ": index 0 opens a fresh country editor, index 1 a fresh
    /// warlord editor, each owned by this window, recorded in Form2 / Form3,
    /// shown modally and destroyed when it closes (the reference is then
    /// null). With nothing chosen it warns "どれかを選択してください！" under
    /// "Tavrokan～Miredal～" (MB_OK | MB_ICONWARNING) and opens nothing.
    void Button1Click(TObject* Sender);
    /// "終了": asks "作業を終了しますか？" under "終了" (MB_YESNO |
    /// MB_ICONQUESTION) and closes the window only when the answer is IDYES.
    void Button2Click(TObject* Sender);
    /// Stores the placement of Form1 under "UNIT1"; the close goes on.
    void FormClose(TObject* Sender, TCloseAction& Action);
    /// Restores the placement under "UNIT1".
    void FormCreate(TObject* Sender);

    /// Makes Path the ready file (an empty one: none).
    void SetReadyFile(const QString& Path);
    /// The ready file, empty when none is.
    QString ReadyFile() const { return FReadyFile; }
    /// A file handed over by a second start: an editor that is the window
    /// the user works in loads it as a drop does; otherwise it becomes the
    /// ready file. Either way the program's front window is restored and
    /// raised.
    void TakeFile(const QString& Path);

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    QString FReadyFile;
};

/// The live start window (set by Application->CreateForm).
extern TForm1* Form1;
