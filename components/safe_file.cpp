#include "components/safe_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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
// - Every byte is checked: write(2) may write less than asked or be
//   interrupted, and a full disk often shows only as a short write or in
//   fsync(2). A failure anywhere is reported, never a shorter file as success.
// - fsync(2) of the file before the rename, so the name never points at a
//   file whose blocks are not yet on disk; fsync of the directory after it, so
//   the rename itself survives a power cut.
// - The replacement takes the permission bits of the file it replaces: a
//   rename would otherwise silently turn a 0600 save into a 0644 one.
// - A target that exists but may not be written is refused, as opening it for
//   writing would be: a rename would otherwise replace a file the user marked
//   read-only, because only the directory's permission counts for a rename.
// - A target that is not a regular file (a device, a FIFO) is refused: a
//   rename would replace the device node itself.
// - A symbolic link is followed to the file it names, so that a linked save
//   stays linked and its real file gets the new content.

namespace SafeFile {
namespace {

std::atomic<bool> UseUnnamed{true};

// Calls Call again while it fails with EINTR: a signal that interrupts a call
// is no failure of the file.
template <class TCall> auto RetryOnEintr(TCall Call) -> decltype(Call()) {
    decltype(Call()) Result;
    do {
        Result = Call();
    } while (Result == -1 && errno == EINTR);
    return Result;
}

// Reads up to Size bytes from Fd, looping over short reads and EINTR; returns
// how many arrived before end of file or an error.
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

int CodePageOfCodeset(const std::string& Codeset) {
    std::string Name;
    for (const char Ch : Codeset) {
        if (Ch != '-' && Ch != '_')
            Name += static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
    }
    if (Name == "SHIFTJIS" || Name == "SJIS" || Name == "CP932" || Name == "WINDOWS31J" ||
        Name == "MS932")
        return 932;
    return 65001;
}

class TFd {
public:
    explicit TFd(int Fd = -1) noexcept : FFd(Fd) {}
    ~TFd() { Close(); }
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
        if (Written == 0)
            return false;
        Data += Written;
        Size -= static_cast<std::size_t>(Written);
    }
    return true;
}

// A large image is written in slices, each handed to the disk as soon as it
// is written and dropped from the page cache once it is there: the final
// fsync then has little left to do, and a save never needs a second copy of
// the image in the cache beside the old file's.
bool WriteStreaming(int Fd, const std::uint8_t* Data, std::size_t Size) noexcept {
    constexpr std::size_t Slice = std::size_t{8} << 20;
    if (Size <= 2 * Slice)
        return WriteAll(Fd, Data, Size);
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

// Follows the final component while it is a symbolic link. Directories on the
// way need no resolving: rename(2) and open(2) follow them themselves. A name
// that does not exist (also a dangling link's target) is the name to create.
bool ResolveLinks(const std::string& Name, std::string& Resolved) {
    std::string Current = Name;
    for (int Hop = 0; Hop < 40; ++Hop) {
        struct stat St {};
        if (RetryOnEintr([&] { return ::lstat(Current.c_str(), &St); }) != 0) {
            // Missing: the name to create. Unknown: not to be guessed at, or a
            // link could be taken for its file and replaced by a rename.
            Resolved = Current;
            return errno == ENOENT;
        }
        if (!S_ISLNK(St.st_mode)) {
            Resolved = Current;
            return true;
        }
        std::vector<char> Link(static_cast<std::size_t>(St.st_size > 0 ? St.st_size : 255) + 1);
        ssize_t Length;
        for (;;) {
            Length =
                RetryOnEintr([&] { return ::readlink(Current.c_str(), Link.data(), Link.size()); });
            if (Length < 0)
                return false;
            if (static_cast<std::size_t>(Length) < Link.size())
                break;
            Link.resize(Link.size() * 2);
        }
        const std::string Target(Link.data(), static_cast<std::size_t>(Length));
        if (!Target.empty() && Target[0] == '/') {
            Current = Target;
        } else {
            std::string Dir, Base;
            SplitPath(Current, Dir, Base);
            Current = Dir + "/" + Target;
        }
    }
    return false; // a loop of links
}

struct TTarget {
    std::string Path;
    std::string Dir;
    std::string Base;
    bool Exists = false;
    struct stat St {};
};

TStatus ExamineTarget(const std::string& Name, TTarget& Target) {
    if (Name.empty() || !ResolveLinks(Name, Target.Path))
        return TStatus::CannotCreate;
    SplitPath(Target.Path, Target.Dir, Target.Base);
    if (Target.Base.empty() || Target.Base == "." || Target.Base == "..")
        return TStatus::CannotCreate;
    if (RetryOnEintr([&] { return ::stat(Target.Path.c_str(), &Target.St); }) == 0) {
        Target.Exists = true;
        if (!S_ISREG(Target.St.st_mode))
            return TStatus::CannotCreate;
        if (RetryOnEintr(
                [&] { return ::faccessat(AT_FDCWD, Target.Path.c_str(), W_OK, AT_EACCESS); }) != 0)
            return TStatus::CannotCreate;
    } else if (errno != ENOENT) {
        return TStatus::CannotCreate;
    }
    return TStatus::Ok;
}

std::string RandomPart() {
    static std::atomic<std::uint64_t> Counter{0};
    std::uint64_t Bits =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    Bits ^= (Counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    Bits ^= Bits >> 29;
    static const char Digits[] = "0123456789abcdef";
    std::string Text;
    for (int i = 0; i < 8; ++i, Bits >>= 4)
        Text += Digits[Bits & 0xFu];
    return Text;
}

std::string TemporaryName(const TTarget& Target) {
    return Target.Dir + "/" + TemporaryPrefix(Target.Base) + std::to_string(::getpid()) + "-" +
           RandomPart();
}

// Leftovers of a process killed between creating a named temporary and the
// rename. A temporary whose creator still runs may be another save in flight,
// so only those of vanished processes go.
void RemoveStaleTemporaries(const TTarget& Target) {
    const std::string Prefix = TemporaryPrefix(Target.Base);
    DIR* Dir = ::opendir(Target.Dir.c_str());
    if (Dir == nullptr)
        return;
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

struct TTemporary {
    TFd Fd;
    std::string Name; // empty while unnamed
};

TCreate CreateTemporary(const TTarget& Target, bool Unnamed, TTemporary& Temp) {
    if (Unnamed) {
        const int Fd = RetryOnEintr(
            [&] { return ::open(Target.Dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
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
            return ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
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

bool FsyncDirectory(const std::string& Dir) noexcept {
    // A directory we may not open for reading cannot be synced by us at all;
    // the rename has happened and stays the system's to flush.
    TFd Fd(RetryOnEintr([&] { return ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!Fd.Valid())
        return true;
    // Some file systems do not sync directories and say so with EINVAL.
    return FsyncFd(Fd.Get()) || errno == EINVAL;
}

enum class TLink { Ok, Failed, NoProc };

// Gives the unnamed temporary its place: the target itself when there is none
// yet, otherwise a temporary name that is then renamed over the target.
TLink LinkUnnamed(const TTarget& Target, const TTemporary& Temp) {
    const std::string Proc = "/proc/self/fd/" + std::to_string(Temp.Fd.Get());
    if (!Target.Exists) {
        if (RetryOnEintr([&] {
                return ::linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, Target.Path.c_str(),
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
                return ::linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, Name.c_str(), AT_SYMLINK_FOLLOW);
            }) != 0) {
            if (errno == EEXIST)
                continue;
            if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
                return TLink::NoProc;
            return TLink::Failed;
        }
        if (RetryOnEintr([&] { return ::rename(Name.c_str(), Target.Path.c_str()); }) != 0) {
            ::unlink(Name.c_str());
            return TLink::Failed;
        }
        return TLink::Ok;
    }
    return TLink::Failed;
}

// Fills the file it is given; Ok, WriteError or SourceError.
using TFill = std::function<TStatus(int Fd)>;

enum class TReplace { Done, Refused, NoProc };

// One attempt at the temporary-and-rename road. Mode < 0: keep the target's
// bits (and owner), or the creation mode for a new file.
TReplace ReplaceThroughTemporary(const TTarget& Target, bool Unnamed, const TFill& Fill, int Mode,
                                 TStatus& Status) {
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
    const auto Discard = [&Temp] {
        Temp.Fd.Close();
        if (!Temp.Name.empty())
            ::unlink(Temp.Name.c_str());
    };
    Status = Fill(Temp.Fd.Get());
    if (Status != TStatus::Ok) {
        Discard();
        return TReplace::Done;
    }
    if (Target.Exists && Mode < 0 &&
        (Target.St.st_uid != ::geteuid() || Target.St.st_gid != ::getegid())) {
        // The owner first: chown(2) clears set-id bits that fchmod then
        // restores. Giving the file away is for root (or a group the user is
        // in) only; refused, the new file is the saver's, like any file it
        // writes, and the save goes on.
        (void)RetryOnEintr(
            [&] { return ::fchown(Temp.Fd.Get(), Target.St.st_uid, Target.St.st_gid); });
    }
    if (Mode >= 0 || Target.Exists) {
        // A replacement with other permission bits than the file it replaces
        // would be a change the user did not ask for: a failure, not a save.
        const mode_t Wanted =
            Mode >= 0 ? static_cast<mode_t>(Mode) : static_cast<mode_t>(Target.St.st_mode & 07777);
        struct stat St {};
        if (RetryOnEintr([&] { return ::fstat(Temp.Fd.Get(), &St); }) != 0 ||
            ((St.st_mode & 07777) != Wanted &&
             RetryOnEintr([&] { return ::fchmod(Temp.Fd.Get(), Wanted); }) != 0)) {
            Discard();
            Status = TStatus::CannotCreate;
            return TReplace::Done;
        }
    }
    if (!FsyncFd(Temp.Fd.Get())) {
        Discard();
        Status = TStatus::WriteError;
        return TReplace::Done;
    }
    if (Temp.Name.empty()) {
        switch (LinkUnnamed(Target, Temp)) {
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
    } else {
        if (!Temp.Fd.Close() ||
            RetryOnEintr([&] { return ::rename(Temp.Name.c_str(), Target.Path.c_str()); }) != 0) {
            Discard();
            Status = TStatus::WriteError;
            return TReplace::Done;
        }
    }
    Status = FsyncDirectory(Target.Dir) ? TStatus::Ok : TStatus::WriteError;
    return TReplace::Done;
}

TReplace Replace(const TTarget& Target, const TFill& Fill, int Mode, TStatus& Status) {
    const TReplace Result = ReplaceThroughTemporary(Target, UseUnnamed.load(), Fill, Mode, Status);
    if (Result != TReplace::NoProc)
        return Result;
    return ReplaceThroughTemporary(Target, false, Fill, Mode, Status);
}

// The one road that can leave a changed file behind: the directory will not
// take a new entry (a save folder the user may write files in but not create
// them), so the file is overwritten where it lies. Space is reserved first so
// that a full disk is found before the first byte changes, where the file
// system can tell; the content is read back afterwards, because nothing else
// shows that the bytes on disk are the image.
TStatus WriteInPlace(const TTarget& Target, const std::uint8_t* Data, std::size_t Size) {
    bool Readable = true;
    TFd Fd(
        RetryOnEintr([&] { return ::open(Target.Path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW); }));
    if (!Fd.Valid()) {
        Readable = false;
        Fd.Reset(RetryOnEintr(
            [&] { return ::open(Target.Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW); }));
    }
    if (!Fd.Valid())
        return TStatus::CannotCreate;
    struct stat St {};
    if (RetryOnEintr([&] { return ::fstat(Fd.Get(), &St); }) != 0 || !S_ISREG(St.st_mode))
        return TStatus::CannotCreate;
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
    if (RetryOnEintr([&] { return ::fstat(Fd.Get(), &St); }) != 0 ||
        static_cast<std::size_t>(St.st_size) != Size)
        return TStatus::WriteError;
    TFd Check(Readable ? -1 : RetryOnEintr([&] {
        return ::open(Target.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }));
    // A file we may write but not read cannot be compared: its writes and its
    // fsync were all checked, and that is what there is.
    const int ReadFd = Readable ? Fd.Get() : Check.Get();
    if (ReadFd >= 0) {
        std::vector<std::uint8_t> Block(std::min<std::size_t>(Size, 1u << 20));
        std::size_t Done = 0;
        while (Done < Size) {
            const std::size_t Want = std::min(Block.size(), Size - Done);
            const ssize_t Got = ::pread(ReadFd, Block.data(), Want, static_cast<off_t>(Done));
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got <= 0 ||
                std::memcmp(Block.data(), Data + Done, static_cast<std::size_t>(Got)) != 0)
                return TStatus::WriteError;
            Done += static_cast<std::size_t>(Got);
        }
    }
    return Fd.Close() ? TStatus::Ok : TStatus::WriteError;
}

} // namespace

TLoadStatus LoadWhole(const std::string& Name, std::size_t MaxSize,
                      const std::function<std::uint8_t*(std::size_t Size)>& Allocate) {
    // Non-blocking, so that a FIFO cannot hang the open; only regular files
    // are read, since a directory or device has no length to trust.
    TFd Fd(RetryOnEintr(
        [&] { return ::open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (!Fd.Valid())
        return TLoadStatus::CannotOpen;
    struct stat St {};
    if (RetryOnEintr([&] { return ::fstat(Fd.Get(), &St); }) != 0)
        return TLoadStatus::ReadError;
    if (!S_ISREG(St.st_mode))
        return TLoadStatus::CannotOpen;
    if (St.st_size < 0 || static_cast<std::uint64_t>(St.st_size) > MaxSize)
        return TLoadStatus::TooLarge;
    const std::size_t Size = static_cast<std::size_t>(St.st_size);
    std::uint8_t* Block = Allocate(Size);
    if (Block == nullptr && Size > 0)
        return TLoadStatus::NoMemory;
    return ReadAll(Fd.Get(), Block, Size) == Size ? TLoadStatus::Ok : TLoadStatus::ReadError;
}

void RemoveName(const std::string& Name) noexcept {
    // unlink(2) removes a file or a symbolic link, never a directory.
    (void)::unlink(Name.c_str());
}

int SystemCodePage() {
    // newlocale, not setlocale: a library must not change the process's
    // locale to find out. A locale that is not installed still names its
    // codeset in LC_ALL, LC_CTYPE or LANG.
    if (locale_t Locale = ::newlocale(LC_CTYPE_MASK, "", nullptr)) {
        const char* Codeset = ::nl_langinfo_l(CODESET, Locale);
        const std::string Name = Codeset != nullptr ? Codeset : "";
        ::freelocale(Locale);
        return CodePageOfCodeset(Name);
    }
    for (const char* Variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* Value = std::getenv(Variable);
        if (Value == nullptr || *Value == '\0')
            continue;
        const std::string Locale = Value;
        const std::size_t Dot = Locale.find('.');
        if (Dot == std::string::npos)
            return 65001;
        return CodePageOfCodeset(Locale.substr(Dot + 1, Locale.find('@', Dot) - Dot - 1));
    }
    return 65001;
}

void SetUseUnnamedTemporaries(bool Use) noexcept {
    UseUnnamed.store(Use);
}

std::string TemporaryPrefix(const std::string& FinalComponent) {
    // Cut long names so that the temporary's name stays within NAME_MAX.
    return "." + FinalComponent.substr(0, 100) + ".~mired-";
}

TStatus ReplaceWithBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size) {
    TTarget Place;
    if (const TStatus Status = ExamineTarget(Target, Place); Status != TStatus::Ok)
        return Status;
    const TFill Fill = [Data, Size](int Fd) {
        return WriteStreaming(Fd, Data, Size) ? TStatus::Ok : TStatus::WriteError;
    };
    TStatus Status = TStatus::Ok;
    if (Replace(Place, Fill, -1, Status) == TReplace::Done)
        return Status;
    // Only a directory that says it takes no new files is written around: a
    // refusal it does not own up to (a passing fault) is no reason to take the
    // one road that can leave a changed file.
    if (Place.Exists && RetryOnEintr([&] {
                            return ::faccessat(AT_FDCWD, Place.Dir.c_str(), W_OK, AT_EACCESS);
                        }) != 0 &&
        IsRefusal(errno))
        return WriteInPlace(Place, Data, Size);
    return TStatus::CannotCreate;
}

TStatus CopyOver(const std::string& Source, const std::string& Target) {
    if (Source.empty())
        return TStatus::SourceError;
    // Non-blocking, so that a FIFO given as the source cannot hang the open.
    TFd In(RetryOnEintr(
        [&] { return ::open(Source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    struct stat SourceSt {};
    if (!In.Valid() || RetryOnEintr([&] { return ::fstat(In.Get(), &SourceSt); }) != 0 ||
        !S_ISREG(SourceSt.st_mode))
        return TStatus::SourceError;
    TTarget Place;
    if (const TStatus Status = ExamineTarget(Target, Place); Status != TStatus::Ok)
        return Status;
    // Copying a file onto itself (the same name, a link, another path to it)
    // would at best change nothing and could at worst empty it.
    if (Place.Exists && Place.St.st_dev == SourceSt.st_dev && Place.St.st_ino == SourceSt.st_ino)
        return TStatus::SameFile;
    const TFill Fill = [&In](int Fd) {
        std::vector<std::uint8_t> Block(1u << 20);
        off_t At = 0;
        for (;;) {
            const ssize_t Got = ::pread(In.Get(), Block.data(), Block.size(), At);
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got < 0)
                return TStatus::SourceError;
            if (Got == 0)
                return TStatus::Ok;
            if (!WriteAll(Fd, Block.data(), static_cast<std::size_t>(Got)))
                return TStatus::WriteError;
            At += Got;
        }
    };
    TStatus Status = TStatus::Ok;
    // A copy has no in-place road: a failed copy must leave an earlier backup
    // as it was, and a copy is never the only way to keep the user's data.
    if (Replace(Place, Fill, static_cast<int>(SourceSt.st_mode & 0777), Status) == TReplace::Done)
        return Status;
    return TStatus::CannotCreate;
}

} // namespace SafeFile
