#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

// What the reliability tests share: temporary folders, whole-file reads and
// writes, and running a program the way a user or a script would, with its
// output and its end (exit status or signal) captured.

/// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadBytes(const std::string& Path);
/// Replaces a file with Bytes; aborts the test program when it cannot.
void WriteBytes(const std::string& Path, const std::string& Bytes);
/// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListNames(const std::string& Dir);
/// Removes a folder's content, leaving the folder.
void EmptyDir(const std::string& Dir);

/// Whether Actual is exactly Expected; a difference is described by the
/// lengths and the first differing byte, never by printing whole files.
::testing::AssertionResult SameBytes(const std::optional<std::string>& Actual,
                                     const std::string& Expected);
/// SameBytes on the content of the file Path.
::testing::AssertionResult Holds(const std::string& Path, const std::string& Expected);

/// Deterministic noise of Size bytes: a save file that is no game's.
std::string RandomBytes(std::size_t Size, std::uint32_t Seed);

struct TRunOptions {
    /// When set, the program runs under this user and group (needs root). It
    /// is started through a descriptor opened by this process, so the user
    /// needs no way into the program's folder.
    std::optional<uid_t> User;
    /// "NAME=VALUE" added to the environment.
    std::vector<std::string> Environment;
    /// A program still running after this long is killed (SIGKILL).
    int TimeoutSeconds = 120;
};

struct TRunResult {
    int ExitCode = -1; ///< the exit status, or -1 when ended by a signal
    int Signal = 0;    ///< the signal that ended it, or 0
    bool TimedOut = false;
    std::string Out;
    std::string Err;
    std::string Describe() const; ///< "exit 1" / "signal 9", and stderr
};

/// Runs Argv[0] (a path) with stdin from /dev/null and waits for it.
TRunResult RunProgram(const std::vector<std::string>& Argv, const TRunOptions& Options = {});

/// Starts Argv[0] without waiting, stdout into OutFd when >= 0, stdin from
/// InFd when >= 0 (else /dev/null), stderr to /dev/null. Returns its pid.
pid_t StartProgram(const std::vector<std::string>& Argv, int InFd = -1, int OutFd = -1);

/// Waits for Pid; the result has ExitCode/Signal only.
TRunResult WaitProgram(pid_t Pid);

/// One call of a traced program: the Occurrence-th call of Name.
struct TCall {
    std::string Name;
    int Occurrence = 0;
    std::string Line;
};

/// The calls of the first process in a strace -f log, counted per name as
/// strace counts them for when=.
std::vector<TCall> ParseCalls(const std::string& Log);

/// Whether this process may mount, chattr and run as another user.
bool IsRoot();

/// The user that the tests run unprivileged programs as (nobody).
uid_t UnprivilegedUser();

/// Runs a shell-free command line for setup (mount, chattr); true on exit 0.
bool System(const std::vector<std::string>& Argv, std::string* Err = nullptr);
