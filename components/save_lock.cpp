#include "components/save_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/safe_file.h"
#include "components/save_lock_common.h"

// Why flock(2) on the save and not a lock file beside it:
//
// - A lock file needs a new entry in the save's folder: a folder the user may
//   not write (where the save is written in place) could not be locked, a
//   killed run would leave the file behind, and in a folder others may write
//   the lock file's name could be planted as a link or held forever by them.
// - The save itself is there in every case the write is. Its one catch is
//   the rename: the writer replaces the file it locked by a new one, so a
//   waiter that opened the old file gets a lock nobody else will ask for. The
//   waiter therefore compares the file it holds with what the name names now
//   (device and inode) and, when they differ, lets go and locks the new one.
//   The lock is let go only after the rename, so the next writer always reads
//   the file as the last one left it.
// - Only the one try at the lock is here; the wait for it, with its deadline
//   and its messages, is save_lock_common.cpp's, the same on Windows.

namespace SaveLockSystem {

TTry TryLock(const std::string& FileName, int& Fd, int& Error) {
    // A write-only save may still be locked; a FIFO must not hang the open.
    Fd = SafeFile::RetryOnEintr(
        [&] { return ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (Fd < 0 && errno == EACCES)
        Fd = SafeFile::RetryOnEintr(
            [&] { return ::open(FileName.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (Fd < 0)
        return TTry::NoFile;
    struct stat Held {};
    if (::fstat(Fd, &Held) != 0 || !S_ISREG(Held.st_mode)) {
        ::close(Fd);
        return TTry::NoFile;
    }
    if (SafeFile::RetryOnEintr([&] { return ::flock(Fd, LOCK_EX | LOCK_NB); }) == 0) {
        struct stat Named {};
        if (::stat(FileName.c_str(), &Named) == 0 && Named.st_dev == Held.st_dev &&
            Named.st_ino == Held.st_ino)
            return TTry::Held;
        ::close(Fd);
        return TTry::Replaced;
    }
    Error = errno;
    ::close(Fd);
    return Error == EWOULDBLOCK ? TTry::Busy : TTry::Failed;
}

void Unlock(int Fd) noexcept {
    ::close(Fd);
}

} // namespace SaveLockSystem
