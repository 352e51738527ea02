#pragma once

#include <vector>

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QMenu;
class QTimer;
class QVBoxLayout;

// Controls under the names the windows use. Every control is created with
// its parent widget (a form, or a panel inside one), which owns it, and is
// placed with setGeometry in its parent's client coordinates. Fonts, colours,
// Visible and Enabled are Qt's own (setFont, setVisible, setEnabled).
// Events are Qt signals, bound with Bind (platform/events.h).

/// A push button; its click event is Qt's clicked signal. Never a default or
/// auto-default button. With the focus, Space and Return (Enter) press it,
/// once per stroke: a key held down does not repeat the click.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* Parent, const QString& Caption = QString());

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};

/// A static text.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* Parent, const QString& Caption = QString());
    /// Sets the caption and fits the label's width (and height) to it.
    void SetCaption(const QString& Caption);
};

/// A panel framed by two bevels: the outer one lowered, the inner one raised.
/// Its children are placed in its own coordinates.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* Parent);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

/// A tab control without tabs: a raised frame that holds other controls.
class TTabControl : public QFrame {
    Q_OBJECT
public:
    explicit TTabControl(QWidget* Parent);
};

/// The items of a radio group (Add, Count, Strings).
class TRadioGroup;
class TRadioGroupItems {
public:
    explicit TRadioGroupItems(TRadioGroup* Owner) : FOwner(Owner) {}
    /// Appends an item (a radio button) below the others.
    void Add(const QString& Text);
    int Count() const;
    QString Strings(int Index) const;

private:
    TRadioGroup* FOwner;
};

/// Radio buttons in one column, no caption. ItemIndex is −1 while none is
/// chosen (the start state). The user's choice (a click, Space, or Return on
/// the item with the focus) emits OnClick.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* Parent);
    TRadioGroupItems Items{this};
    /// The chosen item, −1 for none.
    int ItemIndex() const;
    /// Chooses item Index (−1 clears the choice); emits nothing.
    void SetItemIndex(int Index);
Q_SIGNALS:
    void OnClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TRadioGroupItems;
    QButtonGroup* Group;
    QVBoxLayout* Column;
};

/// Text cut to fit Width pixels of Metrics with "…" in the middle, keeping its
/// last path element (after the last "/" or "\") whole where that fits:
/// "/home/u/…/SAVE1/savedat.tvk". Where even the last element does not fit,
/// its end is kept ("…vedat.tvk"). Text that fits comes back unchanged.
QString ElidePath(const QString& Text, const QFontMetrics& Metrics, int Width);

/// A status bar of panels along the bottom edge of its parent, following the
/// parent's width. A panel whose text is wider than the part of it that shows
/// (a panel may reach beyond the bar) shows it cut in the middle (ElidePath);
/// PanelText is always the whole text.
class TStatusBar : public QFrame {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* Parent);
    /// Appends a panel Width pixels wide; returns its index.
    int AddPanel(int Width);
    int PanelCount() const { return static_cast<int>(Panels.size()); }
    /// Panel Index's text; an index without panel gives "" / is ignored.
    QString PanelText(int Index) const;
    void SetPanelText(int Index, const QString& Text);
    /// The menu that a right click on the bar (or the menu key while it has
    /// the focus) pops up at the pointer, or null (the start state) for none.
    /// Not owned: the window that sets it owns it.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* Menu) { FPopupMenu = Menu; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FollowParent();
    void ShowPanelText(std::size_t Index);
    std::vector<QLabel*> Panels;
    std::vector<QString> Texts;
    QMenu* FPopupMenu = nullptr;
};

