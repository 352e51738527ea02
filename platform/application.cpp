/*
 * Ties the program's life to one QApplication: the constructor creates it, publishes the global
 * pointer and loads Qt's translation, and the destructor undoes this in reverse dependency order.
 * Run shows the main form and enters the event loop, which Terminate ends. Errors, notices and
 * help requests all go out through Prompts(), with a title derived from the executable's path.
 */
#include "platform/application.h"

#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "components/path_name.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : FQt(std::make_unique<QApplication>(argc, argv)) {
    // The program ends when its main form closes, not when the last window
    // happens to disappear (a modal window between two others, say).
    QApplication::setQuitOnLastWindowClosed(false);
    Application = this;
    SetMainForm(nullptr);
    const QString Texts = QtTranslationFile(QLocale::system(), QtTranslationFolders());
    auto Translator = std::make_unique<QTranslator>();
    // A translator that fails to load or install is freed on return, leaving FQtTexts null, which
    // the destructor tests.
    if (!Texts.isEmpty() && Translator->load(Texts) &&
        QCoreApplication::installTranslator(Translator.get()))
        FQtTexts = std::move(Translator);
}

QStringList QtTranslationFolders() {
    return {QCoreApplication::applicationDirPath(),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

// Folders are the outer loop, so a file for a less preferred language in the first folder wins
// over the preferred language in the second.
QString QtTranslationFile(const QLocale& Locale, const QStringList& Folders) {
    for (const QString& Folder : Folders) {
        // The locale's languages in their order, each with its country and
        // without ("ja-JP", then "ja").
        for (QString Language : Locale.uiLanguages()) {
            Language.replace(QLatin1Char('-'), QLatin1Char('_'));
            // Drops one suffix per round: "zh_Hans_CN", then "zh_Hans", then "zh".
            for (;;) {
                const QString File =
                    Folder + QStringLiteral("/qtbase_") + Language + QStringLiteral(".qm");
                if (QFileInfo(File).isFile())
                    return File;
                const qsizetype Cut = Language.lastIndexOf(QLatin1Char('_'));
                // lastIndexOf gives -1 once no underscore is left; cutting at 0 would leave an
                // empty language.
                if (Cut <= 0)
                    break;
                Language.truncate(Cut);
            }
        }
    }
    // A separate pass, so Japanese beside the program cannot hide a match for the user's language
    // in a later folder.
    for (const QString& Folder : Folders) {
        const QString File = Folder + QStringLiteral("/qtbase_ja.qm");
        if (QFileInfo(File).isFile())
            return File;
    }
    return QString();
}

// The body runs before the members are destroyed, so the translator is removed while the
// QApplication still exists.
TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
    SetMainForm(nullptr);
    if (FQtTexts)
        QCoreApplication::removeTranslator(FQtTexts.get());
}

void TApplication::Initialize() {}

void TApplication::Run() {
    if (!::MainForm())
        return;
    ::MainForm()->Show();
    // Showing the form may already have closed it. Entering the loop then would hang, since a
    // quit() made before exec() has no effect and closing windows does not end the loop.
    if (::MainForm() && ::MainForm()->isVisible())
        QApplication::exec();
}

void TApplication::Terminate() {
    QCoreApplication::quit();
}

int TApplication::MessageBox(const QString& Text, const QString& Caption, unsigned Flags) {
    return Prompts().MessageBox(ActiveOwner(), Text, Caption, Flags, TMessageKind::MessageBox);
}

void TApplication::ShowException(const Exception& E) {
    ShowError(QString::fromStdString(E.Message()));
}

void TApplication::ShowException(const std::exception& E) {
    ShowError(QString::fromUtf8(E.what()));
}

void TApplication::ShowHelpFileError(const QString& File) {
    MessageBox(QStringLiteral("ヘルプファイル「") + File + QStringLiteral("」を開けません。"),
               Title(), MB_OK | MB_ICONSTOP);
}

void TApplication::HelpContext(int Context) {
    const QFileInfo Info(HelpFile);
    if (HelpFile.isEmpty() || !Info.isFile() || !Info.isReadable()) {
        ShowHelpFileError(HelpFile);
        return;
    }
    Prompts().ShowHelp(HelpFile, Context);
}

QString TApplication::ProgramHelpFile() const {
    // File names are UTF-8 on both systems for the name rule (on Windows the
    // ANSI code page may lack the program's path).
    const QString Beside = QString::fromStdString(ChangeFileExt(ExeName().toStdString(), ".HLP"));
    const QFileInfo Program(ExeName());
    if (QFileInfo::exists(Beside) || Program.absoluteDir().dirName() != QStringLiteral("bin"))
        return Beside;
    const QString Shared =
        Program.absolutePath() + QStringLiteral("/../share/mired/") + QFileInfo(Beside).fileName();
    // When neither file exists the path beside the program is returned, and HelpContext names that
    // one in its error.
    return QFileInfo::exists(Shared) ? QDir::cleanPath(Shared) : Beside;
}

QString TApplication::ExeName() const {
    return QCoreApplication::applicationFilePath();
}

QString TApplication::Title() const {
    return TitleFromExeName(ExeName());
}

void ShowMessage(const QString& Text) {
    Prompts().MessageBox(nullptr, Text, ProgramTitle(), MB_OK, TMessageKind::ShowMessage);
}
