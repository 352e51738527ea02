#include "platform/controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

// ---------------------------------------------------------------- TButton

TButton::TButton(QWidget* Parent, const QString& Caption) : QPushButton(Caption, Parent) {
    setAutoDefault(false);
    setDefault(false);
}

void TButton::keyPressEvent(QKeyEvent* Event) {
    // Qt presses a focused button on Return only in a dialog, and only an
    // auto-default one; the windows here are no dialogs and their buttons
    // no default ones, yet Return presses the button that has the focus.
    const int Key = Event->key();
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) &&
        (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Event->accept();
        if (!Event->isAutoRepeat() && isEnabled())
            click();
        return;
    }
    QPushButton::keyPressEvent(Event);
}

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(QWidget* Parent, const QString& Caption) : QLabel(Caption, Parent) {
    setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString& Caption) {
    setText(Caption);
    adjustSize();
}

// ---------------------------------------------------------------- TPanel

TPanel::TPanel(QWidget* Parent) : QFrame(Parent) {
    setFrameStyle(QFrame::NoFrame);
    setContentsMargins(2, 2, 2, 2);
}

void TPanel::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    QPainter Painter(this);
    const QPalette& Colours = palette();
    const QRect Outer = rect().adjusted(0, 0, -1, -1);
    const QRect Inner = Outer.adjusted(1, 1, -1, -1);
    // Lowered: shadow on the top and left, light on the bottom and right.
    auto Bevel = [&Painter](const QRect& R, const QColor& TopLeft, const QColor& BottomRight) {
        Painter.setPen(TopLeft);
        Painter.drawLine(R.topLeft(), R.topRight());
        Painter.drawLine(R.topLeft(), R.bottomLeft());
        Painter.setPen(BottomRight);
        Painter.drawLine(R.bottomLeft(), R.bottomRight());
        Painter.drawLine(R.topRight(), R.bottomRight());
    };
    Bevel(Outer, Colours.color(QPalette::Dark), Colours.color(QPalette::Light));
    Bevel(Inner, Colours.color(QPalette::Light), Colours.color(QPalette::Dark));
}

// ---------------------------------------------------------------- TTabControl

TTabControl::TTabControl(QWidget* Parent) : QFrame(Parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
}

// ---------------------------------------------------------------- TRadioGroup

void TRadioGroupItems::Add(const QString& Text) {
    auto* Button = new QRadioButton(Text, FOwner);
    Button->installEventFilter(FOwner);
    FOwner->Group->addButton(Button, Count());
    FOwner->Column->addWidget(Button);
}

int TRadioGroupItems::Count() const {
    return static_cast<int>(FOwner->Group->buttons().size());
}

QString TRadioGroupItems::Strings(int Index) const {
    const QAbstractButton* Button = FOwner->Group->button(Index);
    return Button ? Button->text() : QString();
}

TRadioGroup::TRadioGroup(QWidget* Parent)
    : QGroupBox(Parent), Group(new QButtonGroup(this)), Column(new QVBoxLayout(this)) {
    Group->setExclusive(true);
    Column->setContentsMargins(8, 4, 8, 4);
    connect(Group, &QButtonGroup::idClicked, this, [this](int) { Q_EMIT OnClick(); });
}

