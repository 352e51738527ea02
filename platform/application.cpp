#include "platform/application.h"

#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "components/path_name.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : FQt(std::make_unique<QApplication>(argc, argv)) {
    // The program ends when its main form closes, not when the last window
    // happens to disappear (a modal window between two others, say).
    QApplication::setQuitOnLastWindowClosed(false);
    Application = this;
    SetMainForm(nullptr);
}

TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
    SetMainForm(nullptr);
}

void TApplication::Initialize() {}

void TApplication::Run() {
    if (!::MainForm())
        return;
    ::MainForm()->Show();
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
    return QFile::decodeName(QByteArray::fromStdString(
        ChangeFileExt(QFile::encodeName(ExeName()).toStdString(), ".HLP")));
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
