#pragma once

#include <memory>

#include <QPointer>
#include <QString>

#include "core/exception.h"
#include "platform/forms.h"
#include "platform/prompts.h"

class QApplication;

/// The application object. Construct exactly one in main, from main's argc
/// and argv (Qt's own arguments such as -platform keep working); it creates
/// the QApplication and sets the global Application to itself for its
/// lifetime.
class TApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    /// Prepares the application object (nothing left to do after the
    /// constructor; kept for the program's start-up sequence).
    void Initialize();

    /// Constructs a T without owner, sets Reference to it, makes it the main
    /// form if it is the first form created, then runs its OnCreate (the last
    /// step of construction, through the error report).
    template <class T> void CreateForm(T*& Reference) {
        T* Form = new T(nullptr);
        Reference = Form;
        if (!FMainForm)
            FMainForm = Form;
        Form->DoCreate();
    }

    /// Shows the main form and runs the event loop until the main form has
    /// closed. Returns at once when there is no main form.
    void Run();
    /// Ends Run's event loop.
    void Terminate();

    TForm* MainForm() const { return FMainForm; }

    /// A system message box (see TPrompts::MessageBox) with an explicit caption;
    /// returns the button identifier.
    int MessageBox(const QString& Text, const QString& Caption, unsigned Flags);

    /// The default error report: the exception's message followed by "." under
    /// the application title, stop icon, OK button.
    void ShowException(const Exception& E);
    /// The same for an exception that is not one of the system's own.
    void ShowException(const std::exception& E);

    /// The help file HelpContext opens.
    QString HelpFile;
    /// Opens HelpFile at Context through the prompts. When HelpFile is empty,
    /// missing or unreadable, ShowHelpFileError(HelpFile) and nothing else.
    void HelpContext(int Context);
    /// Tells that HelpFile cannot be shown: "ヘルプファイル「<file>」を開けません。"
    /// under the title, MB_OK | MB_ICONSTOP. Help engines that find the file
    /// unreadable say it the same way.
    void ShowHelpFileError(const QString& HelpFile);

    /// Full path of the running executable.
    QString ExeName() const;
    /// The application title: TitleFromExeName(ExeName()). Never set by the
    /// program.
    QString Title() const;

    /// The title rule: the file name without directory ("/" or "\"), cut at
    /// its first full stop, first letter upper case, every later letter lower
    /// case: "mired" → "Mired", "MIRED.EXE" → "Mired", "my.tool.exe" → "My".
    static QString TitleFromExeName(const QString& ExePath);

private:
    std::unique_ptr<QApplication> FQt;
    QPointer<TForm> FMainForm;
};

/// The one application object (null before it is constructed).
extern TApplication* Application;

/// A notice: Text under the application title, one OK button, no icon,
/// centred on the screen; returns when dismissed.
void ShowMessage(const QString& Text);