bool TRadioGroup::eventFilter(QObject* Watched, QEvent* Event) {
    // Return chooses the item that has the focus, as Space does.
    if (Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        auto* Button = qobject_cast<QAbstractButton*>(Watched);
        if (Button && Group->id(Button) >= 0 &&
            (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
            (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!Key->isAutoRepeat())
                Button->click();
            return true;
        }
    }
    return QGroupBox::eventFilter(Watched, Event);
}

int TRadioGroup::ItemIndex() const {
    return Group->checkedId();
}

void TRadioGroup::SetItemIndex(int Index) {
    if (QAbstractButton* Button = Group->button(Index)) {
        Button->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last button by itself.
    Group->setExclusive(false);
    for (QAbstractButton* Button : Group->buttons())
        Button->setChecked(false);
    Group->setExclusive(true);
}

// ---------------------------------------------------------------- TStatusBar

TStatusBar::TStatusBar(QWidget* Parent) : QFrame(Parent) {
    setFrameStyle(QFrame::NoFrame);
    if (Parent)
        Parent->installEventFilter(this);
}

int TStatusBar::AddPanel(int Width) {
    int Left = 0;
    for (const QLabel* Cell : Panels)
        Left += Cell->width() + 2;
    auto* Cell = new QLabel(this);
    Cell->setTextFormat(Qt::PlainText);
    Cell->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Cell->setGeometry(Left, 2, Width, std::max(0, height() - 2));
    Cell->show();
    Panels.push_back(Cell);
    Texts.emplace_back();
    return PanelCount() - 1;
}

QString TStatusBar::PanelText(int Index) const {
    if (Index < 0 || Index >= PanelCount())
        return QString();
    return Texts[static_cast<std::size_t>(Index)];
}

void TStatusBar::SetPanelText(int Index, const QString& Text) {
    if (Index < 0 || Index >= PanelCount())
        return;
    Texts[static_cast<std::size_t>(Index)] = Text;
    ShowPanelText(static_cast<std::size_t>(Index));
}

void TStatusBar::ShowPanelText(std::size_t Index) {
    QLabel* Cell = Panels[Index];
    // The part of the panel inside the bar shows; the label's indent stands
    // between its frame and the text.
    const int Hidden = std::max(0, Cell->geometry().right() - rect().right());
    const QFontMetrics Metrics = Cell->fontMetrics();
    const int Room = Cell->contentsRect().width() - Hidden - Metrics.horizontalAdvance(u'x');
    Cell->setText(ElidePath(Texts[Index], Metrics, std::max(0, Room)));
}

QString ElidePath(const QString& Text, const QFontMetrics& Metrics, int Width) {
    if (Metrics.horizontalAdvance(Text) <= Width)
        return Text;
    const qsizetype Slash =
        std::max(Text.lastIndexOf(QLatin1Char('/')), Text.lastIndexOf(QLatin1Char('\\')));
    if (Slash >= 0) {
        const QString Tail = Text.mid(Slash);
        const int TailWidth = Metrics.horizontalAdvance(Tail);
        if (TailWidth + Metrics.horizontalAdvance(QStringLiteral("…")) <= Width)
            return Metrics.elidedText(Text.left(Slash), Qt::ElideMiddle, Width - TailWidth) + Tail;
    }
    return Metrics.elidedText(Text, Qt::ElideLeft, Width);
}

bool TStatusBar::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == parent() && Event->type() == QEvent::Resize)
        FollowParent();
    return QFrame::eventFilter(Watched, Event);
}

void TStatusBar::contextMenuEvent(QContextMenuEvent* Event) {
    // The panels' labels pass the click on to the bar.
    if (!FPopupMenu) {
        QFrame::contextMenuEvent(Event);
        return;
    }
    FPopupMenu->popup(Event->globalPos());
    Event->accept();
}

void TStatusBar::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    for (std::size_t I = 0; I < Panels.size(); ++I)
        ShowPanelText(I);
}

void TStatusBar::FollowParent() {
    // Stays along the bottom edge across the parent's full width.
    const auto* Parent = parentWidget();
    if (!Parent)
        return;
    const int H = height();
    setGeometry(0, Parent->height() - H, Parent->width(), H);
    for (QLabel* Cell : Panels)
        Cell->resize(Cell->width(), std::max(0, H - 2));
}

// ---------------------------------------------------------------- TEdit

TEdit::TEdit(QWidget* Parent, const QString& Text)
    : QLineEdit(Text, Parent), ProgramText(Text), LastText(Text) {
    connect(this, &QLineEdit::textEdited, this, [this] { UserEdited(); });
    connect(this, &QLineEdit::textChanged, this, [this](const QString& Now) { LastText = Now; });
}

void TEdit::SetText(const QString& Text) {
    ProgramText = Text;
    setText(Text);
    HasUndo = false;
    NewAction = true;
}

void TEdit::UserEdited() {
    // textEdited comes before textChanged, so LastText still holds the text
    // from before this edit: the start of a new undo action.
    if (Undoing)
        return;
    if (NewAction) {
        UndoText = LastText;
        HasUndo = true;
        NewAction = false;
    }
}

bool TEdit::CanUndo() const {
    return HasUndo && UndoText != text();
}

void TEdit::Undo() {
    if (!HasUndo)
        return;
    const QString Now = text();
    Undoing = true;
    setText(UndoText);
    Undoing = false;
    // The record now holds what was undone, so a second Undo restores it.
    UndoText = Now;
    NewAction = true;
}

void TEdit::keyPressEvent(QKeyEvent* Event) {
    if (Event == QKeySequence::Undo) {
        Undo();
        Event->accept();
        return;
    }
    if (Event == QKeySequence::Redo) {
        Event->accept();
        return;
    }
    QLineEdit::keyPressEvent(Event);
}

