#pragma once

#ifndef _WIN32

#include <optional>

#include <fcntl.h>
#include <grp.h>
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
inline int OpenProgramFor(const char* Path, const std::optional<uid_t>& User) {
    return User ? ::open(Path, O_RDONLY | O_CLOEXEC) : -1;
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