/// A one-line edit box.
///
/// Undo is the system edit box's single-step undo: it takes back the last
/// editing action: the user's changes since the box last gained focus, or
/// since the program last set the text, or since the last undo. A second
/// Undo brings the change back. Text set by the program (SetText) empties the
/// undo record, so the program's own texts are never undone. Ctrl+Z in the
/// box is the same Undo.
///
/// OnExit is emitted when the focus leaves the box for another control of
/// the same window (Tab, Backtab, a click on another control, a programmatic
/// focus change), not when the whole window is merely deactivated (a message
/// box or a dialog popping up, another application). If the window was
/// deactivated while the box had the focus and, on return, the focus goes
/// straight to another control of the window, OnExit is emitted then.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* Parent, const QString& Text = QString());
    QString Text() const { return text(); }
    /// Sets the text as the program; empties the undo record; emits nothing.
    void SetText(const QString& Text);
    /// Single-step undo (see above).
    void Undo();
    /// Whether Undo would change anything.
    bool CanUndo() const;
    /// Whether the text differs from the one the program put there last (by
    /// SetText, or at construction): false for a box the user never changed
    /// or changed back.
    bool Changed() const { return text() != ProgramText; }
Q_SIGNALS:
    void OnExit();

protected:
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void UserEdited();
    void FocusMoved(QWidget* Old, QWidget* Now);

    QString ProgramText;      // the text the program put there last
    QString LastText;         // the text before the latest change
    QString UndoText;         // what Undo puts back
    bool HasUndo = false;     // the undo record is not empty
    bool NewAction = true;    // the next user edit starts a new undo action
    bool ExitPending = false; // focus left with the window's deactivation
    bool Undoing = false;
};

/// The items of a combo box (Clear, Add, Count, Strings).
class TComboBox;
class TComboBoxItems {
public:
    explicit TComboBoxItems(TComboBox* Owner) : FOwner(Owner) {}
    /// Removes every item and empties the text, as the system does; ItemIndex
    /// becomes −1; emits nothing.
    void Clear();
    /// Appends an item; emits nothing.
    void Add(const QString& Text);
    int Count() const;
    QString Strings(int Index) const;

private:
    TComboBox* FOwner;
};

/// An editable drop-down list (the user may also type). It never inserts
/// typed text as an item and offers no completion; Return in its text does
/// nothing.
///
/// OnChange is emitted when the user picks an item (also the one already
/// chosen), moves the choice with the keyboard or the wheel, and when the
/// user types; never when the program sets items, index or text.
/// ItemIndex is the item last picked or set by the program, and −1 after the
/// user has typed, after Items.Clear and after SetItemIndex(−1).
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* Parent);
    TComboBoxItems Items{this};
    int ItemIndex() const { return FItemIndex; }
    /// Chooses item Index and shows its text; −1 chooses nothing and empties
    /// the text (as the system does). Emits nothing.
    void SetItemIndex(int Index);
    QString Text() const;
    /// Sets the text as the program; emits nothing; ItemIndex stays.
    void SetText(const QString& Text);
Q_SIGNALS:
    void OnChange();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TComboBoxItems;
    void Picked(int Index);
    void Typed();
    int FItemIndex = -1;
};

/// The lines of a memo.
class TMemo;
class TMemoLines {
public:
    explicit TMemoLines(TMemo* Owner) : FOwner(Owner) {}
    int Count() const;
    QString Strings(int Index) const;
    QString operator[](int Index) const { return Strings(Index); }
    void Add(const QString& Line);

private:
    TMemo* FOwner;
};

/// A multi-line text (read only for the user). Its font is Qt's font().
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* Parent);
    TMemoLines Lines{this};

private:
    friend class TMemoLines;
    QStringList FLines;
    void Refresh();
};

/// A timer. Disabled when created; Interval 1000 ms. OnTimer is emitted every
/// Interval milliseconds while Enabled. Setting Interval while enabled starts
/// the period anew.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* Owner);
    int Interval() const;
    void SetInterval(int Milliseconds);
    bool Enabled() const;
    void SetEnabled(bool Value);
Q_SIGNALS:
    void OnTimer();

private:
    QTimer* Timer;
    bool FEnabled = false;
};
