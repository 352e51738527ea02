#pragma once

#include <string>

/// Internal to TSaveLock: one try at the lock, without waiting, is each
/// system's own (save_lock.cpp: flock(2); save_lock_win.cpp: LockFileEx);
/// the wait, its deadline and the messages are Acquire's, the same on both.
namespace SaveLockSystem {

enum class TTry {
    Held,     ///< locked, and the name still names the locked file; Fd holds it
    NoFile,   ///< the name opens no regular file: there is nothing to lock
    Unopened, ///< the name opens nothing just now (missing, or held without
              ///< sharing): perhaps a writer replacing it; try again shortly
    Busy,     ///< another holder has the lock
    Replaced, ///< locked, but the name now names another file; let go again
    Failed,   ///< the lock itself failed; Error holds the errno value
};

/// One try at the lock on FileName (a symbolic link is followed).
TTry TryLock(const std::string& FileName, int& Fd, int& Error);

/// Lets go of the lock Fd that TryLock gave.
void Unlock(int Fd) noexcept;

} // namespace SaveLockSystem
