#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "platform/events.h"

class QEventLoop;

/// Where a window goes at its first showing.
enum TPosition {
    poDesigned,    ///< at its Left and Top
    poScreenCenter ///< centred on the primary screen (see TForm::ApplyFirstShowing)
};

/// What a close does, as FormClose leaves it (default caHide).
enum TCloseAction {
    caNone, ///< the window stays open
    caHide  ///< the window is hidden (it still exists)
};

/// The window's frame.
enum TFormBorderStyle {
    bsSizeable, ///< resizable, system menu, minimise and maximise boxes
    bsDialog    ///< fixed dialog frame: not resizable, no minimise or maximise box
};

/// Modal results of ShowModal.
constexpr int mrNone = 0;
constexpr int mrCancel = 2;

/// A top-level window of the program. Owner (may be null) is its parent
/// widget; the window is a separate top-level window (Qt::Window) owned by it
/// and destroyed with it.
///
/// Construction: a derived class builds its controls in its constructor;
/// NewForm (or Application->CreateForm) then runs OnCreate as the last step
/// of construction. Construct windows through NewForm, never with new alone.
///
/// Bounds. Left, Top, Width and Height are the OUTER bounds, frame included,
/// as the window manager reports them; where there is no window manager
/// (Xvfb alone) the frame is empty and the outer bounds equal the client
/// area (Qt's offscreen platform reports a thin frame of its own, 2 pixels
/// on every side). A window is designed with its client size (SetClientSize);
/// the controls' positions are client coordinates. Until the real frame is
/// known (before the first showing), Width and Height report the client size
/// plus the designed frame: 8 × 27 for bsSizeable, 6 × 25 for bsDialog (so
/// a resizable window with a 371 × 417 client reports 379 × 444).
/// Setting Width or Height before the first showing asks for that outer size:
/// once the real frame is known at showing (and again if the window manager
/// reports a different frame during that first showing) the client is sized
/// so that the outer size is exactly what was set. A dimension that was not
/// set keeps its designed client size. Hence a placement stored and restored
/// keeps its size exactly from run to run. Left and Top place the outer
/// top-left corner. Values are kept as set until the first showing (Qt clamps
/// sizes below zero to zero).
/// After the first showing, setting a bound moves or resizes the window at
/// once, keeping the real frame.
///
/// First showing: the window never opens larger than the available area of
/// its screen (the screen it lies most on, else the primary one; without the
/// desktop's panels): a larger outer Width or Height is cut to that area, and
/// the least size (SetClientSize) is lowered so that it fits there too, and
/// a dimension so cut is placed within the area.
/// With Position poScreenCenter the window is then placed at
/// Left = max(0, (screen width − Width) / 2), Top = max(0, (screen height −
/// Height) / 2), integer division, the primary screen's full size in pixels,
/// moved no further than needed to lie within the available area, and
/// Position becomes poDesigned. A poDesigned window shows at Left, Top,
/// unless its title bar (the top 24 pixels of its outer bounds) meets no
/// screen's available area over min(Width, 48) pixels: a window placed on a
/// screen since removed (or off every screen) is moved, no further than
/// needed, into the primary screen's available area.
///
/// Closing (close box, system menu, Alt+F4, Close()): OnClose runs with the
/// action caHide; if it throws, the error report shows the exception and the
/// close is abandoned; if it sets caNone the close is abandoned too. Closing
/// the main form (Application->CreateForm's first form) ends Application->Run.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* Owner);
    ~TForm() override;

    /// Runs as the last step of construction (through the error report).
    std::function<void(TObject* Sender)> OnCreate;
    /// Runs when the window is about to close (through the error report).
    std::function<void(TObject* Sender, TCloseAction& Action)> OnClose;

    /// Runs OnCreate once; NewForm and CreateForm call it, nobody else.
    void DoCreate();

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int Value);
    void SetTop(int Value);
    void SetWidth(int Value);
    void SetHeight(int Value);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    /// The client area (the designed size; after showing, the current one).
    int ClientWidth() const;
    int ClientHeight() const;
    /// Sets the designed client size; call from the constructor. A resizable
    /// window cannot be made smaller than it (by the user, or by a bound set
    /// later: the client takes at least this size).
    void SetClientSize(int AWidth, int AHeight);

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    /// Sets the frame; call from the constructor, before showing.
    void SetBorderStyle(TFormBorderStyle Value);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Value) { setWindowTitle(Value); }

    /// Shows the window application-modal with its own event loop and returns
    /// when the window has closed (been hidden), with ModalResult (mrCancel
    /// when nothing set another). The window is not destroyed.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }

    /// Shows the window (modeless).
    void Show() { show(); }
    /// Closes as the close box does (runs OnClose). Returns whether it closed.
    bool Close() { return close(); }

    void setVisible(bool Visible) override;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ApplyFirstShowing();
    void FitInto(const QRect& Area);
    void FollowFrame();
    void Framed();
    void SizeClient(int AWidth, int AHeight);
    QSize DesignedFrame() const;

    TPosition FPosition = poDesigned;
    TFormBorderStyle FBorderStyle = bsSizeable;
    bool FCreated = false;
    bool FShown = false;  // has been shown once
    bool FFramed = false; // exposed once since: the real frame is known
    QSize FFrame;         // designed until shown, then the real frame
    int FLeft = 0;        // outer position until shown
    int FTop = 0;
    bool FKeepOuterWidth = false;  // Width was set before the first showing
    bool FKeepOuterHeight = false; // Height was set before the first showing
    int FOuterWidth = 0;
    int FOuterHeight = 0;
    QSize FRequestedClient; // the client size last asked for by the form
    QRect FArea;            // the available area fitted into at the first showing
    int FModalResult = mrNone;
    QPointer<QEventLoop> FModalLoop;
};

/// The main form: the form whose closing ends the application's event loop
/// (TApplication::CreateForm makes its first form the main form), while it
/// lives; null before, once it is gone, and outside an application object's
/// lifetime.
TForm* MainForm();
/// Makes Form (or none, null) the main form.
void SetMainForm(TForm* Form);

/// Constructs a T with Owner, then runs its OnCreate as the last step of
/// construction (an exception there is reported and the window stays).
template <class T> T* NewForm(QWidget* Owner) {
    T* Form = new T(Owner);
    Form->DoCreate();
    return Form;
}
