#pragma once

#ifndef _WIN32

#include <cstddef>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

/// Starting a program as another user (nobody), for the tests that meet the
/// permission bits as an ordinary user does. That user need not be able to
/// enter the folders on the program's path: a checkout in root's home folder
/// (mode 700) or in a private temporary folder. So the program is opened
/// here, by the test's own user, before the fork, and run from that
/// descriptor; its libraries are the system's.

/// The program at Path opened for running as another user, or -1 when User
/// is empty (it is then run by its name) or it does not open. Close it in the
/// parent once the child has been forked.
/// A program built under a umask that leaves others no right to run it
/// (077) is run from a copy in memory that anyone may run.
inline int OpenProgramFor(const char* Path, const std::optional<uid_t>& User) {
    if (!User)
        return -1;
    const int File = ::open(Path, O_RDONLY | O_CLOEXEC);
    struct stat Info;
    if (File < 0 || ::fstat(File, &Info) != 0 || (Info.st_mode & S_IXOTH) != 0)
        return File;
    const int Copy = ::memfd_create("mired-program", MFD_CLOEXEC);
    bool Copied = Copy >= 0 && ::fchmod(Copy, 0755) == 0;
    char Buffer[1 << 16];
    for (;;) {
        const ssize_t Got = Copied ? ::read(File, Buffer, sizeof Buffer) : 0;
        if (Got <= 0) {
            Copied = Copied && Got == 0;
            break;
        }
        for (ssize_t Done = 0; Copied && Done < Got;) {
            const ssize_t Put = ::write(Copy, Buffer + Done, static_cast<std::size_t>(Got - Done));
            Copied = Put > 0;
            Done += Put;
        }
    }
    ::close(File);
    if (!Copied) {
        if (Copy >= 0)
            ::close(Copy);
        return -1;
    }
    return Copy;
}

/// In the child after fork: takes User's identity (its own group as well, no
/// supplementary groups) when one is given, then runs Program (from
/// OpenProgramFor) or Argv[0]. Never returns: 126 when the identity cannot
/// be taken, 127 when the program cannot be run.
[[noreturn]] inline void ExecAs(int Program, char* const* Argv, char* const* Env,
                                const std::optional<uid_t>& User) {
    if (User) {
        const auto Group = static_cast<gid_t>(*User);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Group, Group, Group) != 0 ||
            ::setresuid(*User, *User, *User) != 0)
            ::_exit(126);
    }
    if (Program >= 0)
        ::fexecve(Program, Argv, Env);
    else
        ::execve(Argv[0], Argv, Env);
    ::_exit(127);
}

#endif
