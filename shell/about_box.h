#pragma once

#include <cstdint>

#include <QIcon>

#include "platform/platform.h"

/// The About box: a fixed dialog with a small picture, the heading
/// "Ａｂｏｕｔ 情報", an OK button and a 300 × 200 view in which the credits
/// roll slowly upwards over the background picture, each line in black over
/// a grey shadow.
///
/// Layout (client coordinates; client area 344 × 302, fixed dialog frame,
/// caption "About...", centred on the screen unless a stored placement
/// applies; window font "ＭＳ Ｐゴシック" 12 px):
///   Panel1   12,   4, 317, 257  bevelled frame holding the four below
///     imgBack   8,  52, 300, 200  hidden; the background picture
///     Image2   12,  12,  32,  32  the small picture
///     Label1  112,  20            "Ａｂｏｕｔ 情報", "ＭＳ Ｐゴシック" 15 px bold italic
///     pbxView   8,  52, 300, 200  the drawing surface; a blank bitmap of its
///                                 size is made the first time its canvas is used
///   Button1 120, 268, 101,  25  "OK"
///   Memo1    20, 224, 301,  29  hidden; the 23 credits lines, "ＭＳ ゴシック"
///                               15 px italic
///   Timer1                      disabled until FormCreate
///
/// Open it as the editors do:
///   frmAboutMan = NewForm<TfrmAboutMan>(this);
///   frmAboutMan->ShowModal();
///   delete frmAboutMan;
/// FormClose stores the placement of the window frmAboutMan designates, so
/// frmAboutMan must designate the box while it is shown. Destroying the box
/// sets frmAboutMan back to null when it designates it.
class TfrmAboutMan : public TForm {
    Q_OBJECT
public:
    /// Builds the window from its layout and does nothing else; create it
    /// through NewForm, which runs FormCreate.
    explicit TfrmAboutMan(QWidget* Owner);
    ~TfrmAboutMan() override;

    TPanel* Panel1;
    TButton* Button1;
    TImage* imgBack;
    TImage* Image2;
    TLabel* Label1;
    TTimer* Timer1;
    TMemo* Memo1;
    TPaintBox* pbxView;

    /// Restores the placement under "Aboutman", starts the text at offset 0,
    /// gives pbxView's canvas Memo1's face and point size in italic with a
    /// clear brush, and starts Timer1 at 100 ms.
    void FormCreate(TObject* Sender);
    /// Stores the placement of frmAboutMan under "Aboutman"; the close goes on.
    void FormClose(TObject* Sender, TCloseAction& Action);
    /// "OK": closes the box.
    void Button1Click(TObject* Sender);
    /// One frame: copies the whole background onto pbxView, draws every line
    /// i of Memo1 in grey (128, 128, 128) at (23, i × (h + 4) + offset + 3) and
    /// then in black at (20, i × (h + 4) + offset), h being the canvas font's
    /// character height; then moves the text one pixel up, and back to offset
    /// 0 once it is below −(lines × (h + 4)). With 23 lines and h = 15 one
    /// pass is 438 ticks: offsets 0, −1, …, −437.
    void Timer1Timer(TObject* Sender);

    /// The offset the next frame draws with (0 at the start of each opening).
    std::int32_t CurrentScrollOffset() const { return ScrollOffset; }

private:
    std::int32_t ScrollOffset = 0;
};

/// The live About box, set by the window that opens it.
extern TfrmAboutMan* frmAboutMan;

/// The credits lines as the box shows them (23 lines, from the compiled-in
/// resources).
QStringList CreditsLines();

/// The application icon (32 × 32, 16 colours), from the compiled-in resources.
QIcon ApplicationIcon();
