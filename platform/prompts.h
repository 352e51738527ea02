#pragma once

#include <QString>
#include <QStringList>

class QFontMetrics;
class QWidget;

/// Message box styles, as the system's MessageBox takes them: one button set
/// combined with at most one icon.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_TYPEMASK = 0xF;     ///< the button set bits of a style
constexpr unsigned MB_ICONMASK = 0xF0;    ///< the icon bits of a style
constexpr unsigned MB_DEFBUTTON2 = 0x100; ///< the second button is the default one
constexpr unsigned MB_DEFMASK = 0xF00;    ///< the default button bits of a style

/// Button identifiers a message box returns.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

/// Which of the two message routes asked: `Application->MessageBox` (and the
/// error report) or `ShowMessage`.
enum class TMessageKind { MessageBox, ShowMessage };

/// Every question, notice, open dialog and help request of the program goes
/// through the one installed TPrompts, so that a test can replace the real,
/// blocking Qt dialogs by a recorder with scripted answers (the tests' TRecorder).
class TPrompts {
public:
    virtual ~TPrompts();

    /// Shows Text under Caption with the buttons and icon of Flags (MB_*),
    /// modal over the whole application, the first button the default one
    /// unless Flags has MB_DEFBUTTON2. Returns the identifier of the button
    /// pressed (IDOK, IDYES, IDNO, IDCANCEL).
    /// Kind tells a ShowMessage notice (no icon, OK, centred on the screen)
    /// from a MessageBox; Owner is the window active at the call, or null.
    virtual int MessageBox(QWidget* Owner, const QString& Text, const QString& Caption,
                           unsigned Flags, TMessageKind Kind) = 0;

    /// Asks for a file to open. Filter is "description|mask" (pairs may
    /// repeat: "d1|m1|d2|m2"; a mask may list several patterns separated by
    /// ";"); each pair is offered under its description alone. InitialName
    /// preselects a name; the dialog starts in the folder InitialDir ("": the
    /// user's home folder). Returns the full path of the chosen or typed file
    /// (which need not exist), or "" when the user cancels.
    virtual QString OpenFileName(QWidget* Owner, const QString& Filter, const QString& InitialName,
                                 const QString& InitialDir) = 0;

    /// Opens the help file HelpFile at help context Context. Called only with a
    /// file that exists and is readable (TApplication::HelpContext checks).
    virtual void ShowHelp(const QString& HelpFile, int Context) = 0;

    /// Asks the user to choose one of Items (one line each, at least one)
    /// from a list under Caption, with Text above it. Returns the index of
    /// the item chosen, or -1 when the user cancels.
    virtual int ChooseItem(QWidget* Owner, const QString& Caption, const QString& Text,
                           const QStringList& Items) = 0;
};

/// The installed prompts: the real Qt ones unless SetPrompts installed others.
TPrompts& Prompts();

/// Installs Prompts (not owned; must outlive its installation) and returns the
/// one installed before. Null reinstalls the real Qt prompts.
TPrompts* SetPrompts(TPrompts* Prompts);

/// The viewer that shows a help file. The program installs its help window
/// with SetHelpEngine; without one, a help request gives a message instead.
class THelpEngine {
public:
    virtual ~THelpEngine();
    /// Shows HelpFile (existing and readable) at context Context.
    virtual void ShowHelp(const QString& HelpFile, int Context) = 0;
};

/// Installs Engine (not owned) for the real prompts; returns the previous one.
THelpEngine* SetHelpEngine(THelpEngine* Engine);
/// The installed help engine, or null.
THelpEngine* HelpEngine();

/// The real prompts, on Qt's widgets:
/// - message boxes are QMessageBox, application modal, plain text, centred
///   on the screen, as wide as their longest line where the screen allows
///   (a line wider than that breaks at the screen's width); buttons "OK" for MB_OK, "はい(&Y)",
///   "いいえ(&N)" for MB_YESNO and "はい(&Y)", "いいえ(&N)", "キャンセル" for MB_YESNOCANCEL
///   (Japanese texts as on the system the program was made for); the first
///   button is the default, the second with MB_DEFBUTTON2; any other button
///   set shows OK. Closing a Yes/No box with Escape answers IDNO, a
///   Yes/No/Cancel box IDCANCEL.
/// - a choice is a small application-modal dialog with the list and the
///   buttons "OK" and "キャンセル"; a double click chooses too.
/// - the open dialog lists only the files that match the chosen mask and
///   accepts a typed name that need not exist; on Windows it is the system's
///   own dialog, elsewhere Qt's own QFileDialog (the desktop's dialogs differ
///   in what they accept).
/// - help goes to HelpEngine(); with none installed, a message says that no
///   help viewer is available.
class TQtPrompts : public TPrompts {
public:
    int MessageBox(QWidget* Owner, const QString& Text, const QString& Caption, unsigned Flags,
                   TMessageKind Kind) override;
    QString OpenFileName(QWidget* Owner, const QString& Filter, const QString& InitialName,
                         const QString& InitialDir) override;
    void ShowHelp(const QString& HelpFile, int Context) override;
    int ChooseItem(QWidget* Owner, const QString& Caption, const QString& Text,
                   const QStringList& Items) override;
};

/// The title rule: the file name without directory ("/" or "\\"), cut at its
/// first full stop, first letter upper case, every later letter lower case:
/// "mired" → "Mired", "MIRED.EXE" → "Mired", "my.tool.exe" → "My".
QString TitleFromExeName(const QString& ExePath);
/// The running program's title, TitleFromExeName of its executable, under
/// which its prompts show ("" before Qt's application object exists).
QString ProgramTitle();

/// The window a prompt goes over: the active modal window, else the active
/// window, else null.
QWidget* ActiveOwner();

/// The error report: Message followed by "." under the program's title, stop
/// icon, OK button, over ActiveOwner(). Also before or after the application
/// object, so that no error is lost.
void ShowError(const QString& Message);

/// The Qt name filters ("description (mask mask)") of a "description|mask"
/// filter string, one per pair; a lone trailing description is dropped.
QStringList QtNameFilters(const QString& Filter);

/// The width a message box's text label takes for Text (one line per "\n")
/// in Metrics: its longest line, but no more than MaxWidth, beyond which the
/// lines break.
int MessageTextWidth(const QString& Text, const QFontMetrics& Metrics, int MaxWidth);
