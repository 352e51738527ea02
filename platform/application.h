#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "core/exception.h"
#include "platform/forms.h"
#include "platform/prompts.h"

class QApplication;
class QLocale;
class QTranslator;

/// The application object. Construct exactly one in main, from main's argc
/// and argv (Qt's own arguments such as -platform keep working); it creates
/// the QApplication and sets the global Application to itself for its
/// lifetime. It installs Qt's own texts (the file dialog's, the edit boxes'
/// menus) in the user's language, QtTranslationFile(QLocale::system(),
/// QtTranslationFolders()).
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
        if (!::MainForm())
            SetMainForm(Form);
        Form->DoCreate();
    }

    /// Shows the main form and runs the event loop until the main form has
    /// closed. Returns at once when there is no main form.
    void Run();
    /// Ends Run's event loop.
    void Terminate();

    TForm* MainForm() const { return ::MainForm(); }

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
    /// The program's help file: ExeName() with its extension replaced by
    /// ".HLP" (build/bin/mired → build/bin/mired.HLP), as the editors set it.
    /// Installed where data belongs, as a package installs it
    /// (/usr/bin/mired → /usr/share/mired/mired.HLP), when there is no help
    /// beside the program but there is one there.
    QString ProgramHelpFile() const;
    /// Opens HelpFile at Context through the prompts. When HelpFile is empty,
    /// missing or unreadable, ShowHelpFileError(HelpFile) and nothing else.
    void HelpContext(int Context);
    /// Tells that HelpFile cannot be shown: "ヘルプファイル「<file>」を開けません。"
    /// under the title, MB_OK | MB_ICONSTOP. Help engines that find the file
    /// unreadable say it the same way.
    void ShowHelpFileError(const QString& HelpFile);

    /// Full path of the running executable.
    QString ExeName() const;
    /// The application title: TitleFromExeName(ExeName()) (platform/prompts.h).
    /// Never set by the program.
    QString Title() const;

private:
    std::unique_ptr<QApplication> FQt;
    std::unique_ptr<QTranslator> FQtTexts;
};

/// Where Qt's translations are looked for: beside the program (where the
/// Windows build ships them), then Qt's own folder.
QStringList QtTranslationFolders();
/// The translation of Qt's own texts for Locale: the first of Folders holding
/// "qtbase_<language>.qm" for one of Locale's languages ("ja_JP" → qtbase_ja.qm);
/// where none holds one for them (the C locale, a language Qt has no
/// translation of), the Japanese one, as every other text of the program is
/// Japanese. "" when there is none at all.
QString QtTranslationFile(const QLocale& Locale, const QStringList& Folders);

/// The one application object (null before it is constructed).
extern TApplication* Application;

/// A notice: Text under the application title, one OK button, no icon,
/// centred on the screen; returns when dismissed.
void ShowMessage(const QString& Text);
