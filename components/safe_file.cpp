#include "components/safe_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "components/safe_file_common.h"

// How a file is replaced, and why:
//
// - The new content goes to a temporary file in the target's own directory,
//   because rename(2) is atomic only within one file system. Unnamed
//   temporaries (O_TMPFILE) come first: a process killed before the file is
//   linked leaves nothing behind at all. The file is linked under a temporary
//   name and renamed over the target; a target that does not exist yet gets
//   the link directly, which is atomic too. Where O_TMPFILE is not supported
//   (or /proc is not mounted, so the unnamed file cannot be linked), a named
//   temporary of our own pattern is used, and leftovers of that pattern whose
//   creating process is gone are removed at the next replacement.
// - Everything after the directory is found works relative to a descriptor of
//   that directory (openat, linkat, renameat, fsync of the descriptor): a
//   temporary's name is longer than the target's, and a save whose path is
//   close to PATH_MAX could otherwise be read but never written. The
//   directory is also pinned that way: a folder renamed or swapped for a link
//   half-way through cannot send the temporary and the rename to two places.
// - Every byte is checked: write(2) may write less than asked or be
//   interrupted, and a full disk often shows only as a short write or in
//   fsync(2). A failure anywhere is reported, never a shorter file as success.
// - fsync(2) of the file before the rename, so the name never points at a
//   file whose blocks are not yet on disk; fsync of the directory after it, so
//   the rename itself survives a power cut.
// - The replacement takes the permission bits, the owner and group, the ACL
//   and the other extended attributes of the file it replaces: a rename would
//   otherwise silently turn a 0600 save into a 0644 one, or a save shared with
//   one named user through its ACL into one the whole group may write. Where
//   one of them cannot be carried over (the owner of a foreign file, an
//   attribute the file system refuses), the file is written in place instead,
//   which keeps them all, as the directory-refuses case below does.
// - A target that exists but may not be written is refused, as opening it for
//   writing would be: a rename would otherwise replace a file the user marked
//   read-only, because only the directory's permission counts for a rename.
// - A target that is not a regular file (a device, a FIFO) is refused: a
//   rename would replace the device node itself.
// - A symbolic link is followed to the file it names, so that a linked save
//   stays linked and its real file gets the new content; the link is read
//   relative to the directory descriptor, one hop at a time. A copy may ask
//   for the opposite (a backup, whose name we derive): a link at that name is
//   replaced by the copy, never written through, whoever planted it.
// - Each failure leaves its cause in LastError (an errno value or one of the
//   codes of safe_file.h); cleanup after a failure keeps errno as it was.
// - What Windows does alike (reading a file to its end, the copy loop, the
//   read-back of an in-place write, the causes and their texts) is
//   safe_file_common.cpp's; this file gives it the system's calls.

