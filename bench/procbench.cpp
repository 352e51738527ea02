// Times two commands in turns, A B A B, and reports for each the median wall
// time, CPU time and peak memory (the largest resident set of its processes,
// from wait4). bench/run builds its whole-process ratios on it.
//
//   procbench [OPTIONS] -- A... -- B...
//
// A side is one command, or several joined by a separate "&&" argument, run
// one after the other without a shell (a shell's own start would count
// against that side). "%RUN%" in an argument becomes the number of the run,
// counted over both sides from 1, so that a command can be made to change
// something every time.
//
// Options:
//   --runs N       timed pairs (default 5), after --warmup N untimed pairs (1)
//   --mapped       time each start until its first top-level window is mapped
//                  on the X display DISPLAY names, then let it settle for
//                  --settle-ms MS (300) and end it with SIGTERM; the peak
//                  memory is that of the start and the settling
//   --timeout S    give up on a start whose window has not mapped after S
//                  seconds (30)
//   --fresh-xdg    give each process an empty XDG_CONFIG_HOME and
//                  XDG_RUNTIME_DIR of its own, removed afterwards
//   --ok-status N  count exit status N as a success too (diff and cmp say 1
//                  for files that differ)
//   --out FILE     write the figures there, one "KEY VALUE" line each: a_wall,
//                  a_cpu, a_maxrss_kib (medians), a_walls (every run), a_name
//                  (the first mapped window's name), the same for b, and
//                  ratio_wall, ratio_maxrss (A's median over B's)
//
// Exit status 0 when every run succeeded, 1 when a command failed (or never
// mapped a window), 2 for wrong arguments.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef MIRED_BENCH_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace {

using TCommand = std::vector<std::string>;

struct TSide {
    std::vector<TCommand> Commands;
    std::vector<double> Wall;       // seconds
    std::vector<double> Cpu;        // seconds, user + system
    std::vector<double> MaxRss;     // KiB
    std::vector<std::string> Names; // of the mapped windows
};

struct TOptions {
    int Runs = 5;
    int Warmup = 1;
    bool Mapped = false;
    int SettleMs = 300;
    double Timeout = 30;
    bool FreshXdg = false;
    std::string Out;
};

struct TRun {
    bool Ok = false;
    double Wall = 0;
    double Cpu = 0;
    double MaxRss = 0;
    std::string Name;
};

int RunNumber = 0;

double Now() {
    timespec Time{};
    ::clock_gettime(CLOCK_MONOTONIC, &Time);
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_nsec) * 1e-9;
}

double Seconds(const timeval& Time) {
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) * 1e-6;
}

std::string Substitute(const std::string& Argument) {
    std::string Text = Argument;
    const std::string Mark = "%RUN%";
    for (std::size_t At = Text.find(Mark); At != std::string::npos; At = Text.find(Mark, At))
        Text.replace(At, Mark.size(), std::to_string(RunNumber));
    return Text;
}

int RemoveEntry(const char* Path, const struct stat*, int, FTW*) {
    return ::remove(Path);
}

