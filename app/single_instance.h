#pragma once

#include <string>

/// The single-instance guard "AppMutex": an object that the first copy of the
/// program creates under a fixed name, that a second copy of the same user's
/// session detects, and that ceases to exist with the first copy's process,
/// however that process ends (kill -9 included).
///
/// Form. A lock file "AppMutex.mired" in a directory private to the user:
///   - $XDG_RUNTIME_DIR when it is set to an absolute path of a real directory
///     owned by the user with no access for group or others (the session's
///     runtime directory, as the desktop's login sets it up);
///   - otherwise the directory /tmp/mired-<uid>, created with mode 0700 when
///     missing. It is opened without following a symbolic link and checked
///     through that descriptor: a real directory, owned by the user, no
///     access for group or others. Anything else is refused, because
///     somebody else made it.
/// The file is opened with O_CREAT | O_CLOEXEC | O_NOFOLLOW (mode 0600) and
/// locked with flock(LOCK_EX | LOCK_NB). The lock is the mutex, not the file:
/// the file may stay behind, but the kernel drops the lock when the last
/// descriptor goes, that is when the process ends in whatever way. Testing
/// and creating are one atomic step (the flock call), so of two copies
/// started at the same instant exactly one gets the lock.
///
/// Scope. One user's session, like a named mutex without a global prefix:
/// another user has another directory, and cannot take this user's name,
/// since neither directory form can be made or written by anybody else.
///
/// When the guard cannot be set up at all (a refused directory, a file
/// system without flock, ...) the result is Unavailable with the reason in
/// ErrMsg(). The program then says so and runs unguarded: a copy that cannot
/// tell whether another runs must not refuse to start, or a stranger's
/// directory in /tmp could lock the user out of the program.
/// On Windows the guard is a named mutex, "Local\AppMutex.mired": a name in
/// the session's own namespace, created and tested in one CreateMutexW call
/// (ERROR_ALREADY_EXISTS: another copy holds it). The system closes the
/// handle however the process ends, and the mutex goes with the last handle.
/// A name taken by an object that is no mutex, or refused to this user,
/// makes the guard Unavailable.
class TAppMutex {
public:
    enum TState {
        Created,    ///< this copy holds the guard now
        Exists,     ///< another live copy holds it
        Unavailable ///< no guard could be set up; ErrMsg() says why
    };

    /// Tests for and creates the guard in one step, in the place described
    /// above for the current environment.
    static TAppMutex Acquire();

#ifdef _WIN32
    /// The mutex Name (in "Local\\..." or any other namespace) instead of
    /// the program's, for tests.
    static TAppMutex AcquireNamed(const std::string& Name);
#else
    /// The same with the places given instead of the environment, for
    /// tests: RuntimeDir stands for $XDG_RUNTIME_DIR (empty: not set),
    /// TempRoot for /tmp.
    static TAppMutex Acquire(const std::string& RuntimeDir, const std::string& TempRoot);
#endif

    TAppMutex(TAppMutex&& Other) noexcept;
    TAppMutex& operator=(TAppMutex&& Other) noexcept;
    TAppMutex(const TAppMutex&) = delete;
    TAppMutex& operator=(const TAppMutex&) = delete;

    /// Lets the guard go. The program keeps its guard until it ends; tests
    /// use this to end one holder without ending the process.
    ~TAppMutex();

    TState State() const {
        return FState;
    }

    /// The lock file's full name, whoever holds the lock; empty when no
    /// directory could be settled on. On Windows the mutex's name.
    const std::string& FileName() const {
        return FFileName;
    }

    /// Why the guard is Unavailable, in the user's language; empty otherwise.
    const std::string& ErrMsg() const {
        return FErrMsg;
    }

private:
    TAppMutex() = default;

    TState FState = Unavailable;
#ifdef _WIN32
    void* FHandle = nullptr; // the mutex's HANDLE
#else
    int FHandle = -1;
#endif
    std::string FFileName;
    std::string FErrMsg;
};
