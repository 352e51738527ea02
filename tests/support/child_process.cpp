/*
 * Starts a program with posix_spawn, its output on a pipe if asked, and collects its exit status.
 * The constructor leaves the process id and the pipe's read end to the other methods; after a
 * failed start Wait returns -1 at once. Read a large output before calling Wait, since a child
 * facing a full pipe blocks and never ends.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

extern char** environ;

TChildProcess::TChildProcess(const std::vector<std::string>& Argv, bool PipeStdout,
                             bool PipeStderr) {
    PipeStdout = PipeStdout || PipeStderr;
    std::vector<std::string> Words = Argv;
    // These point into Words, which must stay unchanged until the spawn.
    std::vector<char*> Pointers;
    for (std::string& Word : Words)
        Pointers.push_back(Word.data());
    Pointers.push_back(nullptr);
    int Pipe[2] = {-1, -1};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (PipeStdout) {
        // O_CLOEXEC closes both ends in the child; the copies made by dup2 stay open as its
        // output.
        if (::pipe2(Pipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << errno;
            posix_spawn_file_actions_destroy(&Actions);
            return;
        }
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
        if (PipeStderr)
            posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 2);
    }
    pid_t Pid = 0;
    const int Error = ::posix_spawn(&Pid, Pointers[0], &Actions, nullptr, Pointers.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // While this process held the write end, ReadByte would never see the end.
    if (PipeStdout) {
        ::close(Pipe[1]);
        FRead = Pipe[0];
    }
    if (Error != 0) {
        ADD_FAILURE() << "cannot start " << Argv[0] << ": " << Error;
        return;
    }
    FPid = static_cast<unsigned long>(Pid);
    FStarted = true;
}

TChildProcess::~TChildProcess() {
    if (FStarted && !FEnded)
        ::kill(static_cast<pid_t>(FPid), SIGKILL);
    Wait();
    if (FRead >= 0)
        ::close(FRead);
}

int TChildProcess::ReadByte() {
    unsigned char Byte = 0;
    for (;;) {
        const ssize_t Got = FRead >= 0 ? ::read(FRead, &Byte, 1) : 0;
        if (Got == 1)
            return Byte;
        if (Got < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

int TChildProcess::Wait() {
    if (!FStarted || FEnded)
        return FStatus;
    int Status = 0;
    while (::waitpid(static_cast<pid_t>(FPid), &Status, 0) < 0) {
        if (errno != EINTR)
            return FStatus;
    }
    FEnded = true;
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    FStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    return FStatus;
}