// An empty configuration and runtime folder for one process.
class TFreshXdg {
public:
    explicit TFreshXdg(bool Wanted) {
        if (!Wanted)
            return;
        const char* TempDir = std::getenv("TMPDIR");
        std::string Pattern =
            std::string(TempDir && *TempDir ? TempDir : "/tmp") + "/procbench-XXXXXX";
        if (::mkdtemp(Pattern.data()) == nullptr) {
            std::perror("procbench: mkdtemp");
            std::exit(1);
        }
        FTop = Pattern;
        Config = FTop + "/config";
        Runtime = FTop + "/runtime";
        if (::mkdir(Config.c_str(), 0700) != 0 || ::mkdir(Runtime.c_str(), 0700) != 0) {
            std::perror("procbench: mkdir");
            std::exit(1);
        }
    }
    ~TFreshXdg() {
        if (!FTop.empty())
            ::nftw(FTop.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TFreshXdg(const TFreshXdg&) = delete;
    TFreshXdg& operator=(const TFreshXdg&) = delete;

    std::string Config;
    std::string Runtime;

private:
    std::string FTop;
};

// Starts Command with stdin and stdout on /dev/null; stderr stays ours.
pid_t Start(const TCommand& Command, const TFreshXdg& Xdg) {
    std::vector<std::string> Arguments;
    for (const std::string& Argument : Command)
        Arguments.push_back(Substitute(Argument));
    std::vector<char*> Argv;
    for (std::string& Argument : Arguments)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    const pid_t Child = ::fork();
    if (Child < 0) {
        std::perror("procbench: fork");
        std::exit(1);
    }
    if (Child == 0) {
        const int Null = ::open("/dev/null", O_RDWR);
        if (Null >= 0) {
            ::dup2(Null, 0);
            ::dup2(Null, 1);
            if (Null > 2)
                ::close(Null);
        }
        if (!Xdg.Config.empty()) {
            ::setenv("XDG_CONFIG_HOME", Xdg.Config.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", Xdg.Runtime.c_str(), 1);
        }
        ::execvp(Argv[0], Argv.data());
        std::fprintf(stderr, "procbench: cannot run %s: %s\n", Argv[0], std::strerror(errno));
        ::_exit(127);
    }
    return Child;
}

// An exit status other than 0 that counts as a success (--ok-status).
int OkStatus = 0;

bool Finish(pid_t Child, TRun& Run, bool KilledIsOk) {
    int WaitStatus = 0;
    rusage Usage{};
    while (::wait4(Child, &WaitStatus, 0, &Usage) < 0) {
        if (errno != EINTR) {
            std::perror("procbench: wait4");
            return false;
        }
    }
    Run.Cpu += Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
    Run.MaxRss = std::max(Run.MaxRss, static_cast<double>(Usage.ru_maxrss));
    if (WIFEXITED(WaitStatus) &&
        (WEXITSTATUS(WaitStatus) == 0 || WEXITSTATUS(WaitStatus) == OkStatus))
        return true;
    if (KilledIsOk && WIFSIGNALED(WaitStatus) && WTERMSIG(WaitStatus) == SIGTERM)
        return true;
    if (WIFEXITED(WaitStatus))
        std::fprintf(stderr, "procbench: exit status %d\n", WEXITSTATUS(WaitStatus));
    else if (WIFSIGNALED(WaitStatus))
        std::fprintf(stderr, "procbench: ended by signal %d\n", WTERMSIG(WaitStatus));
    return false;
}

TRun RunSequence(const TSide& Side, const TOptions& Options) {
    TRun Run;
    ++RunNumber;
    const TFreshXdg Xdg(Options.FreshXdg);
    const double Begin = Now();
    for (const TCommand& Command : Side.Commands) {
        if (!Finish(Start(Command, Xdg), Run, false))
            return Run;
    }
    Run.Wall = Now() - Begin;
    Run.Ok = true;
    return Run;
}

#ifdef MIRED_BENCH_X11

Display* TheDisplay = nullptr;

std::string WindowName(Window Id) {
    const Atom NetWmName = XInternAtom(TheDisplay, "_NET_WM_NAME", False);
    const Atom Utf8 = XInternAtom(TheDisplay, "UTF8_STRING", False);
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0;
    unsigned long After = 0;
    unsigned char* Data = nullptr;
    std::string Name;
    if (XGetWindowProperty(TheDisplay, Id, NetWmName, 0, 1024, False, Utf8, &Type, &Format, &Count,
                           &After, &Data) == Success &&
        Data != nullptr) {
        Name.assign(reinterpret_cast<const char*>(Data), Count);
        XFree(Data);
    }
    if (Name.empty()) {
        char* Plain = nullptr;
        if (XFetchName(TheDisplay, Id, &Plain) != 0 && Plain != nullptr) {
            Name = Plain;
            XFree(Plain);
        }
    }
    return Name;
}

void Settle(double Until) {
    while (Now() < Until) {
        while (XPending(TheDisplay) > 0) {
            XEvent Event;
            XNextEvent(TheDisplay, &Event);
        }
        ::usleep(5000);
    }
}

TRun RunMapped(const TSide& Side, const TOptions& Options) {
    TRun Run;
    ++RunNumber;
    const TFreshXdg Xdg(Options.FreshXdg);
    const Window Root = DefaultRootWindow(TheDisplay);
    XSync(TheDisplay, False);
    while (XPending(TheDisplay) > 0) {
        XEvent Event;
        XNextEvent(TheDisplay, &Event);
    }
    const double Begin = Now();
    const pid_t Child = Start(Side.Commands.front(), Xdg);
    Window Mapped = None;
    while (Mapped == None) {
        while (Mapped == None && XPending(TheDisplay) > 0) {
            XEvent Event;
            XNextEvent(TheDisplay, &Event);
            if (Event.type == MapNotify && Event.xmap.event == Root &&
                !Event.xmap.override_redirect)
                Mapped = Event.xmap.window;
        }
        if (Mapped != None)
            break;
        int WaitStatus = 0;
        if (::waitpid(Child, &WaitStatus, WNOHANG) == Child) {
            std::fprintf(stderr, "procbench: %s ended before it mapped a window\n",
                         Side.Commands.front().front().c_str());
            return Run;
        }
        if (Now() - Begin > Options.Timeout) {
            std::fprintf(stderr, "procbench: no window mapped within %.0f s\n", Options.Timeout);
            ::kill(Child, SIGKILL);
            Finish(Child, Run, false);
            return Run;
        }
        pollfd Poll{ConnectionNumber(TheDisplay), POLLIN, 0};
        ::poll(&Poll, 1, 2);
    }
    Run.Wall = Now() - Begin;
    Run.Name = WindowName(Mapped);
    Settle(Now() + Options.SettleMs / 1000.0);
    ::kill(Child, SIGTERM);
    Run.Ok = Finish(Child, Run, true);
    return Run;
}

#endif

double Median(std::vector<double> Values) {
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const std::size_t Middle = Values.size() / 2;
    return Values.size() % 2 ? Values[Middle] : (Values[Middle - 1] + Values[Middle]) / 2;
}

bool RunOnce(TSide& Side, const TOptions& Options, bool Keep) {
    TRun Run;
#ifdef MIRED_BENCH_X11
    Run = Options.Mapped ? RunMapped(Side, Options) : RunSequence(Side, Options);
#else
    Run = RunSequence(Side, Options);
#endif
    if (!Run.Ok)
        return false;
    if (Keep) {
        Side.Wall.push_back(Run.Wall);
        Side.Cpu.push_back(Run.Cpu);
        Side.MaxRss.push_back(Run.MaxRss);
        Side.Names.push_back(Run.Name);
    }
    return true;
}

// One "KEY VALUE" line per figure, for the shell to read.
void WriteSide(std::FILE* Out, const char* Key, const TSide& Side) {
    std::fprintf(Out, "%s_wall %.9g\n%s_cpu %.9g\n%s_maxrss_kib %.9g\n", Key, Median(Side.Wall),
                 Key, Median(Side.Cpu), Key, Median(Side.MaxRss));
    std::fprintf(Out, "%s_walls", Key);
    for (const double Wall : Side.Wall)
        std::fprintf(Out, " %.6f", Wall);
    std::fprintf(Out, "\n");
    if (!Side.Names.empty() && !Side.Names.front().empty())
        std::fprintf(Out, "%s_name %s\n", Key, Side.Names.front().c_str());
}

[[noreturn]] void Usage() {
    std::fprintf(stderr, "usage: procbench [--runs N] [--warmup N] [--mapped] [--settle-ms MS] "
                         "[--timeout S] [--fresh-xdg] [--out FILE] -- A... -- B...\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    TOptions Options;
    TSide Sides[2];
    int Arg = 1;
    const auto Value = [&](const char* Name) -> std::string {
        if (Arg + 1 >= argc) {
            std::fprintf(stderr, "procbench: %s needs a value\n", Name);
            Usage();
        }
        return argv[++Arg];
    };
    for (; Arg < argc; ++Arg) {
        const std::string Option = argv[Arg];
        if (Option == "--")
            break;
        if (Option == "--runs")
            Options.Runs = std::atoi(Value("--runs").c_str());
        else if (Option == "--warmup")
            Options.Warmup = std::atoi(Value("--warmup").c_str());
        else if (Option == "--mapped")
            Options.Mapped = true;
        else if (Option == "--settle-ms")
            Options.SettleMs = std::atoi(Value("--settle-ms").c_str());
        else if (Option == "--timeout")
            Options.Timeout = std::atof(Value("--timeout").c_str());
        else if (Option == "--fresh-xdg")
            Options.FreshXdg = true;
        else if (Option == "--out")
            Options.Out = Value("--out");
        else if (Option == "--ok-status")
            OkStatus = std::atoi(Value("--ok-status").c_str());
        else
            Usage();
    }
    int Side = -1;
    for (; Arg < argc; ++Arg) {
        const std::string Word = argv[Arg];
        if (Word == "--") {
            if (++Side > 1)
                Usage();
            Sides[Side].Commands.emplace_back();
        } else if (Word == "&&" && Side >= 0) {
            Sides[Side].Commands.emplace_back();
        } else if (Side >= 0) {
            Sides[Side].Commands.back().push_back(Word);
        }
    }
    if (Side != 1 || Options.Runs < 1 || Options.Warmup < 0)
        Usage();
    for (const TSide& Each : Sides)
        for (const TCommand& Command : Each.Commands)
            if (Command.empty())
                Usage();

    if (Options.Mapped) {
#ifdef MIRED_BENCH_X11
        for (const TSide& Each : Sides)
            if (Each.Commands.size() != 1) {
                std::fprintf(stderr, "procbench: --mapped times one command per side\n");
                return 2;
            }
        TheDisplay = XOpenDisplay(nullptr);
        if (TheDisplay == nullptr) {
            std::fprintf(stderr, "procbench: cannot open the X display\n");
            return 1;
        }
        XSelectInput(TheDisplay, DefaultRootWindow(TheDisplay), SubstructureNotifyMask);
#else
        std::fprintf(stderr, "procbench: built without X11, --mapped is not available\n");
        return 2;
#endif
    }

    for (int Pair = 0; Pair < Options.Warmup + Options.Runs; ++Pair) {
        const bool Keep = Pair >= Options.Warmup;
        for (TSide& Each : Sides)
            if (!RunOnce(Each, Options, Keep))
                return 1;
    }

    const double WallRatio = Median(Sides[0].Wall) / Median(Sides[1].Wall);
    const double RssRatio = Median(Sides[0].MaxRss) / Median(Sides[1].MaxRss);
    std::printf("A: %.6f s wall, %.6f s CPU, %.0f KiB peak\n", Median(Sides[0].Wall),
                Median(Sides[0].Cpu), Median(Sides[0].MaxRss));
    std::printf("B: %.6f s wall, %.6f s CPU, %.0f KiB peak\n", Median(Sides[1].Wall),
                Median(Sides[1].Cpu), Median(Sides[1].MaxRss));
    std::printf("A/B: %.3f wall, %.3f peak memory (medians of %d pairs)\n", WallRatio, RssRatio,
                Options.Runs);
    if (!Options.Out.empty()) {
        std::FILE* Out = std::fopen(Options.Out.c_str(), "w");
        if (Out == nullptr) {
            std::fprintf(stderr, "procbench: cannot write %s\n", Options.Out.c_str());
            return 1;
        }
        WriteSide(Out, "a", Sides[0]);
        WriteSide(Out, "b", Sides[1]);
        std::fprintf(Out, "pairs %d\nratio_wall %.9g\nratio_maxrss %.9g\n", Options.Runs, WallRatio,
                     RssRatio);
        if (std::fclose(Out) != 0) {
            std::fprintf(stderr, "procbench: cannot write %s\n", Options.Out.c_str());
            return 1;
        }
    }
    return 0;
}
