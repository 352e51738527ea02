#pragma once

#include <string>

/// An advisory lock on a save file, held from the read of the file to the
/// replacement of it, so that two writers take turns: the second waits and
/// then reads what the first wrote. Only programs that take the same lock
/// (mired-cli) wait for each other; the game and other tools do not.
///
/// The lock is flock(2) on the save itself. A write replaces the save by a new
/// file (a rename), so a waiter may get the lock on the file that was
/// replaced: after every grant the name is checked to still be that file, and
/// the new one is locked instead when it is not. Nothing else is created in
/// the folder, so a folder the user may not write (the in-place write) and a
/// read-only file still lock, and no lock file can be planted or left behind.
class TSaveLock {
public:
    TSaveLock() = default;
    ~TSaveLock();
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

    /// Takes the lock on FileName (a symbolic link is followed), waiting at
    /// most TimeoutMs milliseconds for another holder to let go. True when it
    /// is held, and also when FileName cannot be opened at all (there is
    /// nothing to lock; reading it will fail and say why). False when the time
    /// ran out ("FILE is locked by another program; gave up after N s") or
    /// the lock failed; ErrMsg then says so and ErrCode holds the errno.
    bool Acquire(const std::string& FileName, int TimeoutMs);

    /// Lets go of the lock (also done by the destructor).
    void Release() noexcept;

    bool Held() const noexcept { return FFd >= 0; }

    std::string ErrMsg;
    int ErrCode = 0;

private:
    int FFd = -1;
};
