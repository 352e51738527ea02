// The program's entry: one copy per session, the start window, the message
// loop. The exit code is always 0.

#include <cstdio>
#include <exception>

#include <QApplication>

#include "app/single_instance.h"
#include "app/start_window.h"
#include "platform/platform.h"
#include "shell/about_box.h"
#include "shell/help_viewer.h"

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    // The guard comes before anything else, so that a second copy does no
    // more than say so. Its test and creation are one step; the guard stays
    // held until the process ends.
    const TAppMutex Guard = TAppMutex::Acquire();

    // The program takes no arguments of its own; Qt takes its own (such as
    // -platform) and the rest are ignored.
    TApplication App(argc, argv);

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