namespace SafeFile {
namespace {

std::atomic<bool> UseUnnamed{true};

// Cleanup on a failure path must not replace the errno that tells its cause.
struct TKeepErrno {
    int Saved = errno;
    ~TKeepErrno() { errno = Saved; }
};

class TFd {
public:
    explicit TFd(int Fd = -1) noexcept : FFd(Fd) {}
    ~TFd() {
        TKeepErrno Keep;
        Close();
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const noexcept { return FFd; }
    bool Valid() const noexcept { return FFd >= 0; }
    void Reset(int Fd) noexcept {
        Close();
        FFd = Fd;
    }
    // close(2) can report a write error of its own (network file systems), so
    // its result counts where the file was written.
    bool Close() noexcept {
        if (FFd < 0)
            return true;
        const int Result = ::close(FFd);
        FFd = -1;
        return Result == 0 || errno == EINTR;
    }

private:
    int FFd;
};

bool WriteAll(int Fd, const std::uint8_t* Data, std::size_t Size) noexcept {
    while (Size > 0) {
        const ssize_t Written = ::write(Fd, Data, Size);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of nothing makes no progress; the disk is full in all but name.
        if (Written == 0) {
            errno = ENOSPC;
            return false;
        }
        Data += Written;
        Size -= static_cast<std::size_t>(Written);
    }
    return true;
}

// Whether Size bytes are more than the machine's memory holds.
bool BeyondMemory(std::size_t Size) noexcept {
    const long Pages = ::sysconf(_SC_PHYS_PAGES);
    const long PageSize = ::sysconf(_SC_PAGESIZE);
    return Pages > 0 && PageSize > 0 &&
           Size / static_cast<std::size_t>(PageSize) > static_cast<std::size_t>(Pages);
}

// A large image is written in slices, each handed to the disk as soon as it
// is written: the final fsync then has little left to do. The written pages
// stay cached, so that the next load (a list right after a set) reads them
// from memory; only a file larger than the memory drops them once they are on
// disk, as caching it could only push out everything else.
bool WriteStreaming(int Fd, const std::uint8_t* Data, std::size_t Size) noexcept {
    constexpr std::size_t Slice = std::size_t{8} << 20;
    if (Size <= 2 * Slice)
        return WriteAll(Fd, Data, Size);
    const bool Drop = BeyondMemory(Size);
    for (std::size_t Done = 0; Done < Size;) {
        const std::size_t Length = std::min(Slice, Size - Done);
        if (!WriteAll(Fd, Data + Done, Length))
            return false;
        const off_t At = static_cast<off_t>(Done);
        if (::sync_file_range(Fd, At, static_cast<off_t>(Length), SYNC_FILE_RANGE_WRITE) != 0 &&
            errno == EIO)
            return false;
        if (Done >= Slice) {
            const off_t Before = At - static_cast<off_t>(Slice);
            if (::sync_file_range(Fd, Before, static_cast<off_t>(Slice),
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                      SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
                errno == EIO)
                return false;
            if (Drop)
                ::posix_fadvise(Fd, Before, static_cast<off_t>(Slice), POSIX_FADV_DONTNEED);
        }
        Done += Length;
    }
    return true;
}

bool FsyncFd(int Fd) noexcept {
    while (::fsync(Fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Reads Fd on from where it stands, as read(2) does.
TReadSome Sequential(int Fd) {
    return [Fd](std::uint8_t* Data, std::size_t Want, std::size_t& Got) {
        const ssize_t Read = RetryOnEintr([&] { return ::read(Fd, Data, Want); });
        if (Read < 0)
            return false;
        Got = static_cast<std::size_t>(Read);
        return true;
    };
}

// Reads Fd from its start whatever its file position (a file just written
// stands at its end).
TReadSome FromStart(int Fd) {
    return [Fd, At = off_t{0}](std::uint8_t* Data, std::size_t Want, std::size_t& Got) mutable {
        const ssize_t Read = RetryOnEintr([&] { return ::pread(Fd, Data, Want, At); });
        if (Read < 0)
            return false;
        Got = static_cast<std::size_t>(Read);
        At += Read;
        return true;
    };
}

bool IsRefusal(int Error) noexcept {
    return Error == EACCES || Error == EPERM || Error == EROFS;
}

// The name after the last '/' and the directory before it.
void SplitPath(const std::string& Path, std::string& Dir, std::string& Base) {
    const std::size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) {
        Dir = ".";
        Base = Path;
    } else {
        Dir = Slash == 0 ? std::string("/") : Path.substr(0, Slash);
        Base = Path.substr(Slash + 1);
    }
}

// Opens a directory to work in: for reading where allowed (so that it can be
// listed and synced), else as a mere handle (a folder the user may enter and
// write but not list).
int OpenDirectory(int At, const std::string& Path) {
    const int Fd = RetryOnEintr(
        [&] { return ::openat(At, Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (Fd >= 0 || errno != EACCES)
        return Fd;
    return RetryOnEintr(
        [&] { return ::openat(At, Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

struct TTarget {
    TFd Dir;          // the directory the file lies in
    std::string Base; // its name there
    bool Exists = false;
    bool IsLink = false; // a link left in place to be replaced, not followed
    struct stat St {};
};

// Finds the directory and name of the file to replace. With Follow, the final
// component is followed while it is a symbolic link, each hop read relative
// to the directory it lies in; a name that does not exist (also a dangling
// link's target) is the name to create.
bool FindTarget(const std::string& Name, bool Follow, TTarget& Target) {
    std::string DirPath;
    SplitPath(Name, DirPath, Target.Base);
    Target.Dir.Reset(OpenDirectory(AT_FDCWD, DirPath));
    if (!Target.Dir.Valid())
        return false;
    for (int Hop = 0;; ++Hop) {
        if (Target.Base.empty() || Target.Base == "." || Target.Base == "..") {
            errno = EISDIR;
            return false;
        }
        if (RetryOnEintr([&] {
                return ::fstatat(Target.Dir.Get(), Target.Base.c_str(), &Target.St,
                                 AT_SYMLINK_NOFOLLOW);
            }) != 0)
            // Missing: the name to create. Unknown: not to be guessed at, or a
            // link could be taken for its file and replaced by a rename.
            return errno == ENOENT;
        Target.Exists = true;
        if (!S_ISLNK(Target.St.st_mode))
            return true;
        if (!Follow) {
            Target.IsLink = true;
            return true;
        }
        if (Hop == 40) {
            errno = ELOOP;
            return false;
        }
        std::vector<char> Link(
            static_cast<std::size_t>(Target.St.st_size > 0 ? Target.St.st_size : 255) + 1);
        ssize_t Length;
        for (;;) {
            Length = RetryOnEintr([&] {
                return ::readlinkat(Target.Dir.Get(), Target.Base.c_str(), Link.data(),
                                    Link.size());
            });
            if (Length < 0)
                return false;
            if (static_cast<std::size_t>(Length) < Link.size())
                break;
            Link.resize(Link.size() * 2);
        }
        const std::string Points(Link.data(), static_cast<std::size_t>(Length));
        std::string Dir;
        SplitPath(Points, Dir, Target.Base);
        if (Points.find('/') != std::string::npos) {
            const int Next = OpenDirectory(Target.Dir.Get(), Dir);
            if (Next < 0)
                return false;
            Target.Dir.Reset(Next);
        }
        Target.Exists = false;
    }
}

TStatus ExamineTarget(const std::string& Name, bool Follow, TTarget& Target) {
    if (Name.empty()) {
        errno = ENOENT;
        return TStatus::CannotCreate;
    }
    if (!FindTarget(Name, Follow, Target))
        return TStatus::CannotCreate;
    if (Target.Exists && !Target.IsLink) {
        if (!S_ISREG(Target.St.st_mode)) {
            errno = S_ISDIR(Target.St.st_mode) ? EISDIR : ErrNotRegular;
            return TStatus::CannotCreate;
        }
        if (RetryOnEintr([&] {
                return ::faccessat(Target.Dir.Get(), Target.Base.c_str(), W_OK, AT_EACCESS);
            }) != 0)
            return TStatus::CannotCreate;
    }
    return TStatus::Ok;
}

std::string TemporaryName(const TTarget& Target) {
    return TemporaryPrefix(Target.Base) + std::to_string(::getpid()) + "-" + RandomPart();
}

// Leftovers of a process killed between creating a named temporary and the
// rename. A temporary whose creator still runs may be another save in flight,
// so only those of vanished processes go.
void RemoveStaleTemporaries(const TTarget& Target) {
    TKeepErrno Keep;
    const std::string Prefix = TemporaryPrefix(Target.Base);
    const int Fd = RetryOnEintr(
        [&] { return ::openat(Target.Dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (Fd < 0)
        return;
    DIR* Dir = ::fdopendir(Fd);
    if (Dir == nullptr) {
        ::close(Fd);
        return;
    }
    const pid_t Self = ::getpid();
    while (const dirent* Entry = ::readdir(Dir)) {
        const char* Name = Entry->d_name;
        if (std::strncmp(Name, Prefix.c_str(), Prefix.size()) != 0)
            continue;
        const char* Digits = Name + Prefix.size();
        char* End = nullptr;
        errno = 0;
        const long Pid = std::strtol(Digits, &End, 10);
        if (End == Digits || *End != '-' || errno != 0 || Pid <= 0 || Pid > INT_MAX ||
            static_cast<pid_t>(Pid) == Self)
            continue;
        if (::kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat St {};
        if (::fstatat(::dirfd(Dir), Name, &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(St.st_mode))
            ::unlinkat(::dirfd(Dir), Name, 0);
    }
    ::closedir(Dir);
}

enum class TCreate { Ok, Refused, Failed };

// Whether the directory hands new files an ACL of its own (a default ACL),
// which then decides their mode instead of the umask.
bool HasDefaultAcl(int Dir) noexcept {
    TKeepErrno Keep;
    if (::fcntl(Dir, F_GETFL) & O_PATH) {
        const std::string Path = "/proc/self/fd/" + std::to_string(Dir);
        return ::getxattr(Path.c_str(), "system.posix_acl_default", nullptr, 0) >= 0;
    }
    return ::fgetxattr(Dir, "system.posix_acl_default", nullptr, 0) >= 0;
}

// A temporary is private from its first byte: on a file system without
// O_TMPFILE its name is visible while it is written, and another user could
// read a private save there. Its mode becomes the target's only once it is
// whole, just before the rename. Where the directory has a default ACL, the
// ACL decides what a new file may be, so the temporary is created as any new
// file there is; it then shows nothing the finished file would not.
mode_t TemporaryMode(const TTarget& Target) noexcept {
    return HasDefaultAcl(Target.Dir.Get()) ? 0666 : 0600;
}

// The umask, read without changing it where /proc tells (a second thread
// could create a file in the moment umask(2) would change it).
mode_t CurrentUmask() noexcept {
    TKeepErrno Keep;
    if (FILE* Status = std::fopen("/proc/self/status", "re")) {
        char Line[256];
        unsigned Mask = 0;
        bool Found = false;
        while (!Found && std::fgets(Line, sizeof Line, Status) != nullptr)
            Found = std::sscanf(Line, "Umask: %o", &Mask) == 1;
        std::fclose(Status);
        if (Found)
            return static_cast<mode_t>(Mask & 0777);
    }
    const mode_t Mask = ::umask(022);
    ::umask(Mask);
    return Mask;
}

struct TTemporary {
    TFd Fd;
    std::string Name; // empty while unnamed
};

TCreate CreateTemporary(const TTarget& Target, bool Unnamed, TTemporary& Temp) {
    if (Unnamed) {
        const int Fd = RetryOnEintr([&] {
            return ::openat(Target.Dir.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                            TemporaryMode(Target));
        });
        if (Fd >= 0) {
            Temp.Fd.Reset(Fd);
            return TCreate::Ok;
        }
        if (IsRefusal(errno))
            return TCreate::Refused;
        // Only "not supported here" falls through to a named temporary; a
        // missing directory or a full one fails the same way for both.
        if (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL && errno != ENOTSUP)
            return TCreate::Failed;
    }
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        std::string Name = TemporaryName(Target);
        const int Fd = RetryOnEintr([&] {
            return ::openat(Target.Dir.Get(), Name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            TemporaryMode(Target));
        });
        if (Fd >= 0) {
            Temp.Fd.Reset(Fd);
            Temp.Name = std::move(Name);
            return TCreate::Ok;
        }
        if (errno == EEXIST)
            continue;
        return IsRefusal(errno) ? TCreate::Refused : TCreate::Failed;
    }
    return TCreate::Failed;
}

bool FsyncDirectory(const TTarget& Target) noexcept {
    // A directory we may not open for reading cannot be synced by us at all
    // (its handle is O_PATH); the rename has happened and stays the system's
    // to flush. Some file systems do not sync directories and say so with
    // EINVAL.
    if (::fcntl(Target.Dir.Get(), F_GETFL) & O_PATH)
        return true;
    return FsyncFd(Target.Dir.Get()) || errno == EINVAL;
}

enum class TLink { Ok, Failed, NoProc };

// Gives the unnamed temporary its place: the target itself when there is none
// yet, otherwise a temporary name that is then renamed over the target. With
// Staged, the file only gets a temporary name, which Staged receives.
TLink LinkUnnamed(const TTarget& Target, const TTemporary& Temp, std::string* Staged) {
    const std::string Proc = "/proc/self/fd/" + std::to_string(Temp.Fd.Get());
    const int Dir = Target.Dir.Get();
    if (!Target.Exists && Staged == nullptr) {
        if (RetryOnEintr([&] {
                return ::linkat(AT_FDCWD, Proc.c_str(), Dir, Target.Base.c_str(),
                                AT_SYMLINK_FOLLOW);
            }) == 0)
            return TLink::Ok;
        if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
            return TLink::NoProc;
        if (errno != EEXIST)
            return TLink::Failed;
    }
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Name = TemporaryName(Target);
        if (RetryOnEintr([&] {
                return ::linkat(AT_FDCWD, Proc.c_str(), Dir, Name.c_str(), AT_SYMLINK_FOLLOW);
            }) != 0) {
            if (errno == EEXIST)
                continue;
            if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
                return TLink::NoProc;
            return TLink::Failed;
        }
        if (Staged != nullptr) {
            *Staged = Name;
            return TLink::Ok;
        }
        if (RetryOnEintr([&] { return ::renameat(Dir, Name.c_str(), Dir, Target.Base.c_str()); }) !=
            0) {
            TKeepErrno Keep;
            ::unlinkat(Dir, Name.c_str(), 0);
            return TLink::Failed;
        }
        return TLink::Ok;
    }
    return TLink::Failed;
}

// The extended attributes of a file (its ACL among them), read through a
// descriptor when there is one that may be read, else through the
// descriptor's /proc name (a handle opened with O_PATH).
class TAttributes {
public:
    explicit TAttributes(int Fd) : FFd(Fd) {
        if (::fcntl(Fd, F_GETFL) & O_PATH)
            FPath = "/proc/self/fd/" + std::to_string(Fd);
    }

    // The names, or false with errno; a file system without attributes has none.
    bool Names(std::vector<std::string>& Names) const {
        Names.clear();
        std::vector<char> List;
        for (;;) {
            const ssize_t Size = FPath.empty() ? ::flistxattr(FFd, nullptr, 0)
                                               : ::listxattr(FPath.c_str(), nullptr, 0);
            if (Size < 0)
                return errno == ENOTSUP;
            List.resize(static_cast<std::size_t>(Size) + 1);
            const ssize_t Got = FPath.empty()
                                    ? ::flistxattr(FFd, List.data(), List.size())
                                    : ::listxattr(FPath.c_str(), List.data(), List.size());
            if (Got < 0 && errno == ERANGE)
                continue;
            if (Got < 0)
                return false;
            for (std::size_t At = 0; At < static_cast<std::size_t>(Got);) {
                const std::string Name(List.data() + At);
                At += Name.size() + 1;
                if (!Name.empty())
                    Names.push_back(Name);
            }
            return true;
        }
    }

    // The value of Name; false with errno (ENODATA when it went away).
    bool Value(const std::string& Name, std::vector<char>& Value) const {
        for (;;) {
            const ssize_t Size = FPath.empty()
                                     ? ::fgetxattr(FFd, Name.c_str(), nullptr, 0)
                                     : ::getxattr(FPath.c_str(), Name.c_str(), nullptr, 0);
            if (Size < 0)
                return false;
            Value.resize(static_cast<std::size_t>(Size));
            const ssize_t Got =
                FPath.empty() ? ::fgetxattr(FFd, Name.c_str(), Value.data(), Value.size())
                              : ::getxattr(FPath.c_str(), Name.c_str(), Value.data(), Value.size());
            if (Got < 0 && errno == ERANGE)
                continue;
            if (Got < 0)
                return false;
            Value.resize(static_cast<std::size_t>(Got));
            return true;
        }
    }

private:
    int FFd;
    std::string FPath;
};

// Gives the new file exactly the extended attributes of From: each of From's
// is set, and any the new file got on its own (a folder's default ACL) that
// From lacks is removed. False with errno when one cannot be.
bool CarryAttributes(int From, int To) {
    const TAttributes Source(From);
    std::vector<std::string> Names, Own;
    if (!Source.Names(Names))
        return false;
    std::vector<char> Value;
    for (const std::string& Name : Names) {
        if (!Source.Value(Name, Value)) {
            if (errno == ENODATA)
                continue;
            return false;
        }
        if (::fsetxattr(To, Name.c_str(), Value.data(), Value.size(), 0) != 0)
            return false;
    }
    if (!TAttributes(To).Names(Own))
        return false;
    for (const std::string& Name : Own)
        if (std::find(Names.begin(), Names.end(), Name) == Names.end() &&
            ::fremovexattr(To, Name.c_str()) != 0 && errno != ENODATA)
            return false;
    return true;
}

// Fills the file it is given; Ok, WriteError or SourceError.
using TFill = std::function<TStatus(int Fd)>;

// What the new file takes over: for a replacement, the file it replaces; for
// a copy, its source.
struct TMetadata {
    const struct stat* St = nullptr; // nullptr: a new file, the creation mode
    int Fd = -1;                     // to read its extended attributes from
    bool OwnerRequired = false;      // an owner that cannot be kept stops the road
};

enum class TReplace { Done, Refused, NoProc, KeepsNothing };

// Gives the temporary the metadata it must carry: owner first (chown(2)
// clears set-id bits that fchmod then restores), then the permission bits,
// then the attributes, so that an ACL is set exactly and not recomputed from
// the bits. KeepsNothing: this file cannot carry them, another road must.
TReplace CarryMetadata(const TTarget& Target, const TMetadata& From, int Fd, TStatus& Status) {
    if (From.St == nullptr) {
        // A new file gets the usual creation mode, which the private
        // temporary did not have.
        if (TemporaryMode(Target) == 0600 &&
            RetryOnEintr([&] { return ::fchmod(Fd, 0666 & ~CurrentUmask()); }) != 0)
            Status = TStatus::CannotCreate;
        return TReplace::Done;
    }
    mode_t Wanted = From.St->st_mode & 07777;
    struct stat St {};
    if (RetryOnEintr([&] { return ::fstat(Fd, &St); }) != 0) {
        Status = TStatus::CannotCreate;
        return TReplace::Done;
    }
    if (St.st_uid != From.St->st_uid || St.st_gid != From.St->st_gid) {
        // Giving a file away is for root (or a group the user is in).
        if (RetryOnEintr([&] { return ::fchown(Fd, From.St->st_uid, From.St->st_gid); }) != 0) {
            if (From.OwnerRequired)
                return TReplace::KeepsNothing;
            // A copy in the saver's own group must not open to that group
            // what the source's group was given.
            if (RetryOnEintr(
                    [&] { return ::fchown(Fd, static_cast<uid_t>(-1), From.St->st_gid); }) != 0)
                Wanted &= ~static_cast<mode_t>(07070);
        }
        if (RetryOnEintr([&] { return ::fstat(Fd, &St); }) != 0) {
            Status = TStatus::CannotCreate;
            return TReplace::Done;
        }
    }
    // A replacement with other permission bits than the file it replaces
    // would be a change the user did not ask for: a failure, not a save.
    if ((St.st_mode & 07777) != Wanted && RetryOnEintr([&] { return ::fchmod(Fd, Wanted); }) != 0) {
        Status = TStatus::CannotCreate;
        return TReplace::Done;
    }
    if (From.Fd >= 0 && !CarryAttributes(From.Fd, Fd)) {
        if (From.OwnerRequired)
            return TReplace::KeepsNothing;
        Status = TStatus::CannotCreate;
    }
    return TReplace::Done;
}

// One attempt at the temporary-and-rename road. With Staged, the road stops
// before the rename: the whole file is left under the temporary name that
// Staged receives.
TReplace ReplaceThroughTemporary(const TTarget& Target, bool Unnamed, const TFill& Fill,
                                 const TMetadata& From, TStatus& Status,
                                 std::string* Staged = nullptr) {
    RemoveStaleTemporaries(Target);
    TTemporary Temp;
    switch (CreateTemporary(Target, Unnamed, Temp)) {
    case TCreate::Ok:
        break;
    case TCreate::Refused:
        return TReplace::Refused;
    case TCreate::Failed:
        Status = TStatus::CannotCreate;
        return TReplace::Done;
    }
    const auto Discard = [&Temp, &Target] {
        TKeepErrno Keep;
        Temp.Fd.Close();
        if (!Temp.Name.empty())
            ::unlinkat(Target.Dir.Get(), Temp.Name.c_str(), 0);
    };
    Status = Fill(Temp.Fd.Get());
    if (Status != TStatus::Ok) {
        Discard();
        return TReplace::Done;
    }
    Status = TStatus::Ok;
    const TReplace Carried = CarryMetadata(Target, From, Temp.Fd.Get(), Status);
    if (Carried != TReplace::Done || Status != TStatus::Ok) {
        Discard();
        return Carried;
    }
    if (!FsyncFd(Temp.Fd.Get())) {
        Discard();
        Status = TStatus::WriteError;
        return TReplace::Done;
    }
    if (Temp.Name.empty()) {
        switch (LinkUnnamed(Target, Temp, Staged)) {
        case TLink::Ok:
            break;
        case TLink::NoProc:
            return TReplace::NoProc;
        case TLink::Failed:
            Status = TStatus::WriteError;
            return TReplace::Done;
        }
        // Already on disk and in place; a late close error changes nothing.
        Temp.Fd.Close();
        if (Staged != nullptr)
            return TReplace::Done;
    } else if (Staged != nullptr) {
        if (!Temp.Fd.Close()) {
            Discard();
            Status = TStatus::WriteError;
            return TReplace::Done;
        }
        *Staged = Temp.Name;
        return TReplace::Done;
    } else {
        if (!Temp.Fd.Close() || RetryOnEintr([&] {
                                    return ::renameat(Target.Dir.Get(), Temp.Name.c_str(),
                                                      Target.Dir.Get(), Target.Base.c_str());
                                }) != 0) {
            Discard();
            Status = TStatus::WriteError;
            return TReplace::Done;
        }
    }
    // The new file is in place: a folder that cannot be synced now makes the
    // write one that may not survive a power cut, not one that did not happen.
    Status = FsyncDirectory(Target) ? TStatus::Ok : TStatus::NotDurable;
    return TReplace::Done;
}

TReplace Replace(const TTarget& Target, const TFill& Fill, const TMetadata& From, TStatus& Status,
                 std::string* Staged = nullptr) {
    const TReplace Result =
        ReplaceThroughTemporary(Target, UseUnnamed.load(), Fill, From, Status, Staged);
    if (Result != TReplace::NoProc)
        return Result;
    return ReplaceThroughTemporary(Target, false, Fill, From, Status, Staged);
}

} // namespace

struct TStagedCopy::TState {
    int Dir = -1;        // the folder of Target, a descriptor of our own
    std::string Base;    // Target's name there
    std::string Name;    // the staged file's name there; empty once gone
    bool Linked = false; // a second link to the source's own file
    dev_t Dev = 0;       // that file, while Linked
    ino_t Ino = 0;

    ~TState() {
        if (Dir >= 0)
            ::close(Dir);
    }
};

namespace {

// The staged copies that are a second link to a file: a write in place of
// that file must first give them a file of their own.
std::mutex StagesLock;
std::vector<TStagedCopy::TState*> LinkedStages;

void Unregister(TStagedCopy::TState* State) {
    const std::lock_guard<std::mutex> Lock(StagesLock);
    LinkedStages.erase(std::remove(LinkedStages.begin(), LinkedStages.end(), State),
                       LinkedStages.end());
}

// A descriptor of Target's folder as a TTarget of its own.
bool PlaceOf(const TStagedCopy::TState& State, TTarget& Place) {
    Place.Dir.Reset(RetryOnEintr([&] { return ::fcntl(State.Dir, F_DUPFD_CLOEXEC, 0); }));
    Place.Base = State.Base;
    return Place.Dir.Valid();
}

// Before the file St (readable through ReadFd, or not at all when it is -1)
// is written in place: every staged copy that shares it becomes a copy of
// its own, put under its staged name. False with errno when one cannot.
bool UnshareStaged(const struct stat& St, int ReadFd) {
    const std::lock_guard<std::mutex> Lock(StagesLock);
    for (auto It = LinkedStages.begin(); It != LinkedStages.end();) {
        TStagedCopy::TState& State = **It;
        if (State.Dev != St.st_dev || State.Ino != St.st_ino) {
            ++It;
            continue;
        }
        if (ReadFd < 0) {
            errno = EACCES;
            return false;
        }
        TTarget Place;
        if (!PlaceOf(State, Place))
            return false;
        const TFill Fill = [ReadFd](int Fd) {
            return CopyBlocks(FromStart(ReadFd), [Fd](const std::uint8_t* Data, std::size_t Size) {
                return WriteAll(Fd, Data, Size);
            });
        };
        struct stat Bits = St;
        Bits.st_mode &= 0777;
        const TMetadata From{&Bits, ReadFd, false};
        TStatus Status = TStatus::Ok;
        std::string Copy;
        if (Replace(Place, Fill, From, Status, &Copy) != TReplace::Done || Status != TStatus::Ok) {
            if (errno == 0)
                errno = EIO;
            return false;
        }
        if (RetryOnEintr([&] {
                return ::renameat(State.Dir, Copy.c_str(), State.Dir, State.Name.c_str());
            }) != 0) {
            TKeepErrno Keep;
            ::unlinkat(State.Dir, Copy.c_str(), 0);
            return false;
        }
        State.Linked = false;
        It = LinkedStages.erase(It);
    }
    return true;
}

// The one road that can leave a changed file behind: the directory will not
// take a new entry (a save folder the user may write files in but not create
// them), or the file's owner or attributes could not be carried over to a new
// file, so the file is overwritten where it lies. Space is reserved first so
// that a full disk is found before the first byte changes, where the file
// system can tell; the content is read back afterwards, because nothing else
// shows that the bytes on disk are the image.
TStatus WriteInPlace(const TTarget& Target, const std::uint8_t* Data, std::size_t Size) {
    const int Dir = Target.Dir.Get();
    const char* Base = Target.Base.c_str();
    bool Readable = true;
    TFd Fd(RetryOnEintr([&] { return ::openat(Dir, Base, O_RDWR | O_CLOEXEC | O_NOFOLLOW); }));
    if (!Fd.Valid()) {
        Readable = false;
        Fd.Reset(
            RetryOnEintr([&] { return ::openat(Dir, Base, O_WRONLY | O_CLOEXEC | O_NOFOLLOW); }));
    }
    if (!Fd.Valid())
        return TStatus::CannotCreate;
    struct stat St {};
    if (RetryOnEintr([&] { return ::fstat(Fd.Get(), &St); }) != 0)
        return TStatus::CannotCreate;
    if (!S_ISREG(St.st_mode)) {
        errno = ErrNotRegular;
        return TStatus::CannotCreate;
    }
    // A backup staged as a second link to this file would change with it.
    {
        TFd Reader(Readable ? -1 : RetryOnEintr([&] {
            return ::openat(Dir, Base, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }));
        if (!UnshareStaged(St, Readable ? Fd.Get() : Reader.Get()))
            return TStatus::CannotCreate;
    }
    if (Size > 0 &&
        RetryOnEintr([&] {
            return ::fallocate(Fd.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(Size));
        }) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return TStatus::WriteError;
    if (!WriteAll(Fd.Get(), Data, Size))
        return TStatus::WriteError;
    if (RetryOnEintr([&] { return ::ftruncate(Fd.Get(), static_cast<off_t>(Size)); }) != 0)
        return TStatus::WriteError;
    if (!FsyncFd(Fd.Get()))
        return TStatus::WriteError;
    if (RetryOnEintr([&] { return ::fstat(Fd.Get(), &St); }) != 0)
        return TStatus::WriteError;
    if (static_cast<std::size_t>(St.st_size) != Size) {
        errno = EIO;
        return TStatus::WriteError;
    }
    TFd Check(Readable ? -1 : RetryOnEintr([&] {
        return ::openat(Dir, Base, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }));
    // A file we may write but not read cannot be compared: its writes and its
    // fsync were all checked, and that is what there is.
    const int ReadFd = Readable ? Fd.Get() : Check.Get();
    bool ReadFailed = false;
    if (ReadFd >= 0 && !HoldsBytes(Data, Size, FromStart(ReadFd), ReadFailed)) {
        if (!ReadFailed)
            errno = EIO;
        return TStatus::WriteError;
    }
    return Fd.Close() ? TStatus::Ok : TStatus::WriteError;
}

// The cause of a failed status: errno as the failing call left it.
TStatus Report(TStatus Status) noexcept {
    SetLastErrorCode(Status == TStatus::Ok ? 0 : errno);
    return Status;
}

// Whether the descriptor Held (NoHandle: none) is open on the file St describes.
bool HeldIs(std::intptr_t Held, const struct stat& St) noexcept {
    struct stat HeldSt {};
    return Held != NoHandle && ::fstat(static_cast<int>(Held), &HeldSt) == 0 &&
           HeldSt.st_dev == St.st_dev && HeldSt.st_ino == St.st_ino;
}

TStatus ReplaceBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size,
                     std::intptr_t Held) {
    TTarget Place;
    if (const TStatus Status = ExamineTarget(Target, true, Place); Status != TStatus::Ok)
        return Status;
    // The file's attributes (its ACL among them) are read through a handle:
    // the caller's, when it holds the very file found here (the save under
    // its lock), else one of its own; one that may not be read is reached by
    // its /proc name.
    TFd Own;
    int Attributes = -1;
    if (Place.Exists && HeldIs(Held, Place.St)) {
        Attributes = static_cast<int>(Held);
    } else if (Place.Exists) {
        Own.Reset(RetryOnEintr([&] {
            return ::openat(Place.Dir.Get(), Place.Base.c_str(),
                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        }));
        if (!Own.Valid())
            Own.Reset(RetryOnEintr([&] {
                return ::openat(Place.Dir.Get(), Place.Base.c_str(),
                                O_PATH | O_CLOEXEC | O_NOFOLLOW);
            }));
        Attributes = Own.Get();
    }
    const TFill Fill = [Data, Size](int Fd) {
        return WriteStreaming(Fd, Data, Size) ? TStatus::Ok : TStatus::WriteError;
    };
    const TMetadata From{Place.Exists ? &Place.St : nullptr, Attributes, true};
    TStatus Status = TStatus::Ok;
    const TReplace Result = Replace(Place, Fill, From, Status);
    if (Result == TReplace::Done)
        return Status;
    // A file whose owner or attributes a new file cannot carry is written
    // where it lies, which keeps them.
    if (Result == TReplace::KeepsNothing)
        return WriteInPlace(Place, Data, Size);
    // Only a directory that says it takes no new files is written around: a
    // refusal it does not own up to (a passing fault) is no reason to take the
    // one road that can leave a changed file.
    if (Place.Exists &&
        RetryOnEintr([&] { return ::faccessat(Place.Dir.Get(), ".", W_OK, AT_EACCESS); }) != 0 &&
        IsRefusal(errno))
        return WriteInPlace(Place, Data, Size);
    if (Result == TReplace::Refused && errno == 0)
        errno = EACCES;
    return TStatus::CannotCreate;
}

// The first steps of a copy, whole or staged: opens the regular file Source
// into In (its status in SourceSt) and examines Target's place, which must
// not be Source's own file.
//
// Held (NoHandle: none) is the caller's descriptor of Source (the save under
// its lock): while it may be read and Source still names its file, In is a
// duplicate of it, and Source is not opened again.
TStatus OpenCopy(const std::string& Source, const std::string& Target, bool FollowTarget, TFd& In,
                 struct stat& SourceSt, TTarget& Place, std::intptr_t Held = NoHandle) {
    if (Source.empty()) {
        errno = ENOENT;
        return TStatus::SourceError;
    }
    const int HeldFlags =
        Held == NoHandle ? -1
                         : RetryOnEintr([&] { return ::fcntl(static_cast<int>(Held), F_GETFL); });
    if (HeldFlags != -1 && (HeldFlags & O_ACCMODE) != O_WRONLY && StillNames(Held, Source))
        In.Reset(RetryOnEintr([&] { return ::fcntl(static_cast<int>(Held), F_DUPFD_CLOEXEC, 0); }));
    // Non-blocking, so that a FIFO given as the source cannot hang the open.
    if (!In.Valid())
        In.Reset(RetryOnEintr(
            [&] { return ::open(Source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (!In.Valid() || RetryOnEintr([&] { return ::fstat(In.Get(), &SourceSt); }) != 0)
        return TStatus::SourceError;
    if (!S_ISREG(SourceSt.st_mode)) {
        errno = S_ISDIR(SourceSt.st_mode) ? EISDIR : ErrNotRegular;
        return TStatus::SourceError;
    }
    if (const TStatus Status = ExamineTarget(Target, FollowTarget, Place); Status != TStatus::Ok)
        return Status;
    // Copying a file onto itself (the same name, a link, another path to it)
    // would at best change nothing and could at worst empty it.
    if (Place.Exists && !Place.IsLink && Place.St.st_dev == SourceSt.st_dev &&
        Place.St.st_ino == SourceSt.st_ino) {
        errno = ErrSameFile;
        return TStatus::SameFile;
    }
    return TStatus::Ok;
}

// What a copy writes: In's bytes from the start.
TFill CopyFill(const TFd& In) {
    return [&In](int Fd) {
        return CopyBlocks(FromStart(In.Get()), [Fd](const std::uint8_t* Data, std::size_t Size) {
            return WriteAll(Fd, Data, Size);
        });
    };
}

TStatus Copy(const std::string& Source, const std::string& Target, TTargetLink Link) {
    TFd In;
    struct stat SourceSt {};
    TTarget Place;
    if (const TStatus Status =
            OpenCopy(Source, Target, Link == TTargetLink::Follow, In, SourceSt, Place);
        Status != TStatus::Ok)
        return Status;
    const TFill Fill = CopyFill(In);
    // The copy takes the source's bits, owner and group (where the copier may
    // give it away: root always) and attributes. The owner is no condition
    // of a copy: a user's copy of a file is the user's.
    struct stat Bits = SourceSt;
    Bits.st_mode &= 0777;
    const TMetadata From{&Bits, In.Get(), false};
    TStatus Status = TStatus::Ok;
    // A copy has no in-place road: a failed copy must leave an earlier backup
    // as it was, and a copy is never the only way to keep the user's data.
    if (Replace(Place, Fill, From, Status) == TReplace::Done)
        return Status;
    if (errno == 0)
        errno = EACCES;
    return TStatus::CannotCreate;
}

// Whether a rename over Target, found in a sticky folder, would be refused:
// there only the file's owner, the folder's owner or root may replace a file.
bool StickyRefuses(const TTarget& Target) {
    if (!Target.Exists)
        return false;
    struct stat DirSt {};
    if (RetryOnEintr([&] { return ::fstat(Target.Dir.Get(), &DirSt); }) != 0)
        return true;
    const uid_t Self = ::geteuid();
    return (DirSt.st_mode & S_ISVTX) != 0 && Self != 0 && Target.St.st_uid != Self &&
           DirSt.st_uid != Self;
}

// Gives State a second link to the file Source names, when that is the file
// In holds open; false (nothing staged) when the file system or the folder
// will not link it there.
bool StageLink(const std::string& Source, const struct stat& SourceSt, TStagedCopy::TState& State,
               const TTarget& Place) {
    TKeepErrno Keep;
    TTarget From;
    if (!FindTarget(Source, true, From) || !From.Exists)
        return false;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Name = TemporaryName(Place);
        if (RetryOnEintr([&] {
                return ::linkat(From.Dir.Get(), From.Base.c_str(), Place.Dir.Get(), Name.c_str(),
                                0);
            }) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // The name may have been given another file since it was opened.
        struct stat St {};
        if (::fstatat(Place.Dir.Get(), Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0 ||
            St.st_dev != SourceSt.st_dev || St.st_ino != SourceSt.st_ino) {
            ::unlinkat(Place.Dir.Get(), Name.c_str(), 0);
            return false;
        }
        State.Name = Name;
        State.Linked = true;
        State.Dev = St.st_dev;
        State.Ino = St.st_ino;
        return true;
    }
    return false;
}

TStatus StageCopy(const std::string& Source, const std::string& Target, TStagedCopy::TState& State,
                  std::intptr_t Held) {
    TFd In;
    struct stat SourceSt {};
    TTarget Place;
    if (const TStatus Status = OpenCopy(Source, Target, false, In, SourceSt, Place, Held);
        Status != TStatus::Ok)
        return Status;
    if (StickyRefuses(Place)) {
        errno = EPERM;
        return TStatus::CannotCreate;
    }
    State.Dir = RetryOnEintr([&] { return ::fcntl(Place.Dir.Get(), F_DUPFD_CLOEXEC, 0); });
    if (State.Dir < 0)
        return TStatus::CannotCreate;
    State.Base = Place.Base;
    RemoveStaleTemporaries(Place);
    // A file of our own (or any, for root) is replaced by a rename, whose
    // old file then lives on as the backup alone: a link is the whole copy.
    // Another user's file is written in place, so it gets a real copy; so
    // does a file that has other names already, which the game or the user
    // may write in place through them.
    const uid_t Self = ::geteuid();
    if ((Self == 0 || SourceSt.st_uid == Self) && SourceSt.st_nlink == 1 &&
        StageLink(Source, SourceSt, State, Place)) {
        const std::lock_guard<std::mutex> Lock(StagesLock);
        LinkedStages.push_back(&State);
        return TStatus::Ok;
    }
    const TFill Fill = CopyFill(In);
    struct stat Bits = SourceSt;
    Bits.st_mode &= 0777;
    const TMetadata From{&Bits, In.Get(), false};
    TStatus Status = TStatus::Ok;
    if (Replace(Place, Fill, From, Status, &State.Name) == TReplace::Done)
        return Status;
    if (errno == 0)
        errno = EACCES;
    return TStatus::CannotCreate;
}

} // namespace

TStagedCopy::TStagedCopy() = default;

TStagedCopy::~TStagedCopy() {
    Discard();
}

bool TStagedCopy::Staged() const noexcept {
    return FState && !FState->Name.empty();
}

TStatus TStagedCopy::Stage(const std::string& Source, const std::string& Target) {
    return Stage(Source, Target, NoHandle);
}

TStatus TStagedCopy::Stage(const std::string& Source, const std::string& Target,
                           std::intptr_t Held) {
    Discard();
    errno = 0;
    FState = std::make_unique<TState>();
    const TStatus Status = Report(StageCopy(Source, Target, *FState, Held));
    if (Status != TStatus::Ok)
        Discard();
    return Status;
}

TStatus TStagedCopy::Commit() {
    errno = 0;
    if (!Staged()) {
        errno = ENOENT;
        return Report(TStatus::CannotCreate);
    }
    TState& State = *FState;
    Unregister(&State);
    if (RetryOnEintr([&] {
            return ::renameat(State.Dir, State.Name.c_str(), State.Dir, State.Base.c_str());
        }) != 0) {
        const TStatus Status = Report(TStatus::WriteError);
        Discard();
        return Status;
    }
    State.Name.clear();
    TTarget Place;
    const bool Synced = PlaceOf(State, Place) && FsyncDirectory(Place);
    FState.reset();
    return Report(Synced ? TStatus::Ok : TStatus::NotDurable);
}

void TStagedCopy::Discard() noexcept {
    if (!FState)
        return;
    TKeepErrno Keep;
    Unregister(FState.get());
    if (!FState->Name.empty())
        ::unlinkat(FState->Dir, FState->Name.c_str(), 0);
    FState.reset();
}

std::size_t ReadAll(int Fd, std::uint8_t* Data, std::size_t Size) noexcept {
    std::size_t Done = 0;
    while (Done < Size) {
        const ssize_t Got = ::read(Fd, Data + Done, Size - Done);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (Got == 0)
            break;
        Done += static_cast<std::size_t>(Got);
    }
    return Done;
}

TLoadStatus LoadHead(const std::string& Name, std::size_t MaxSize, std::size_t WholeUpTo,
                     std::size_t Head,
                     const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                     std::size_t& Size, std::uint64_t& Length) {
    Size = 0;
    Length = 0;
    // Non-blocking, so that a FIFO cannot hang the open; only regular files
    // are read, since a directory or device has no length to trust.
    TFd Fd(RetryOnEintr(
        [&] { return ::open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (!Fd.Valid())
        return LoadFailed(TLoadStatus::CannotOpen, errno);
    struct stat St {};
    if (RetryOnEintr([&] { return ::fstat(Fd.Get(), &St); }) != 0)
        return LoadFailed(TLoadStatus::ReadError, errno);
    if (!S_ISREG(St.st_mode))
        return LoadFailed(TLoadStatus::CannotOpen, S_ISDIR(St.st_mode) ? EISDIR : ErrNotRegular);
    // A regular file holds at least the length fstat gave: less is a file
    // cut while it was read.
    Length = static_cast<std::uint64_t>(St.st_size);
    return ReadWhole(
        St.st_size, true, MaxSize, Grow, Size, Sequential(Fd.Get()), [] { return errno; },
        Length > WholeUpTo ? Head : SIZE_MAX);
}

TLoadStatus LoadHeldHead(std::intptr_t Held, std::size_t MaxSize, std::size_t WholeUpTo,
                         std::size_t Head,
                         const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                         std::size_t& Size, std::uint64_t& Length) {
    Size = 0;
    Length = 0;
    const int Fd = static_cast<int>(Held);
    const int Flags = Held == NoHandle ? -1 : RetryOnEintr([&] { return ::fcntl(Fd, F_GETFL); });
    if (Flags == -1)
        return LoadFailed(TLoadStatus::CannotOpen, EBADF);
    // A lock taken on a save that may only be written: it could not have
    // been opened for reading either.
    if ((Flags & O_ACCMODE) == O_WRONLY)
        return LoadFailed(TLoadStatus::CannotOpen, EACCES);
    struct stat St {};
    if (RetryOnEintr([&] { return ::fstat(Fd, &St); }) != 0)
        return LoadFailed(TLoadStatus::ReadError, errno);
    if (!S_ISREG(St.st_mode))
        return LoadFailed(TLoadStatus::CannotOpen, S_ISDIR(St.st_mode) ? EISDIR : ErrNotRegular);
    Length = static_cast<std::uint64_t>(St.st_size);
    return ReadWhole(
        St.st_size, true, MaxSize, Grow, Size, FromStart(Fd), [] { return errno; },
        Length > WholeUpTo ? Head : SIZE_MAX);
}

bool StillNames(std::intptr_t Held, const std::string& Name) {
    TKeepErrno Keep;
    TTarget Place;
    return !Name.empty() && FindTarget(Name, true, Place) && Place.Exists && !Place.IsLink &&
           HeldIs(Held, Place.St);
}

int OpenToHold(const std::string& Name) {
    if (Name.empty()) {
        errno = ENOENT;
        return -1;
    }
    TTarget Place;
    errno = 0;
    if (!FindTarget(Name, true, Place))
        return -1;
    if (!Place.Exists) {
        errno = ENOENT;
        return -1;
    }
    const auto Open = [&](int Access) {
        return RetryOnEintr([&] {
            return ::openat(Place.Dir.Get(), Place.Base.c_str(),
                            Access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
        });
    };
    const int Fd = Open(O_RDONLY);
    return Fd >= 0 || errno != EACCES ? Fd : Open(O_WRONLY);
}

TLoadStatus LoadWhole(const std::string& Name, std::size_t MaxSize,
                      const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                      std::size_t& Size) {
    std::uint64_t Length = 0;
    return LoadHead(Name, MaxSize, SIZE_MAX, SIZE_MAX, Grow, Size, Length);
}

bool KindOf(const std::string& Name, bool FollowLink, TKind& Kind, std::string& ErrMsg) {
    Kind = TKind::Missing;
    struct stat St {};
    if ((FollowLink ? ::stat(Name.c_str(), &St) : ::lstat(Name.c_str(), &St)) != 0) {
        // A file where a folder of the path should be: nothing of that name.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        ErrMsg = "cannot look at " + Name + ": " + ErrorText(errno);
        return false;
    }
    Kind = S_ISREG(St.st_mode)   ? TKind::Regular
           : S_ISDIR(St.st_mode) ? TKind::Folder
           : S_ISLNK(St.st_mode) ? TKind::Link
                                 : TKind::Other;
    return true;
}

void RemoveName(const std::string& Name) noexcept {
    // unlink(2) removes a file or a symbolic link, never a directory.
    (void)::unlink(Name.c_str());
}

void SetUseUnnamedTemporaries(bool Use) noexcept {
    UseUnnamed.store(Use);
}

TStatus ReplaceWithBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size) {
    return ReplaceWithBytes(Target, Data, Size, NoHandle);
}

TStatus ReplaceWithBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size,
                         std::intptr_t Held) {
    errno = 0;
    return Report(ReplaceBytes(Target, Data, Size, Held));
}

TStatus CopyOver(const std::string& Source, const std::string& Target, TTargetLink Link) {
    errno = 0;
    return Report(Copy(Source, Target, Link));
}

} // namespace SafeFile