void TEdit::focusInEvent(QFocusEvent* Event) {
    QLineEdit::focusInEvent(Event);
    NewAction = true;
    if (ExitPending) {
        ExitPending = false;
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    }
}

void TEdit::focusOutEvent(QFocusEvent* Event) {
    QLineEdit::focusOutEvent(Event);
    const Qt::FocusReason Reason = Event->reason();
    if (Reason == Qt::ActiveWindowFocusReason || Reason == Qt::PopupFocusReason) {
        // The window lost the activation with the focus here: the focus has
        // not left the box within the window. Should it, on return, go straight
        // to another control of the window, that is the exit.
        if (!ExitPending) {
            ExitPending = true;
            connect(qApp, &QApplication::focusChanged, this,
                    [this](QWidget* Old, QWidget* Now) { FocusMoved(Old, Now); });
        }
        return;
    }
    Q_EMIT OnExit();
}

void TEdit::FocusMoved(QWidget* /*Old*/, QWidget* Now) {
    if (!ExitPending || !Now || Now == this)
        return;
    if (Now->window() != window())
        return;
    ExitPending = false;
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    Q_EMIT OnExit();
}

// ---------------------------------------------------------------- TComboBox

void TComboBoxItems::Clear() {
    FOwner->clear();
    FOwner->clearEditText();
    FOwner->FItemIndex = -1;
}

void TComboBoxItems::Add(const QString& Text) {
    // Adding the first item would make Qt choose it and show its text; the
    // system's list only lists it.
    const QString Shown = FOwner->currentText();
    const QSignalBlocker Quiet(FOwner);
    FOwner->addItem(Text);
    if (FOwner->FItemIndex < 0) {
        FOwner->setCurrentIndex(-1);
        FOwner->setEditText(Shown);
    }
}

int TComboBoxItems::Count() const {
    return FOwner->count();
}

QString TComboBoxItems::Strings(int Index) const {
    return FOwner->itemText(Index);
}

TComboBox::TComboBox(QWidget* Parent) : QComboBox(Parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setDuplicatesEnabled(true);
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, [this](int Index) { Picked(Index); });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { Typed(); });
    // Qt also looks the typed text up among the items when focus leaves the
    // text and picks a match; the system's combo box picks nothing then.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    lineEdit()->installEventFilter(this);
}

bool TComboBox::eventFilter(QObject* Watched, QEvent* Event) {
    // Qt would look the typed text up among the items on Return and choose a
    // matching one; the system's combo box does nothing on Return.
    if (Watched == lineEdit() && Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)
            return true;
    }
    return QComboBox::eventFilter(Watched, Event);
}

void TComboBox::Picked(int Index) {
    FItemIndex = Index;
    Q_EMIT OnChange();
}

void TComboBox::Typed() {
    FItemIndex = -1;
    Q_EMIT OnChange();
}

void TComboBox::SetItemIndex(int Index) {
    if (Index < 0 || Index >= count())
        Index = -1;
    FItemIndex = Index;
    const QSignalBlocker Quiet(this);
    setCurrentIndex(Index);
    if (Index < 0)
        clearEditText();
}

QString TComboBox::Text() const {
    return currentText();
}

void TComboBox::SetText(const QString& Text) {
    const QSignalBlocker Quiet(this);
    setEditText(Text);
}

// ---------------------------------------------------------------- TMemo

int TMemoLines::Count() const {
    return static_cast<int>(FOwner->FLines.size());
}

QString TMemoLines::Strings(int Index) const {
    if (Index < 0 || Index >= Count())
        return QString();
    return FOwner->FLines[Index];
}

void TMemoLines::Add(const QString& Line) {
    FOwner->FLines.append(Line);
    FOwner->Refresh();
}

TMemo::TMemo(QWidget* Parent) : QPlainTextEdit(Parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TMemo::Refresh() {
    setPlainText(FLines.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- TTimer

TTimer::TTimer(QObject* Owner) : QObject(Owner), Timer(new QTimer(this)) {
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { Q_EMIT OnTimer(); });
}

int TTimer::Interval() const {
    return Timer->interval();
}

void TTimer::SetInterval(int Milliseconds) {
    Timer->setInterval(Milliseconds);
    if (FEnabled)
        Timer->start();
}

bool TTimer::Enabled() const {
    return FEnabled;
}

void TTimer::SetEnabled(bool Value) {
    FEnabled = Value;
    if (Value)
        Timer->start();
    else
        Timer->stop();
}
