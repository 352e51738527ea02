#pragma once

#include <string>
#include <vector>

/// Another program started by a test and ended with the test: a writer
/// running beside another, or a holder of a file or a guard that is killed
/// as a crashed program dies.
class TChildProcess {
public:
    /// Starts Argv[0] (a path; names in UTF-8) with the arguments after it,
    /// the environment of this process and its stdin and stderr. Its stdout
    /// is a pipe ReadByte reads when PipeStdout, else this process's stdout;
    /// with PipeStderr its stderr goes into the same pipe. A program that
    /// cannot be started fails the test and is !Started(). On Windows the
    /// start is StartTestProcess's (start_process_win.h), which outlasts
    /// Wine's passing start failures.
    explicit TChildProcess(const std::vector<std::string>& Argv, bool PipeStdout = false,
                           bool PipeStderr = false);
    /// Kills the program when it still runs (it lets go of nothing itself),
    /// then waits for its end.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return FStarted; }
    /// The system's id of the process.
    unsigned long Pid() const { return FPid; }
    /// The next byte of its stdout, or -1 at its end (or without a pipe).
    int ReadByte();
    /// The rest of its piped output, up to its end.
    std::string ReadAll() {
        std::string Text;
        for (int Byte; (Byte = ReadByte()) >= 0;)
            Text += static_cast<char>(Byte);
        return Text;
    }
    /// Waits for its end: its exit status, 128 + the signal that ended it,
    /// or -1 when it never started.
    int Wait();

private:
    bool FStarted = false;
    bool FEnded = false;
    int FStatus = -1;
    unsigned long FPid = 0;
#ifdef _WIN32
    void* FProcess = nullptr; // HANDLEs
    void* FRead = nullptr;
#else
    int FRead = -1;
#endif
};

#ifdef _WIN32
/// One argument of a Windows command line as CommandLineToArgvW reads it
/// back: quoted, with the backslashes before a quote doubled.
std::wstring QuotedArgument(const std::string& Word);
#endif
