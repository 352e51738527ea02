#include "components/file_lock.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include <dirent.h>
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

// The lookup of a holder has a time of its own, however long the kernel's
// lock table is: it is read while every lock on the machine waits for it, and
// it grows with every lock any user holds. The first block of the table and
// the first descriptors of a holder are read whatever the time, so that a
// machine too busy to give the lookup its time still names the holder of a
// lock among a few.
constexpr std::chrono::milliseconds LookupBudget(200);
constexpr int DescriptorsAlways = 256;
// Read a block at a time, so that each read holds the table only briefly.
constexpr std::size_t TableBlock = 64 * 1024;

using TClock = std::chrono::steady_clock;

// Whether process Pid exists and has the file St describes open, as far as
// this process may look (its own user's processes, or all of them as root):
// the lock table names the process that took a lock, which may have passed
// its descriptor on and ended (`exec 9<save; flock -s 9`), and whose id may
// since have gone to an innocent program. A process whose descriptors may not
// be seen, or that has none of the file, is not named.
bool HoldsOpen(const std::string& Pid, const struct stat& St, TClock::time_point Deadline) {
    const std::string Folder = "/proc/" + Pid + "/fd";
    DIR* Descriptors = ::opendir(Folder.c_str());
    if (Descriptors == nullptr)
        return false;
    bool Found = false;
    for (int Seen = 0; !Found && (Seen < DescriptorsAlways || TClock::now() < Deadline); ++Seen) {
        errno = 0;
        const dirent* Entry = ::readdir(Descriptors);
        if (Entry == nullptr)
            break;
        if (Entry->d_name[0] == '.')
            continue;
        struct stat Open {};
        Found = ::stat((Folder + "/" + Entry->d_name).c_str(), &Open) == 0 &&
                Open.st_dev == St.st_dev && Open.st_ino == St.st_ino;
    }
    ::closedir(Descriptors);
    return Found;
}

// The lines of the kernel's table that lock the inode St describes, read a
// block at a time until Deadline. False when the table could not be read
// whole in time (or at all): a holder may then be missing.
bool LockLines(const struct stat& St, TClock::time_point Deadline,
               std::vector<std::string>& Lines) {
    const int Fd =
        SafeFile::RetryOnEintr([] { return ::open("/proc/locks", O_RDONLY | O_CLOEXEC); });
    if (Fd < 0)
        return false;
    const std::string Inode = ":" + std::to_string(St.st_ino) + " ";
    std::vector<char> Block(TableBlock);
    std::string Partial;
    bool Whole = false;
    for (bool First = true; First || TClock::now() < Deadline; First = false) {
        const ssize_t Got =
            SafeFile::RetryOnEintr([&] { return ::read(Fd, Block.data(), Block.size()); });
        if (Got <= 0) {
            Whole = Got == 0;
            break;
        }
        Partial.append(Block.data(), static_cast<std::size_t>(Got));
        std::size_t From = 0;
        for (std::size_t End; (End = Partial.find('\n', From)) != std::string::npos;
             From = End + 1) {
            const std::string_view Line(Partial.data() + From, End - From);
            if (Line.find(Inode) != std::string_view::npos)
                Lines.emplace_back(Line);
        }
        Partial.erase(0, From);
    }
    ::close(Fd);
    return Whole;
}

// The holders of locks on the file St describes, from the kernel's table:
// "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" (device in hex). A
// waiter's line ("1: -> FLOCK ...") is no holder. Where the device does not
// match (some file systems give stat another number than the table), the
// inode alone is taken. Only a process that still holds the file open is
// named (HoldsOpen); when none is, or the table cannot be read in time, the
// holder is unknown.
std::string Holders(const struct stat& St) {
    const TClock::time_point Deadline = TClock::now() + LookupBudget;
    std::vector<std::string> Lines;
    LockLines(St, Deadline, Lines);
    std::vector<std::string> OnDevice, OnInode;
    std::ostringstream Device;
    Device << std::hex;
    Device.width(2);
    Device.fill('0');
    Device << major(St.st_dev) << ':';
    Device.width(2);
    Device << minor(St.st_dev);
    const std::string Inode = std::to_string(St.st_ino);
    for (const std::string& Line : Lines) {
        std::istringstream Words(Line);
        std::string Number, Kind, Mode, Access, Pid, Where;
        Words >> Number >> Kind;
        if (Kind == "->")
            continue;
        Words >> Mode >> Access >> Pid >> Where;
        const std::size_t Colon = Where.rfind(':');
        if (Colon == std::string::npos || Where.substr(Colon + 1) != Inode || Pid.empty() ||
            Pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const bool SameDevice = Where.substr(0, Colon) == Device.str();
        if (!SameDevice && !OnDevice.empty())
            continue;
        if (!HoldsOpen(Pid, St, Deadline))
            continue;
        const std::string Name = CommandName(Pid);
        const std::string Text = "process " + Pid + (Name.empty() ? "" : ", " + Name) +
                                 (Access == "READ" ? ", shared" : "");
        OnInode.push_back(Text);
        if (SameDevice)
            OnDevice.push_back(Text);
    }
    const std::vector<std::string>& Found = OnDevice.empty() ? OnInode : OnDevice;
    if (Found.empty())
        return FileLockSystem::UnknownHolder;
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
    // The file a replacement of the name would replace, opened without
    // following a link: the one descriptor the write reads, copies and
    // replaces through. A write-only save may still be locked; a FIFO must
    // not hang the open.
    const int Fd = SafeFile::OpenToHold(FileName);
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
    if (SafeFile::StillNames(Fd, FileName)) {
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
