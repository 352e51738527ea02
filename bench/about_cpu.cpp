// The About box rolling its credits, and the CPU time the process spends on
// it: the box is opened as the editors open it, left to roll for a second,
// then measured over the next SECONDS (default 10) with getrusage. Prints one
// JSON line: seconds measured, CPU seconds, timer ticks seen, and the CPU
// time as a percentage of one core.
//
//   about_cpu [SECONDS]
//
// Run it with a fresh XDG_CONFIG_HOME: the box stores its placement on close.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/resource.h>

#include <QTimer>

#include "platform/platform.h"
#include "shell/about_box.h"

namespace {

double CpuSeconds() {
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) * 1e-6;
}

double WallSeconds() {
    timespec Time{};
    ::clock_gettime(CLOCK_MONOTONIC, &Time);
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    const double Seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(Seconds > 0)) {
        std::fprintf(stderr, "usage: about_cpu [SECONDS]\n");
        return 2;
    }
    TApplication App(argc, argv);

    frmAboutMan = NewForm<TfrmAboutMan>(nullptr);
    TfrmAboutMan* Box = frmAboutMan;
    long Ticks = 0;
    bool Measuring = false;
    QObject::connect(Box->Timer1, &TTimer::OnTimer, Box, [&] {
        if (Measuring)
            ++Ticks;
    });

    double CpuStart = 0;
    double WallStart = 0;
    double Cpu = 0;
    double Wall = 0;
    QTimer::singleShot(1000, Qt::PreciseTimer, Box, [&] {
        Measuring = true;
        CpuStart = CpuSeconds();
        WallStart = WallSeconds();
        QTimer::singleShot(static_cast<int>(Seconds * 1000), Qt::PreciseTimer, Box, [&] {
            Cpu = CpuSeconds() - CpuStart;
            Wall = WallSeconds() - WallStart;
            Measuring = false;
            Box->Close();
        });
    });
    Box->ShowModal();
    delete Box;

    std::printf("{\"seconds\":%.3f,\"cpu_seconds\":%.6f,\"ticks\":%ld,\"percent\":%.4f}\n", Wall,
                Cpu, Ticks, Wall > 0 ? 100.0 * Cpu / Wall : 0.0);
    return Ticks > 0 ? 0 : 1;
}
