#include "components/file_lock.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "components/file_lock_common.h"
#include "components/private_folder.h"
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
// - A folder is locked the same way, on a descriptor of its own (the lock
//   belongs to the open file description): nothing is created in it.
// - Only the one try at the lock is here; the wait for it, with its deadline
//   and its messages, is file_lock_common.cpp's, the same on Windows.

namespace {

FileLockSystem::TTry LockOpened(int Fd, int& Error) {
    if (SafeFile::RetryOnEintr([&] { return ::flock(Fd, LOCK_EX | LOCK_NB); }) == 0)
        return FileLockSystem::TTry::Held;
    Error = errno;
    ::close(Fd);
    return Error == EWOULDBLOCK ? FileLockSystem::TTry::Busy : FileLockSystem::TTry::Failed;
}

std::string CommandName(const std::string& Pid) {
    std::ifstream In("/proc/" + Pid + "/comm");
    std::string Name;
    std::getline(In, Name);
    return Name;
}

// The holders of locks on the file St describes, from the kernel's table:
// "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" (device in hex). A
// waiter's line ("1: -> FLOCK ...") is no holder. Where the device does not
// match (some file systems give stat another number than the table), the
// inode alone is taken.
std::string Holders(const struct stat& St) {
    std::ifstream In("/proc/locks");
    std::vector<std::string> OnDevice, OnInode;
    std::ostringstream Device;
    Device << std::hex;
    Device.width(2);
    Device.fill('0');
    Device << major(St.st_dev) << ':';
    Device.width(2);
    Device << minor(St.st_dev);
    const std::string Inode = std::to_string(St.st_ino);
    for (std::string Line; std::getline(In, Line);) {
        std::istringstream Words(Line);
        std::string Number, Kind, Mode, Access, Pid, Where;
        Words >> Number >> Kind;
        if (Kind == "->")
            continue;
        Words >> Mode >> Access >> Pid >> Where;
        const std::size_t Colon = Where.rfind(':');
        if (Colon == std::string::npos || Where.substr(Colon + 1) != Inode || Pid.empty() ||
            Pid[0] == '-')
            continue;
        const std::string Name = CommandName(Pid);
        const std::string Text = "process " + Pid + (Name.empty() ? "" : ", " + Name) +
                                 (Access == "READ" ? ", shared" : "");
        OnInode.push_back(Text);
        if (Where.substr(0, Colon) == Device.str())
            OnDevice.push_back(Text);
    }
    const std::vector<std::string>& Found = OnDevice.empty() ? OnInode : OnDevice;
    std::string Text;
    for (std::size_t i = 0; i < Found.size() && i < 3; ++i)
        Text += (i == 0 ? "" : "; ") + Found[i];
    if (Found.size() > 3)
        Text += "; " + std::to_string(Found.size() - 3) + " more";
    return Text;
}

} // namespace

namespace FileLockSystem {

TTry TryFile(const std::string& FileName, std::intptr_t& Handle, int& Error) {
    // A write-only save may still be locked; a FIFO must not hang the open.
    int Fd = SafeFile::RetryOnEintr(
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
    const TTry Try = LockOpened(Fd, Error);
    if (Try != TTry::Held)
        return Try;
    struct stat Named {};
    if (::stat(FileName.c_str(), &Named) == 0 && Named.st_dev == Held.st_dev &&
        Named.st_ino == Held.st_ino) {
        Handle = Fd;
        return TTry::Held;
    }
    ::close(Fd);
    return TTry::Replaced;
}

TTry TryFolder(const TPrivateFolder& Folder, std::intptr_t& Handle, int& Error) {
    const int Fd = SafeFile::RetryOnEintr([&] {
        return ::openat(static_cast<int>(Folder.Handle()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (Fd < 0) {
        Error = errno;
        return TTry::Failed;
    }
    const TTry Try = LockOpened(Fd, Error);
    if (Try == TTry::Held)
        Handle = Fd;
    return Try;
}

void Unlock(std::intptr_t Handle) noexcept {
    ::close(static_cast<int>(Handle));
}

std::string HolderOfFile(const std::string& FileName) {
    struct stat St {};
    return ::stat(FileName.c_str(), &St) == 0 ? Holders(St) : std::string();
}

std::string HolderOfFolder(const TPrivateFolder& Folder) {
    struct stat St {};
    return ::fstat(static_cast<int>(Folder.Handle()), &St) == 0 ? Holders(St) : std::string();
}

} // namespace FileLockSystem
