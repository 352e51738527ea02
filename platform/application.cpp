#include "platform/application.h"

#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include "components/qevbkup.h"

TApplication* Application = nullptr;

namespace {

QString TitleOfRunningProgram() {
    return TApplication::TitleFromExeName(QCoreApplication::applicationFilePath());
}

QWidget* ActiveOwner() {
    if (QWidget* Modal = QApplication::activeModalWidget())
        return Modal;
    return QApplication::activeWindow();
}

// The error report, also for an exception that arrives while no application
// object exists (so that it is never lost).
void Report(const QString& Message) {
    const QString Title = Application ? Application->Title() : TitleOfRunningProgram();
    Prompts().MessageBox(ActiveOwner(), Message + QLatin1Char('.'), Title, MB_OK | MB_ICONSTOP,
                         TMessageKind::MessageBox);
}

} // namespace

bool Guarded(const std::function<void()>& Action) {
    // An exception must never travel through Qt's event loop: that is
    // undefined and ends the program. The system's own exceptions are the
    // expected ones; any other std::exception is reported the same way rather
    // than lost.
    try {
        Action();
        return true;
    } catch (const Exception& E) {
        Report(QString::fromStdString(E.Message()));
    } catch (const std::exception& E) {
        Report(QString::fromUtf8(E.what()));
    }
    return false;
}

TApplication::TApplication(int& argc, char** argv)
    : FQt(std::make_unique<QApplication>(argc, argv)) {
    // The program ends when its main form closes, not when the last window
    // happens to disappear (a modal window between two others, say).
    QApplication::setQuitOnLastWindowClosed(false);
    Application = this;
}

TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::Run() {
    if (!FMainForm)
        return;
    FMainForm->Show();
    if (FMainForm && FMainForm->isVisible())
        QApplication::exec();
}

void TApplication::Terminate() {
    QCoreApplication::quit();
}

int TApplication::MessageBox(const QString& Text, const QString& Caption, unsigned Flags) {
    return Prompts().MessageBox(ActiveOwner(), Text, Caption, Flags, TMessageKind::MessageBox);
}

void TApplication::ShowException(const Exception& E) {
    Report(QString::fromStdString(E.Message()));
}

void TApplication::ShowException(const std::exception& E) {
    Report(QString::fromUtf8(E.what()));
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

QString TApplication::ExeName() const {
    return QCoreApplication::applicationFilePath();
}

QString TApplication::Title() const {
    return TitleFromExeName(ExeName());
}

QString TApplication::TitleFromExeName(const QString& ExePath) {
    // The text is UTF-8 here, whose bytes never pass for separators: code
    // page 65001 steps over none of them.
    const std::string Path = ExePath.toStdString();
    QString Name = QString::fromStdString(Path.substr(SplitPathName(Path, 65001).NameStart));
    const qsizetype Dot = Name.indexOf(QLatin1Char('.'));
    if (Dot >= 0)
        Name.truncate(Dot);
    if (Name.isEmpty())
        return Name;
    return Name.left(1).toUpper() + Name.mid(1).toLower();
}

void ShowMessage(const QString& Text) {
    const QString Title = Application ? Application->Title() : TitleOfRunningProgram();
    Prompts().MessageBox(nullptr, Text, Title, MB_OK, TMessageKind::ShowMessage);
}
