#include "components/save_lock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/safe_file.h"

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
// - The wait polls with LOCK_NB and short sleeps, so that a time limit needs
//   no signal (an alarm would reach the whole process).

TSaveLock::~TSaveLock() {
    Release();
}

void TSaveLock::Release() noexcept {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
}

bool TSaveLock::Acquire(const std::string& FileName, int TimeoutMs) {
    Release();
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs < 0 ? 0 : TimeoutMs);
    auto Pause = std::chrono::milliseconds(1);
    for (;;) {
        // A write-only save may still be locked; a FIFO must not hang the open.
        int Fd = SafeFile::RetryOnEintr(
            [&] { return ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
        if (Fd < 0 && errno == EACCES)
            Fd = SafeFile::RetryOnEintr([&] {
                return ::open(FileName.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            });
        if (Fd < 0)
            return true;
        struct stat Held {};
        if (::fstat(Fd, &Held) != 0 || !S_ISREG(Held.st_mode)) {
            ::close(Fd);
            return true;
        }
        if (SafeFile::RetryOnEintr([&] { return ::flock(Fd, LOCK_EX | LOCK_NB); }) == 0) {
            struct stat Named {};
            if (::stat(FileName.c_str(), &Named) == 0 && Named.st_dev == Held.st_dev &&
                Named.st_ino == Held.st_ino) {
                FFd = Fd;
                return true;
            }
            // Replaced while we waited: the lock that counts is the new file's.
            ::close(Fd);
            continue;
        }
        const int Error = errno;
        ::close(Fd);
        if (Error != EWOULDBLOCK) {
            ErrCode = Error;
            ErrMsg = FileName + " cannot be locked";
            return false;
        }
        if (std::chrono::steady_clock::now() >= Deadline) {
            ErrCode = EWOULDBLOCK;
            ErrMsg = FileName + " is locked by another program; gave up after " +
                     std::to_string(TimeoutMs / 1000) +
                     (TimeoutMs % 1000 != 0 ? "." + std::to_string(TimeoutMs % 1000 / 100) : "") +
                     " s";
            return false;
        }
        std::this_thread::sleep_for(Pause);
        if (Pause < std::chrono::milliseconds(20))
            Pause *= 2;
    }
}
