// The program's entry: one copy per session, the start window, the message
// loop. The exit code is 0, but 1 when --help or --version could not write
// their text.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include <QApplication>
#include <QFileInfo>

#include "app/hand_off.h"
#include "app/single_instance.h"
#include "app/start_window.h"
#include "components/console.h"
#include "platform/platform.h"
#include "shell/about_box.h"
#include "shell/help_viewer.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char Usage[] = "Usage: mired [--help | --version] [Qt options] [FILE]\n"
                         "Edits the save file savedat.tvk of Tavrokan～Miredal～ in windows.\n"
                         "\n"
                         "FILE, a save, is made ready in the start window: the editor chosen\n"
                         "there loads it as ファイル読み込み does. When Mired already runs,\n"
                         "FILE is handed to it, and its window comes to the front.\n"
                         "\n"
                         "  --help     print this help and exit\n"
                         "  --version  print the version and exit\n"
                         "\n"
                         "Qt's own options (such as -platform) are taken as Qt takes them.\n"
                         "A save dropped onto an editor window is loaded as ファイル読み込み\n"
                         "loads it. mired-cli edits the same files from scripts.\n";

// --help and --version answer without a display and without the guard, so
// that they work anywhere and never meet "すでに起動しています". On Windows
// the text goes to the console mired was started from, or into a box.
// Answered holds whether the text arrived.
bool AnsweredFlag(int argc, char** argv, bool& Answered) {
    for (int I = 1; I < argc; ++I) {
        const std::string_view Arg = argv[I];
        if (Arg == "--help" || Arg == "-h") {
            Answered = WriteProgramText(Usage, "mired");
            return true;
        }
        if (Arg == "--version") {
            Answered = WriteProgramText("mired " MIRED_VERSION "\n", "mired");
            return true;
        }
    }
    return false;
}

// While the application starts, Qt ends the process with abort() (status
// 134) and a word about reinstalling when it finds no display. A desktop
// program without a display is no fault of the installation: say so plainly
// and end with 1, as any other start that cannot go on.
QtMessageHandler QtHandler = nullptr;

void StartMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type != QtFatalMsg) {
        if (QtHandler)
            QtHandler(Type, Context, Text);
        return;
    }
    std::fprintf(stderr, "mired: no display could be reached to show the windows on.\n"
                         "Start mired in a desktop session; mired-cli needs no display.\n");
    std::fflush(stderr);
    std::_Exit(1);
}

/// The file named on the command line (absolute), empty when none: the
/// first argument that is not an option, or the one after "--". Qt has
/// taken its own options out by now.
QString FileArgument() {
    const QStringList Arguments = QCoreApplication::arguments();
    bool Options = true;
    for (qsizetype I = 1; I < Arguments.size(); ++I) {
        const QString& Arg = Arguments[I];
        if (Options && Arg == u"--"_s) {
            Options = false;
            continue;
        }
        if (Options && Arg.startsWith(u'-'))
            continue;
        return QFileInfo(Arg).absoluteFilePath();
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (bool Answered = false; AnsweredFlag(argc, argv, Answered))
        return Answered ? 0 : 1;

    // The guard comes before anything else, so that a second copy does no
    // more than say so. Its test and creation are one step; the guard stays
    // held until the process ends.
    const TAppMutex Guard = TAppMutex::Acquire();

    // Qt takes its own arguments (such as -platform); of the rest, the
    // first that is no option names a save, and others are ignored.
    QtHandler = qInstallMessageHandler(StartMessage);
    TApplication App(argc, argv);
    qInstallMessageHandler(QtHandler);
    const QString File = FileArgument();

    if (Guard.State() == TAppMutex::Exists) {
        // With a file, the running copy takes it and comes to the front;
        // only when that fails is this copy's start more than silent.
        std::string Reason;
        if (!File.isEmpty() && THandOff::Send(Guard, File, Reason))
            return 0;
        if (File.isEmpty())
            ShowMessage(u"すでに起動しています"_s);
        else
            ShowMessage(u"すでに起動しています\n起動中の Mired にファイルを渡せませんでした（"_s +
                        QString::fromStdString(Reason) + u"）。"_s);
        return 0;
    }
    if (Guard.State() == TAppMutex::Unavailable) {
        // Refusing to start here would let anybody who can spoil the guard's
        // folder keep the user from the program; running unguarded only
        // risks a second copy, so say so and go on.
        const QString Reason = QString::fromStdString(Guard.ErrMsg());
        std::fprintf(stderr, "mired: %s\n", Reason.toLocal8Bit().constData());
        ShowMessage(u"ほかに起動していないかを確かめられません。\n"_s + Reason +
                    u"\nこのまま起動します。"_s);
    }

    try {
        Application->Initialize();
        QApplication::setWindowIcon(ApplicationIcon());
        InstallHelpViewer();
        Application->CreateForm(Form1);
        if (!File.isEmpty())
            Form1->SetReadyFile(File);
        // Files of later starts come to this copy; without the hand-off a
        // later start says that this one runs, as it always did.
        THandOff HandOff(Guard, Form1);
        QObject::connect(&HandOff, &THandOff::Received, Form1,
                         [](const QString& Path) { Guarded([&Path] { Form1->TakeFile(Path); }); });
        Application->Run();
    } catch (const Exception& E) {
        Application->ShowException(E);
    } catch (const std::exception& E) {
        // Not one of the system's own: still reported, never a crash.
        Application->ShowException(E);
    }
    delete Form1;
    Form1 = nullptr;
    return 0;
}
