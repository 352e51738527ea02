// The program's entry: one copy per session, the start window, the message
// loop. The exit code is 0, but 1 when --help or --version could not write
// their text.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include <QApplication>

#include "app/single_instance.h"
#include "app/start_window.h"
#include "components/console.h"
#include "platform/platform.h"
#include "shell/about_box.h"
#include "shell/help_viewer.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char Usage[] = "Usage: mired [--help | --version] [Qt options]\n"
                         "Edits the save file savedat.tvk of Tavrokan～Miredal～ in windows.\n"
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

} // namespace

int main(int argc, char** argv) {
    if (bool Answered = false; AnsweredFlag(argc, argv, Answered))
        return Answered ? 0 : 1;

    // The guard comes before anything else, so that a second copy does no
    // more than say so. Its test and creation are one step; the guard stays
    // held until the process ends.
    const TAppMutex Guard = TAppMutex::Acquire();

    // The program takes no arguments of its own but the two above; Qt takes
    // its own (such as -platform) and the rest are ignored.
    QtHandler = qInstallMessageHandler(StartMessage);
    TApplication App(argc, argv);
    qInstallMessageHandler(QtHandler);

    if (Guard.State() == TAppMutex::Exists) {
        ShowMessage(u"すでに起動しています"_s);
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
