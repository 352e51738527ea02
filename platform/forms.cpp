#include "platform/forms.h"

#include <algorithm>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// The client length of an outer length: a stored placement may hold any
// 32-bit value, so the difference is taken in 64 bits; below zero is zero.
int ClientLength(int Outer, int Frame) {
    return static_cast<int>(std::max<qint64>(0, qint64{Outer} - Frame));
}

QPointer<TForm> TheMainForm;

} // namespace

TForm* MainForm() {
    return TheMainForm;
}

void SetMainForm(TForm* Form) {
    TheMainForm = Form;
}

TForm::TForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {
    FFrame = DesignedFrame();
    FRequestedClient = size();
}

TForm::~TForm() = default;

QSize TForm::DesignedFrame() const {
    // The frame the windows were designed with on their original system, used
    // only until the real frame is known.
    return FBorderStyle == bsDialog ? QSize(6, 25) : QSize(8, 27);
}

void TForm::DoCreate() {
    if (FCreated)
        return;
    FCreated = true;
    if (OnCreate)
        Guarded([this] { OnCreate(this); });
}

int TForm::Left() const {
    return FShown ? x() : FLeft;
}

int TForm::Top() const {
    return FShown ? y() : FTop;
}

int TForm::Width() const {
    // Until shown, a width that was set is reported as set, even one the
    // window could never take.
    if (!FShown && FKeepOuterWidth)
        return FOuterWidth;
    return width() + FFrame.width();
}

int TForm::Height() const {
    if (!FShown && FKeepOuterHeight)
        return FOuterHeight;
    return height() + FFrame.height();
}

void TForm::SetLeft(int Value) {
    if (FShown)
        move(Value, y());
    else
        FLeft = Value;
}

void TForm::SetTop(int Value) {
    if (FShown)
        move(x(), Value);
    else
        FTop = Value;
}

void TForm::SetWidth(int Value) {
    // Before the first showing the outer width is remembered, so that it still
    // holds once the real frame replaces the designed one.
    FKeepOuterWidth = !FShown;
    FOuterWidth = Value;
    SizeClient(ClientLength(Value, FFrame.width()), height());
}

void TForm::SetHeight(int Value) {
    FKeepOuterHeight = !FShown;
    FOuterHeight = Value;
    SizeClient(width(), ClientLength(Value, FFrame.height()));
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    SetLeft(ALeft);
    SetTop(ATop);
    SetWidth(AWidth);
    SetHeight(AHeight);
}

int TForm::ClientWidth() const {
    return width();
}

int TForm::ClientHeight() const {
    return height();
}

void TForm::SetClientSize(int AWidth, int AHeight) {
    // The designed size is the least a resizable window takes: below it the
    // controls would be cut off, and that size would come back next time.
    if (FBorderStyle == bsSizeable)
        setMinimumSize(std::max(0, AWidth), std::max(0, AHeight));
    SizeClient(AWidth, AHeight);
}

void TForm::SizeClient(int AWidth, int AHeight) {
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    FRequestedClient = QSize(AWidth, AHeight);
    if (FBorderStyle == bsDialog)
        setFixedSize(AWidth, AHeight);
    else
        resize(AWidth, AHeight);
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
    const QSize Client = size();
    FBorderStyle = Value;
    if (Value == bsDialog) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowFlags(Qt::Window);
    }
    if (!FShown)
        FFrame = DesignedFrame();
    SizeClient(Client.width(), Client.height());
}

void TForm::setVisible(bool Visible) {
    const bool First = Visible && !FShown;
    if (First)
        ApplyFirstShowing();
    QWidget::setVisible(Visible);
    if (First && isVisible()) {
        FShown = true;
        // A reparenting window manager frames the window only after it has
        // been mapped; until the first expose, Qt reports no frame at all,
        // and a size corrected by that would make the client as large as
        // the outer size wanted (and move it by the frame). So the frame is
        // followed from the first expose on, when it is known.
        if (QWindow* Handle = windowHandle()) {
            Handle->installEventFilter(this);
            if (Handle->isExposed())
                Framed();
        } else {
            Framed();
        }
    }
}

bool TForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Expose && Watched == windowHandle() && !FFramed &&
        windowHandle()->isExposed())
        Framed();
    return QWidget::eventFilter(Watched, Event);
}

void TForm::Framed() {
    FFramed = true;
    if (QWindow* Handle = windowHandle())
        Handle->removeEventFilter(this);
    FollowFrame();
}

namespace {

// The screen a window with these outer bounds lies most on, or null.
const QScreen* ScreenOf(const QRect& Outer) {
    const QScreen* Best = nullptr;
    qint64 BestArea = 0;
    for (const QScreen* Screen : QGuiApplication::screens()) {
        const QRect Common = Screen->geometry().intersected(Outer);
        const qint64 Area = qint64{Common.width()} * Common.height();
        if (Area > BestArea) {
            Best = Screen;
            BestArea = Area;
        }
    }
    return Best;
}

// Whether the user can reach the window's title bar on some screen.
bool TitleOnSomeScreen(const QRect& Outer) {
    const QRect Title(Outer.left(), Outer.top(), Outer.width(), std::min(Outer.height(), 24));
    for (const QScreen* Screen : QGuiApplication::screens()) {
        const QRect Common = Screen->availableGeometry().intersected(Title);
        if (!Common.isEmpty() && Common.width() >= std::min(Outer.width(), 48))
            return true;
    }
    return false;
}

// Start moved no further than needed for Length to lie within [Low, Low +
// Room); a Length larger than Room starts at Low.
int Within(int Start, int Length, int Low, int Room) {
    return std::max(Low, std::min(Start, Low + Room - Length));
}

} // namespace

