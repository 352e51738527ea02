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
    Frame_ = DesignedFrame();
    RequestedClient_ = size();
}

TForm::~TForm() = default;

QSize TForm::DesignedFrame() const {
    // The frame the windows were designed with on their original system, used
    // only until the real frame is known.
    return BorderStyle_ == bsDialog ? QSize(6, 25) : QSize(8, 27);
}

void TForm::DoCreate() {
    if (Created_)
        return;
    Created_ = true;
    if (OnCreate)
        Guarded([this] { OnCreate(this); });
}

int TForm::Left() const {
    return Shown_ ? x() : Left_;
}

int TForm::Top() const {
    return Shown_ ? y() : Top_;
}

int TForm::Width() const {
    // Until shown, a width that was set is reported as set, even one the
    // window could never take.
    if (!Shown_ && KeepOuterWidth_)
        return OuterWidth_;
    return width() + Frame_.width();
}

int TForm::Height() const {
    if (!Shown_ && KeepOuterHeight_)
        return OuterHeight_;
    return height() + Frame_.height();
}

void TForm::SetLeft(int Value) {
    if (Shown_)
        move(Value, y());
    else
        Left_ = Value;
}

void TForm::SetTop(int Value) {
    if (Shown_)
        move(x(), Value);
    else
        Top_ = Value;
}

void TForm::SetWidth(int Value) {
    // Before the first showing the outer width is remembered, so that it still
    // holds once the real frame replaces the designed one.
    KeepOuterWidth_ = !Shown_;
    OuterWidth_ = Value;
    SizeClient(ClientLength(Value, Frame_.width()), height());
}

void TForm::SetHeight(int Value) {
    KeepOuterHeight_ = !Shown_;
    OuterHeight_ = Value;
    SizeClient(width(), ClientLength(Value, Frame_.height()));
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
    RequestedClient_ = QSize(AWidth, AHeight);
    if (BorderStyle_ == bsDialog)
        setFixedSize(AWidth, AHeight);
    else
        resize(AWidth, AHeight);
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
    const QSize Client = size();
    BorderStyle_ = Value;
    if (Value == bsDialog) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setWindowFlags(Qt::Window);
    }
    if (!Shown_)
        Frame_ = DesignedFrame();
    SizeClient(Client.width(), Client.height());
}

void TForm::setVisible(bool Visible) {
    const bool First = Visible && !Shown_;
    if (First)
        ApplyFirstShowing();
    QWidget::setVisible(Visible);
    if (First && isVisible()) {
        Shown_ = true;
        FollowFrame();
    }
}

void TForm::ApplyFirstShowing() {
    if (Position_ == poScreenCenter) {
        const QScreen* Screen = QGuiApplication::primaryScreen();
        const QSize ScreenSize = Screen ? Screen->size() : QSize(0, 0);
        Left_ = std::max(0, (ScreenSize.width() - Width()) / 2);
        Top_ = std::max(0, (ScreenSize.height() - Height()) / 2);
        Position_ = poDesigned;
    }
    // For a top-level window Qt places the outer corner, frame included.
    move(Left_, Top_);
}

void TForm::FollowFrame() {
    // The one place where the real frame replaces the designed one. Outer
    // sizes set before the first showing are kept by resizing the client; a
    // window manager may report its frame only some time after the window
    // appeared, so this runs again whenever the frame changes.
    if (!Shown_ || !isVisible())
        return;
    const QSize Real = frameGeometry().size() - size();
    if (Real == Frame_ && RequestedClient_ == size())
        return;
    Frame_ = Real;
    if (KeepOuterWidth_ || KeepOuterHeight_) {
        const int W = KeepOuterWidth_ ? ClientLength(OuterWidth_, Frame_.width()) : width();
        const int H = KeepOuterHeight_ ? ClientLength(OuterHeight_, Frame_.height()) : height();
        if (QSize(std::max(0, W), std::max(0, H)) != size())
            SizeClient(W, H);
    }
}

int TForm::ShowModal() {
    ModalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop Loop;
    ModalLoop_ = &Loop;
    const QPointer<TForm> Self(this);
    show();
    raise();
    activateWindow();
    if (isVisible())
        Loop.exec(QEventLoop::DialogExec);
    if (!Self)
        return mrCancel;
    ModalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    if (ModalResult_ == mrNone)
        ModalResult_ = mrCancel;
    return ModalResult_;
}

void TForm::closeEvent(QCloseEvent* Event) {
    TCloseAction Action = caHide;
    const bool Completed = !OnClose || Guarded([this, &Action] { OnClose(this, Action); });
    if (!Completed || Action == caNone) {
        Event->ignore();
        return;
    }
    Event->accept();
    if (ModalResult_ == mrNone)
        ModalResult_ = mrCancel;
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

void TForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    // Minimising also sends a hide event; only a real hide ends ShowModal.
    if (!isVisible() && ModalLoop_)
        ModalLoop_->exit();
}

void TForm::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    FollowFrame();
}

void TForm::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // A size the form did not ask for comes from the user or the window
    // manager; from then on it is the window's size and is no longer corrected.
    if (Shown_ && size() != RequestedClient_) {
        KeepOuterWidth_ = false;
        KeepOuterHeight_ = false;
        RequestedClient_ = size();
    }
    FollowFrame();
}
