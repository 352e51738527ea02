/*
 * Runs child programs and handles files for the reliability tests. ForkExec starts a child for
 * both RunProgram, which captures its output and enforces a time limit, and StartProgram, whose
 * caller must later hand the pid to WaitProgram. The file helpers read and write whole files as
 * byte strings, so that a test can compare a save before and after a command. A broken test
 * environment, such as a failed fork, aborts the test program through Die, while a child's own
 * failure comes back in TRunResult for the test to judge.
 */
#include "tests/reliability/support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <system_error>

#include "run_as.h"

extern char** environ;

namespace {

// Reports errno, so it has to be called before anything else can overwrite the failing call's
// value.
[[noreturn]] void Die(const std::string& What) {
    std::fprintf(stderr, "reliability tests: %s: %s\n", What.c_str(), std::strerror(errno));
    std::abort();
}

std::string ReadAll(int Fd) {
    std::string Text;
    // A child writing through a duplicate of Fd shares its file offset and leaves it at the end of
    // the output; without the rewind nothing would be read.
    lseek(Fd, 0, SEEK_SET);
    char Buffer[65536];
    for (;;) {
        const ssize_t n = read(Fd, Buffer, sizeof Buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        Text.append(Buffer, static_cast<std::size_t>(n));
    }
    return Text;
}

// The pointers lead into Texts itself, which must outlive them unchanged. The closing null is the
// end mark that exec expects.
std::vector<char*> CStrings(std::vector<std::string>& Texts) {
    std::vector<char*> Pointers;
    for (auto& Text : Texts)
        Pointers.push_back(Text.data());
    Pointers.push_back(nullptr);
    return Pointers;
}

// Only async-signal-safe calls between fork and exec: the test programs may
// run threads (GoogleTest does not, ASan may).
pid_t ForkExec(std::vector<std::string> Argv, std::vector<std::string> Environment, int In, int Out,
               int Err, std::optional<uid_t> User) {
    std::vector<std::string> Env;
    for (char** e = environ; *e; ++e)
        Env.emplace_back(*e);
    for (const auto& Extra : Environment) {
        // The name keeps its '=', so that "HOME=/x" replaces "HOME=..." but not "HOMEPAGE=...".
        // Each entry therefore needs an '='.
        const std::string Name = Extra.substr(0, Extra.find('=') + 1);
        Env.erase(std::remove_if(
                      Env.begin(), Env.end(),
                      [&](const std::string& e) { return e.compare(0, Name.size(), Name) == 0; }),
                  Env.end());
        Env.push_back(Extra);
    }
    std::vector<char*> ArgvC = CStrings(Argv);
    std::vector<char*> EnvC = CStrings(Env);
    // Everything that allocates or opens is done before the fork, which leaves the child only dup2
    // and ExecAs.
    const int Null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int Program = OpenProgramFor(ArgvC[0], User);
    const pid_t Pid = fork();
    if (Pid < 0)
        Die("fork");
    if (Pid == 0) {
        // dup2 clears close-on-exec on the new descriptor, so 0, 1 and 2 survive the exec while
        // the originals, if opened with that flag, do not leak into the program.
        dup2(In >= 0 ? In : Null, 0);
        dup2(Out >= 0 ? Out : Null, 1);
        dup2(Err >= 0 ? Err : Null, 2);
        ExecAs(Program, ArgvC.data(), EnvC.data(), User);
    }
    close(Null);
    if (Program >= 0)
        close(Program);
    return Pid;
}

} // namespace

// Gives nullopt for a file that cannot be opened or is not a regular one, which keeps a missing
// file distinct from an empty one.
std::optional<std::string> ReadBytes(const std::string& Path) {
    const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return std::nullopt;
    struct stat Info;
    if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        close(Fd);
        return std::nullopt;
    }
    std::string Bytes = ReadAll(Fd);
    close(Fd);
    return Bytes;
}

// Overwrites the file in place: an existing file keeps its inode and mode, and 0644 less the umask
// applies only to a new one.
void WriteBytes(const std::string& Path, const std::string& Bytes) {
    const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0)
        Die("open " + Path);
    std::size_t Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t n = write(Fd, Bytes.data() + Done, Bytes.size() - Done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Die("write " + Path);
        Done += static_cast<std::size_t>(n);
    }
    close(Fd);
}

// Sorted because directory order is unspecified; a directory that cannot be opened gives an empty
// list.
std::vector<std::string> ListNames(const std::string& Dir) {
    std::vector<std::string> Names;
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir, Error))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

void EmptyDir(const std::string& Dir) {
    std::error_code Ignored;
    // The names are collected before the first removal, so no directory is changed while it is
    // being iterated. Dir itself stays.
    for (const auto& Name : ListNames(Dir))
        std::filesystem::remove_all(Dir + "/" + Name, Ignored);
}

::testing::AssertionResult SameBytes(const std::optional<std::string>& Actual,
                                     const std::string& Expected) {
    if (!Actual)
        return ::testing::AssertionFailure() << "missing, expected " << Expected.size() << " bytes";
    if (*Actual == Expected)
        return ::testing::AssertionSuccess();
    // For "abc" against "abd" this stops at 2; if one text is the start of the other, it stops at
    // the shorter one's length.
    std::size_t At = 0;
    while (At < Actual->size() && At < Expected.size() && (*Actual)[At] == Expected[At])
        ++At;
    return ::testing::AssertionFailure() << Actual->size() << " bytes, expected " << Expected.size()
                                         << ", first difference at byte " << At;
}