void TForm::ApplyFirstShowing() {
    const QScreen* Primary = QGuiApplication::primaryScreen();
    // Outer bounds as 64-bit arithmetic would have them: a placement may
    // hold any 32-bit value.
    const auto Outer = [this] {
        const auto Clip = [](qint64 V) {
            return static_cast<int>(std::clamp<qint64>(V, -(1 << 29), 1 << 29));
        };
        return QRect(Clip(FLeft), Clip(FTop), Clip(Width()), Clip(Height()));
    };
    const QScreen* Screen = FPosition == poScreenCenter ? Primary : ScreenOf(Outer());
    if (!Screen)
        Screen = Primary;
    const QSize Before(Width(), Height());
    if (Screen)
        FitInto(Screen->availableGeometry());
    // A window cut to the area is also put within it: otherwise its cut-off
    // part (its lowest buttons, its status bar) would still be off the screen.
    if (Screen && FPosition != poScreenCenter) {
        const QRect Area = Screen->availableGeometry();
        if (Width() != Before.width())
            FLeft = Within(Outer().left(), Width(), Area.left(), Area.width());
        if (Height() != Before.height())
            FTop = Within(Outer().top(), Height(), Area.top(), Area.height());
    }
    if (FPosition == poScreenCenter) {
        const QSize ScreenSize = Primary ? Primary->size() : QSize(0, 0);
        FLeft = std::max(0, (ScreenSize.width() - Width()) / 2);
        FTop = std::max(0, (ScreenSize.height() - Height()) / 2);
        if (Primary) {
            const QRect Area = Primary->availableGeometry();
            FLeft = Within(FLeft, Width(), Area.left(), Area.width());
            FTop = Within(FTop, Height(), Area.top(), Area.height());
        }
        FPosition = poDesigned;
    } else if (Primary && !TitleOnSomeScreen(Outer())) {
        const QRect Area = Primary->availableGeometry();
        FLeft = Within(Outer().left(), Width(), Area.left(), Area.width());
        FTop = Within(Outer().top(), Height(), Area.top(), Area.height());
    }
    // For a top-level window Qt places the outer corner, frame included.
    move(FLeft, FTop);
}

void TForm::FitInto(const QRect& Area) {
    FArea = Area;
    // The least size first: a size below it would not be taken.
    const QSize Room(std::max(0, Area.width() - FFrame.width()),
                     std::max(0, Area.height() - FFrame.height()));
    if (FBorderStyle == bsSizeable &&
        (minimumWidth() > Room.width() || minimumHeight() > Room.height()))
        setMinimumSize(std::min(minimumWidth(), Room.width()),
                       std::min(minimumHeight(), Room.height()));
    if (Width() > Area.width())
        SetWidth(Area.width());
    if (Height() > Area.height())
        SetHeight(Area.height());
}

void TForm::FollowFrame() {
    // The one place where the real frame replaces the designed one. Outer
    // sizes set before the first showing are kept by resizing the client; a
    // window manager may report its frame only some time after the window
    // appeared, so this runs again whenever the frame changes.
    if (!FShown || !FFramed || !isVisible())
        return;
    const QSize Real = frameGeometry().size() - size();
    if (Real == FFrame && FRequestedClient == size())
        return;
    const bool NewFrame = Real != FFrame;
    FFrame = Real;
    // The real frame may be larger than the designed one: the window still
    // fits the area it was fitted into.
    if (NewFrame && FArea.isValid())
        FitInto(FArea);
    if (FKeepOuterWidth || FKeepOuterHeight) {
        const int W = FKeepOuterWidth ? ClientLength(FOuterWidth, FFrame.width()) : width();
        const int H = FKeepOuterHeight ? ClientLength(FOuterHeight, FFrame.height()) : height();
        if (QSize(std::max(0, W), std::max(0, H)) != size())
            SizeClient(W, H);
    }
}

int TForm::ShowModal() {
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop Loop;
    FModalLoop = &Loop;
    const QPointer<TForm> Self(this);
    show();
    raise();
    activateWindow();
    if (isVisible())
        Loop.exec(QEventLoop::DialogExec);
    if (!Self)
        return mrCancel;
    FModalLoop = nullptr;
    setWindowModality(Qt::NonModal);
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    return FModalResult;
}

void TForm::closeEvent(QCloseEvent* Event) {
    TCloseAction Action = caHide;
    const bool Completed = !OnClose || Guarded([this, &Action] { OnClose(this, Action); });
    if (!Completed || Action == caNone) {
        Event->ignore();
        return;
    }
    Event->accept();
    if (FModalResult == mrNone)
        FModalResult = mrCancel;
    if (MainForm() == this)
        QCoreApplication::quit();
}

void TForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    // Minimising also sends a hide event; only a real hide ends ShowModal.
    if (!isVisible() && FModalLoop)
        FModalLoop->exit();
}

void TForm::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    // A window shown modally keeps every other window of the program
    // disabled: minimised (a window manager may take no hint against it,
    // and may take its owners along), nothing would be left to click
    // without a taskbar. It comes back at once, and its owners with it.
    if (Event->type() != QEvent::WindowStateChange || !FModalLoop || !isMinimized())
        return;
    QTimer::singleShot(0, this, [this] {
        if (!FModalLoop || !isMinimized())
            return;
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    });
}

void TForm::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    FollowFrame();
}

void TForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // A size the form did not ask for comes from the user or the window
    // manager; from then on it is the window's size and is no longer
    // corrected. Before the window is framed, sizes still come from the way
    // to the screen.
    if (FShown && FFramed && size() != FRequestedClient) {
        FKeepOuterWidth = false;
        FKeepOuterHeight = false;
        FRequestedClient = size();
    }
    FollowFrame();
}
