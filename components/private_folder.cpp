#include "components/private_folder.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "components/private_folder_common.h"
#include "components/safe_file.h"

// Every step is an openat() on the folder before it with O_NOFOLLOW and
// O_DIRECTORY, checked with fstat() on what was opened: what is checked is
// what is used, and no one can swap a folder between the check and the use
// (a path looked up again could have been). Files are opened the same way;
// new ones with O_CREAT | O_EXCL, so that a name planted before they are made
// fails them instead of being written through.

namespace {

std::string Reason(int Code) {
    return std::strerror(Code);
}

// Why a folder or file of St is no private one, or "" when it is.
std::string NotPrivate(const struct stat& St) {
    if (St.st_uid != ::geteuid())
        return "is owned by another user (uid " + std::to_string(St.st_uid) + ")";
    if ((St.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "may be written by other users (mode " +
               PrivateFolderText::Mode(St.st_mode & 07777) + ")";
    return {};
}

// mkdir -p of Path, every folder it makes 0700.
bool MakeBase(const std::string& Path, int& Error) {
    for (std::size_t At = Path.find('/', 1);; At = Path.find('/', At + 1)) {
        const std::string Part = Path.substr(0, At);
        if (!Part.empty() && ::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST) {
            Error = errno;
            return false;
        }
        if (At == std::string::npos)
            return true;
    }
}

// Writes Size bytes at Data from the start of Fd; 0, or the errno of the
// failure (EIO for a write that took nothing).
int PutAll(int Fd, const std::uint8_t* Data, std::size_t Size) {
    for (std::size_t Done = 0; Done < Size;) {
        const ssize_t Put = ::pwrite(Fd, Data + Done, Size - Done, static_cast<off_t>(Done));
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            return Put < 0 ? errno : EIO;
        Done += static_cast<std::size_t>(Put);
    }
    return 0;
}

std::atomic<unsigned> TemporaryNumber{0};

} // namespace

TPrivateFolder::~TPrivateFolder() {
    Close();
}

void TPrivateFolder::Close() noexcept {
    if (FHandle != -1)
        ::close(static_cast<int>(FHandle));
    FHandle = -1;
}

std::string TPrivateFolder::PathOf(const std::string& Name) const {
    return FPath.empty() || FPath.back() == '/' ? FPath + Name : FPath + "/" + Name;
}

bool TPrivateFolder::Open(const std::string& Base, const std::vector<std::string>& Steps,
                          bool Create) {
    Close();
    Missing = false;
    FPath = Base;
    int Error = 0;
    if (Create && !MakeBase(Base, Error))
        return Fail("cannot create " + Base + ": " + Reason(Error), Error);
    const int Fd = SafeFile::RetryOnEintr(
        [&] { return ::open(Base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (Fd < 0) {
        Missing = errno == ENOENT;
        return Fail((Create ? "cannot create " : "cannot open ") + Base + ": " + Reason(errno),
                    errno);
    }
    FHandle = Fd;
    return OpenSteps(Steps, Create);
}

bool TPrivateFolder::OpenFolder(const std::string& Name, bool Create, TPrivateFolder& Sub) {
    Sub.Close();
    Sub.Missing = false;
    Sub.FPath = PathOf(Name);
    const int Parent = static_cast<int>(FHandle);
    const bool Made = Create && ::mkdirat(Parent, Name.c_str(), 0700) == 0;
    if (Create && !Made && errno != EEXIST)
        return Sub.Fail("cannot create " + Sub.FPath + ": " + Reason(errno), errno);
    const int Fd = SafeFile::RetryOnEintr([&] {
        return ::openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (Fd < 0) {
        const int Error = errno;
        struct stat Link {};
        if (::fstatat(Parent, Name.c_str(), &Link, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(Link.st_mode))
                return Sub.Fail(Sub.FPath + " is a symbolic link", ELOOP);
            if (!S_ISDIR(Link.st_mode))
                return Sub.Fail(Create ? "cannot create " + Sub.FPath + ": a file is in its place"
                                       : Sub.FPath + " is no folder",
                                ENOTDIR);
        }
        Sub.Missing = Error == ENOENT;
        return Sub.Fail("cannot open " + Sub.FPath + ": " + Reason(Error), Error);
    }
    Sub.FHandle = Fd;
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        return Sub.Fail("cannot open " + Sub.FPath + ": " + Reason(errno), errno);
    // The umask may have taken bits from the mode asked for: what Mired makes
    // is 0700, no more, no less. A file system that ignores chmod or forces
    // its own modes (bindfs, FAT, many network mounts) is told by the mode it
    // shows afterwards: a folder others may read is no private one.
    if (Made && (St.st_mode & 07777) != 0700) {
        if (::fchmod(Fd, 0700) != 0)
            return Sub.Fail("cannot make " + Sub.FPath + " private: " + Reason(errno), errno);
        if (::fstat(Fd, &St) != 0)
            return Sub.Fail("cannot open " + Sub.FPath + ": " + Reason(errno), errno);
        if ((St.st_mode & 077) != 0) {
            Sub.Close();
            return Sub.Fail(Sub.FPath + " " + PrivateFolderText::NotKept(St.st_mode & 07777),
                            EPERM);
        }
    }
    if (const std::string Why = NotPrivate(St); !Why.empty()) {
        Sub.Close();
        return Sub.Fail(Sub.FPath + " " + Why, EPERM);
    }
    return true;
}

bool TPrivateFolder::ListFiles(std::vector<std::string>& Names, std::vector<std::string>* Links) {
    Names.clear();
    if (Links)
        Links->clear();
    // A description of its own, so that reading the folder moves no offset
    // of ours.
    const int Fd = SafeFile::RetryOnEintr([&] {
        return ::openat(static_cast<int>(FHandle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (Fd < 0)
        return Fail("cannot read " + FPath + ": " + Reason(errno), errno);
    DIR* Folder = ::fdopendir(Fd);
    if (!Folder) {
        ::close(Fd);
        return Fail("cannot read " + FPath + ": " + Reason(errno), errno);
    }
    // readdir ends the same way on an error as at the end: errno tells them
    // apart, and a listing cut short is no listing.
    for (;;) {
        errno = 0;
        const dirent* Entry = ::readdir(Folder);
        if (!Entry) {
            const int Error = errno;
            ::closedir(Folder);
            if (Error != 0)
                return Fail("cannot read " + FPath + ": " + Reason(Error), Error);
            return true;
        }
        bool Regular = Entry->d_type == DT_REG;
        bool Link = Entry->d_type == DT_LNK;
        if (Entry->d_type == DT_UNKNOWN) {
            struct stat St {};
            const bool Known = ::fstatat(Fd, Entry->d_name, &St, AT_SYMLINK_NOFOLLOW) == 0;
            Regular = Known && S_ISREG(St.st_mode);
            Link = Known && S_ISLNK(St.st_mode);
        }
        if (Regular)
            Names.emplace_back(Entry->d_name);
        else if (Link && Links)
            Links->emplace_back(Entry->d_name);
    }
}

TPrivateFolder::TRead TPrivateFolder::ReadFile(const std::string& Name, std::size_t MaxSize,
                                               std::vector<std::uint8_t>& Bytes) {
    Bytes.clear();
    const std::string Path = PathOf(Name);
    const int Fd = SafeFile::RetryOnEintr([&] {
        return ::openat(static_cast<int>(FHandle), Name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (Fd < 0) {
        const int Error = errno;
        if (Error == ENOENT) {
            Fail(Path + " does not exist", Error);
            return TRead::Missing;
        }
        if (Error == ELOOP) {
            Fail(Path + " is a symbolic link", Error);
            return TRead::NotPrivate;
        }
        Fail("cannot open " + Path + ": " + Reason(Error), Error);
        return TRead::Failed;
    }
    struct stat St {};
    TRead Result = TRead::Ok;
    if (::fstat(Fd, &St) != 0) {
        Fail("cannot read " + Path + ": " + Reason(errno), errno);
        Result = TRead::Failed;
    } else if (!S_ISREG(St.st_mode)) {
        Fail(Path + " is no regular file", 0);
        Result = TRead::NotPrivate;
    } else if (const std::string Why = NotPrivate(St); !Why.empty()) {
        Fail(Path + " " + Why, EPERM);
        Result = TRead::NotPrivate;
    } else if (static_cast<std::uint64_t>(St.st_size) > MaxSize) {
        Fail(Path + " is longer than " + std::to_string(MaxSize) + " bytes", EFBIG);
        Result = TRead::TooLarge;
    } else {
        // One byte more than it said, to see a file that grew meanwhile.
        Bytes.resize(static_cast<std::size_t>(St.st_size) + 1);
        std::size_t Got = 0;
        while (Result == TRead::Ok && Got < Bytes.size()) {
            const ssize_t Part = ::read(Fd, Bytes.data() + Got, Bytes.size() - Got);
            if (Part < 0 && errno == EINTR)
                continue;
            if (Part < 0) {
                Fail("cannot read " + Path + ": " + Reason(errno), errno);
                Result = TRead::Failed;
            } else if (Part == 0) {
                break;
            } else {
                Got += static_cast<std::size_t>(Part);
            }
        }
        if (Result == TRead::Ok && Got > MaxSize) {
            Fail(Path + " is longer than " + std::to_string(MaxSize) + " bytes", EFBIG);
            Result = TRead::TooLarge;
        }
        Bytes.resize(Result == TRead::Ok ? Got : 0);
    }
    ::close(Fd);
    return Result;
}

// Taking the file that goes for the one that comes spares the file system an
// inode made and one freed per version at the caps (ext4 without a journal
// makes every new file of a group skip the inodes freed there in the last
// 30-60 s, at a cost), the greater part of what a long history added to a
// write. The old
// file is first renamed to the temporary, so that what is written over is
// what was renamed and checked; a link there is not opened (O_NOFOLLOW), and
// a file of two names (another name would change with it) or another user's
// is not taken.
bool TPrivateFolder::Write(const std::string* Old, const std::string& Name,
                           const std::uint8_t* Data, std::size_t Size, bool Sync) {
    const int Folder = static_cast<int>(FHandle);
    const std::string Temporary = std::string(PrivateFolderText::TemporaryPrefix) +
                                  std::to_string(::getpid()) + "-" +
                                  std::to_string(TemporaryNumber++);
    int Fd = -1;
    bool Taken = false;
    if (Old && ::renameat(Folder, Old->c_str(), Folder, Temporary.c_str()) == 0) {
        Fd = SafeFile::RetryOnEintr([&] {
            return ::openat(Folder, Temporary.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        });
        struct stat St {};
        Taken = Fd >= 0 && ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) &&
                St.st_uid == ::geteuid() && St.st_nlink == 1;
        // The new name must reach the disk before the new bytes do: else a
        // power cut could leave Old's name over bytes of another content.
        if (Taken && Sync && ::fsync(Folder) != 0) {
            const int Error = errno;
            ::close(Fd);
            return Fail("cannot write " + PathOf(Name) + ": " + Reason(Error), Error);
        }
        if (!Taken) {
            if (Fd >= 0)
                ::close(Fd);
            Fd = -1;
            ::unlinkat(Folder, Temporary.c_str(), 0);
        }
    } else if (Old) {
        ::unlinkat(Folder, Old->c_str(), 0);
    }
    if (!Taken)
        Fd = SafeFile::RetryOnEintr([&] {
            return ::openat(Folder, Temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
    if (Fd < 0)
        return Fail("cannot create a file in " + FPath + ": " + Reason(errno), errno);
    int Error = 0;
    bool Open = false; // the file system shows modes others may read
    struct stat Made {};
    if (::fchmod(Fd, 0600) != 0 || ::fstat(Fd, &Made) != 0)
        Error = errno;
    else
        Open = (Made.st_mode & 077) != 0;
    if (Error == 0 && !Open)
        Error = PutAll(Fd, Data, Size);
    if (Error == 0 && Taken && ::ftruncate(Fd, static_cast<off_t>(Size)) != 0)
        Error = errno;
    if (Error == 0 && !Open && Sync && ::fsync(Fd) != 0)
        Error = errno;
    if (::close(Fd) != 0 && Error == 0)
        Error = errno;
    if (Open) {
        ::unlinkat(Folder, Temporary.c_str(), 0);
        return Fail(PathOf(Name) + " " + PrivateFolderText::NotKept(Made.st_mode & 07777), EPERM);
    }
    if (Error == 0 && ::renameat(Folder, Temporary.c_str(), Folder, Name.c_str()) != 0)
        Error = errno;
    if (Error != 0) {
        ::unlinkat(Folder, Temporary.c_str(), 0);
        return Fail("cannot write " + PathOf(Name) + ": " + Reason(Error), Error);
    }
    if (Sync)
        ::fsync(Folder);
    return true;
}

bool TPrivateFolder::RewriteFile(const std::string& Name, const std::uint8_t* Data,
                                 std::size_t Size) {
    const int Folder = static_cast<int>(FHandle);
    const int Fd = SafeFile::RetryOnEintr([&] {
        return ::openat(Folder, Name.c_str(),
                        O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    struct stat St {};
    if (Fd < 0 || ::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != ::geteuid() ||
        St.st_nlink != 1) {
        if (Fd >= 0)
            ::close(Fd);
        return WriteFile(Name, Data, Size, false);
    }
    int Error = 0;
    if ((St.st_mode & 07777) != 0600 && ::fchmod(Fd, 0600) != 0)
        Error = errno;
    if (Error == 0)
        Error = PutAll(Fd, Data, Size);
    if (Error == 0 && ::ftruncate(Fd, static_cast<off_t>(Size)) != 0)
        Error = errno;
    if (::close(Fd) != 0 && Error == 0)
        Error = errno;
    if (Error != 0)
        return Fail("cannot write " + PathOf(Name) + ": " + Reason(Error), Error);
    return true;
}

bool TPrivateFolder::SizeOf(const std::string& Name, std::uint64_t& Size) {
    struct stat St {};
    if (::fstatat(static_cast<int>(FHandle), Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(St.st_mode))
        return false;
    Size = static_cast<std::uint64_t>(St.st_size);
    return true;
}

bool TPrivateFolder::Stamp(std::string& Text) {
    struct stat St {};
    if (::fstat(static_cast<int>(FHandle), &St) != 0)
        return false;
    Text = std::to_string(St.st_dev) + ":" + std::to_string(St.st_ino) + " " +
           std::to_string(St.st_ctim.tv_sec) + "." + std::to_string(St.st_ctim.tv_nsec) + " " +
           std::to_string(St.st_mtim.tv_sec) + "." + std::to_string(St.st_mtim.tv_nsec) + " " +
           std::to_string(St.st_size) + " " + std::to_string(St.st_nlink);
    return true;
}

bool TPrivateFolder::FreeBeside(const std::string& Path, std::uint64_t& Free) {
    struct stat Mine {
    }, Theirs{};
    struct statvfs Disk {};
    if (::fstat(static_cast<int>(FHandle), &Mine) != 0 || ::stat(Path.c_str(), &Theirs) != 0 ||
        Mine.st_dev != Theirs.st_dev || ::fstatvfs(static_cast<int>(FHandle), &Disk) != 0)
        return false;
    Free = static_cast<std::uint64_t>(Disk.f_bavail) * Disk.f_frsize;
    return true;
}

bool TPrivateFolder::Sync() {
    if (::fsync(static_cast<int>(FHandle)) != 0)
        return Fail("cannot flush " + FPath + ": " + Reason(errno), errno);
    return true;
}

bool TPrivateFolder::Rename(const std::string& From, const std::string& To) {
    const int Folder = static_cast<int>(FHandle);
    if (::renameat(Folder, From.c_str(), Folder, To.c_str()) != 0)
        return Fail("cannot rename " + PathOf(From) + ": " + Reason(errno), errno);
    return true;
}

bool TPrivateFolder::Remove(const std::string& Name) {
    if (::unlinkat(static_cast<int>(FHandle), Name.c_str(), 0) != 0)
        return Fail("cannot remove " + PathOf(Name) + ": " + Reason(errno), errno);
    return true;
}