::testing::AssertionResult Holds(const std::string& Path, const std::string& Expected) {
    return SameBytes(ReadBytes(Path), Expected) << " (" << Path << ")";
}

// The standard fixes mt19937's sequence, so a seed gives the same bytes on every run and platform.
std::string RandomBytes(std::size_t Size, std::uint32_t Seed) {
    std::mt19937 Random(Seed);
    std::string Bytes(Size, '\0');
    for (auto& b : Bytes)
        b = static_cast<char>(Random() & 0xFFu);
    return Bytes;
}

std::string TRunResult::Describe() const {
    // The timeout is tested first because a child killed for it also has a Signal.
    std::string Text = TimedOut ? std::string("timed out")
                       : Signal ? "signal " + std::to_string(Signal)
                                : "exit " + std::to_string(ExitCode);
    if (!Err.empty())
        Text += ", stderr: " + Err;
    return Text;
}

TRunResult RunProgram(const std::vector<std::string>& Argv, const TRunOptions& Options) {
    // Output goes to memory files instead of pipes: a child with much to say never blocks on a
    // full pipe, and both can be read after it has ended.
    const int Out = memfd_create("stdout", MFD_CLOEXEC);
    const int Err = memfd_create("stderr", MFD_CLOEXEC);
    if (Out < 0 || Err < 0)
        Die("memfd_create");
    const pid_t Pid = ForkExec(Argv, Options.Environment, -1, Out, Err, Options.User);
    bool TimedOut = false;
    // A pidfd becomes readable when the process ends, which lets poll wait with a limit. Where the
    // kernel offers none, the wait below has no limit.
    const int PidFd = static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
    if (PidFd >= 0) {
        struct pollfd Ready = {PidFd, POLLIN, 0};
        int n;
        while ((n = poll(&Ready, 1, Options.TimeoutSeconds * 1000)) < 0 && errno == EINTR) {
        }
        if (n == 0) {
            // The child has not been reaped yet, so its pid cannot have passed to another process.
            kill(Pid, SIGKILL);
            TimedOut = true;
        }
        close(PidFd);
    }
    TRunResult Result = WaitProgram(Pid);
    Result.TimedOut = TimedOut;
    Result.Out = ReadAll(Out);
    Result.Err = ReadAll(Err);
    close(Out);
    close(Err);
    return Result;
}

// A descriptor of -1 means /dev/null, and stderr always goes there. InFd and OutFd stay open in
// the caller, who still has to close them.
pid_t StartProgram(const std::vector<std::string>& Argv, int InFd, int OutFd) {
    return ForkExec(Argv, {}, InFd, OutFd, -1, std::nullopt);
}

// Reaps the child, so it works once per pid: a second call would fail with ECHILD and abort.
TRunResult WaitProgram(pid_t Pid) {
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0)
        if (errno != EINTR)
            Die("waitpid");
    TRunResult Result;
    if (WIFEXITED(Status))
        Result.ExitCode = WEXITSTATUS(Status);
    else if (WIFSIGNALED(Status))
        Result.Signal = WTERMSIG(Status);
    return Result;
}

bool IsRoot() {
    return geteuid() == 0;
}

uid_t UnprivilegedUser() {
    const struct passwd* Nobody = getpwnam("nobody");
    return Nobody ? Nobody->pw_uid : 65534;
}

bool System(const std::vector<std::string>& Argv, std::string* Err) {
    std::vector<std::string> Full = Argv;
    // A bare name is looked up in these four directories, not in PATH; one found in none of them
    // is passed on as it stands.
    if (!Full.empty() && Full[0].find('/') == std::string::npos) {
        for (const char* Dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
            if (access((Dir + Full[0]).c_str(), X_OK) == 0) {
                Full[0] = Dir + Full[0];
                break;
            }
        }
    }
    const TRunResult Result = RunProgram(Full);
    if (Err)
        *Err = Result.Err;
    return Result.ExitCode == 0;
}

// Lists the calls of the process on the first matching line, numbered per name: from "12 openat(",
// "13 read(", "12 openat(" come openat 1 and openat 2. Signal, exit and "resumed" lines do not
// match the pattern, so a call split over two lines counts once.
std::vector<TCall> ParseCalls(const std::string& Log) {
    static const std::regex Start(R"(^(\d+) +([a-z_0-9]+)\()");
    std::vector<TCall> Calls;
    std::map<std::string, int> Seen;
    std::string MainPid;
    std::istringstream Lines(Log);
    std::string Line;
    std::smatch Match;
    while (std::getline(Lines, Line)) {
        if (!std::regex_search(Line, Match, Start))
            continue;
        if (MainPid.empty())
            MainPid = Match[1].str();
        if (Match[1].str() != MainPid)
            continue;
        TCall Call;
        Call.Name = Match[2].str();
        Call.Occurrence = ++Seen[Call.Name];
        Call.Line = Line;
        Calls.push_back(std::move(Call));
    }
    return Calls;
}
