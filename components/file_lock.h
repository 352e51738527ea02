#pragma once

#include <cstdint>
#include <string>

class TPrivateFolder;

/// An advisory, exclusive lock on a file or a folder, so that programs that
/// take the same lock take turns; those that do not (the game, other tools)
/// are not held up. POSIX: flock(2); Windows: LockFileEx.
///
/// The wait polls with short pauses up to a deadline. When the time runs out,
/// ErrMsg says so and, where the system tells (POSIX: /proc/locks), which
/// process holds the lock: "NAME is locked by another program (process 1234,
/// flock); gave up after 10 s". Holder() gives the same "process 1234, flock"
/// alone. A reader that holds a shared lock blocks the exclusive one just as
/// a writer does; the message names it all the same. A process is named only
/// when it exists and has the file open (its /proc/PID/fd shows it): the
/// table names whoever took the lock, which may have handed it on and ended,
/// its id since reused. Otherwise, and when the table is not read within
/// 0.2 s (it grows with every lock on the machine), the holder is "holder
/// unknown".
class TFileLock {
public:
    TFileLock() = default;
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    /// Takes the lock on the file FileName (a symbolic link is followed: on
    /// POSIX one hop at a time, the file itself opened without following one,
    /// as a replacement of it finds it),
    /// waiting at most TimeoutMs milliseconds for another holder to let go.
    /// A file that is replaced by a rename while it is waited for is locked
    /// in its new form: after every grant the name is checked to still be
    /// the file locked. True when the lock is held, and also when FileName
    /// opens no regular file at all (there is nothing to lock; reading it
    /// will fail and say why). False when the time ran out or the lock
    /// failed; ErrMsg then says so and ErrCode holds the errno value.
    bool AcquireFile(const std::string& FileName, int TimeoutMs);

    /// Takes the lock on Folder, which must be open, waiting as AcquireFile
    /// does. On Windows, where a folder cannot be locked, the lock is on the
    /// file ".lock" in it, made when missing. False, with ErrMsg, when the
    /// time ran out or the lock failed.
    bool AcquireFolder(const TPrivateFolder& Folder, int TimeoutMs);

    /// Lets go of the lock (also done by the destructor).
    void Release() noexcept;

    bool Held() const noexcept { return FHandle != -1; }

    /// The system's handle the lock is held on (-1 when none): for a file,
    /// open for reading where it may be read (POSIX: a descriptor; Windows: a
    /// HANDLE), so that the holder may read the file through it (SafeFile's
    /// LoadHeldHead) rather than open it again. Valid until Release.
    std::intptr_t Handle() const noexcept { return FHandle; }

    /// After a time-out: the holder, as far as the system tells ("process
    /// 1234, flock"; "process 1234" when its name cannot be read); empty when
    /// it does not tell.
    const std::string& Holder() const noexcept { return FHolder; }

    std::string ErrMsg;
    int ErrCode = 0;

private:
    std::intptr_t FHandle = -1;
    std::string FHolder;
};
