#include "platform/forms.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>

#include "platform/application.h"

namespace {

// The client length of an outer length: a stored placement may hold any
// 32-bit value, so the difference is taken in 64 bits; below zero is zero.
int ClientLength(int Outer, int Frame) {
    return static_cast<int>(std::max<qint64>(0, qint64{Outer} - Frame));
}

} // namespace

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
        FollowFrame();
    }
}

void TForm::ApplyFirstShowing() {
    if (FPosition == poScreenCenter) {
        const QScreen* Screen = QGuiApplication::primaryScreen();
        const QSize ScreenSize = Screen ? Screen->size() : QSize(0, 0);
        FLeft = std::max(0, (ScreenSize.width() - Width()) / 2);
        FTop = std::max(0, (ScreenSize.height() - Height()) / 2);
        FPosition = poDesigned;
    }
    // For a top-level window Qt places the outer corner, frame included.
    move(FLeft, FTop);
}

void TForm::FollowFrame() {
    // The one place where the real frame replaces the designed one. Outer
    // sizes set before the first showing are kept by resizing the client; a
    // window manager may report its frame only some time after the window
    // appeared, so this runs again whenever the frame changes.
    if (!FShown || !isVisible())
        return;
    const QSize Real = frameGeometry().size() - size();
    if (Real == FFrame && FRequestedClient == size())
        return;
    FFrame = Real;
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
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    // Minimising also sends a hide event; only a real hide ends ShowModal.
    if (!isVisible() && FModalLoop)
        FModalLoop->exit();
}

void TForm::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    FollowFrame();
}

void TForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // A size the form did not ask for comes from the user or the window
    // manager; from then on it is the window's size and is no longer corrected.
    if (FShown && size() != FRequestedClient) {
        FKeepOuterWidth = false;
        FKeepOuterHeight = false;
        FRequestedClient = size();
    }
    FollowFrame();
}
