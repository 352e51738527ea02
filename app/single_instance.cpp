#include "app/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const LockName = "AppMutex.mired";

std::string SystemText(int Error) {
    return std::strerror(Error);
}

/// Why a directory that is meant to be ours is not safe to use, or empty.
std::string UnsafeReason(const struct stat& Info) {
    if (!S_ISDIR(Info.st_mode))
        return "フォルダではありません";
    if (Info.st_uid != geteuid())
        return "所有者がほかのユーザーです";
    if ((Info.st_mode & 077) != 0)
        return "ほかのユーザーにも開かれています";
    return {};
}

/// Opens the directory the lock file lives in, or gives -1 and the reason.
/// The directory is checked through the descriptor that is then used, so
/// nothing can be swapped in between the check and the use.
int OpenPrivateDirectory(const std::string& Path, bool FollowLinks, std::string& Reason) {
    int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!FollowLinks)
        Flags |= O_NOFOLLOW;
    const int Dir = open(Path.c_str(), Flags);
    if (Dir < 0) {
        const int Error = errno;
        // O_NOFOLLOW on a symbolic link fails with ELOOP (or ENOTDIR with
        // O_DIRECTORY on some systems); say what it is rather than errno.
        struct stat Link;
        if (!FollowLinks && lstat(Path.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode))
            Reason = "フォルダ " + Path + " がシンボリックリンクです";
        else
            Reason = "フォルダ " + Path + " を開けません（" + SystemText(Error) + "）";
        return -1;
    }
    struct stat Info;
    if (fstat(Dir, &Info) != 0) {
        Reason = "フォルダ " + Path + " を調べられません（" + SystemText(errno) + "）";
        close(Dir);
        return -1;
    }
    const std::string Unsafe = UnsafeReason(Info);
    if (!Unsafe.empty()) {
        Reason = "フォルダ " + Path + " は安全ではありません（" + Unsafe + "）";
        close(Dir);
        return -1;
    }
    return Dir;
}

} // namespace

TAppMutex TAppMutex::Acquire() {
    const char* RuntimeDir = std::getenv("XDG_RUNTIME_DIR");
    return Acquire(RuntimeDir != nullptr ? RuntimeDir : "", "/tmp");
}

TAppMutex TAppMutex::Acquire(const std::string& RuntimeDir, const std::string& TempRoot) {
    TAppMutex Guard;
    std::string DirName;
    std::string Reason;
    int Dir = -1;

    // The session's runtime directory is the natural home of a per-session
    // name. One that is relative, or not private, is passed over for our own
    // directory below rather than trusted.
    if (!RuntimeDir.empty() && RuntimeDir.front() == '/') {
        std::string Ignored;
        Dir = OpenPrivateDirectory(RuntimeDir, true, Ignored);
        if (Dir >= 0)
            DirName = RuntimeDir;
    }
    if (Dir < 0) {
        DirName = TempRoot + "/mired-" + std::to_string(geteuid());
        // An existing directory is fine if it passes the checks: it is the
        // one an earlier copy made.
        if (mkdir(DirName.c_str(), 0700) != 0 && errno != EEXIST) {
            Guard.FErrMsg = "フォルダ " + DirName + " を作れません（" + SystemText(errno) + "）";
            return Guard;
        }
        Dir = OpenPrivateDirectory(DirName, false, Reason);
        if (Dir < 0) {
            Guard.FErrMsg = Reason;
            return Guard;
        }
    }

    Guard.FFileName = DirName + "/" + LockName;
    const int Handle = openat(Dir, LockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const int OpenError = errno;
    close(Dir);
    if (Handle < 0) {
        Guard.FErrMsg =
            "ファイル " + Guard.FFileName + " を開けません（" + SystemText(OpenError) + "）";
        return Guard;
    }
    struct stat Info;
    if (fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode) || Info.st_uid != geteuid()) {
        Guard.FErrMsg = "ファイル " + Guard.FFileName + " は通常のファイルではありません";
        close(Handle);
        return Guard;
    }

    // The one atomic step: whoever gets the lock is the first copy. The lock
    // belongs to the open file, and the descriptor is not inherited by
    // programs started from here (O_CLOEXEC), so it ends with this process.
    int Result;
    do {
        Result = flock(Handle, LOCK_EX | LOCK_NB);
    } while (Result != 0 && errno == EINTR);
    if (Result == 0) {
        Guard.FState = Created;
        Guard.FHandle = Handle;
        return Guard;
    }
    const int LockError = errno;
    close(Handle);
    if (LockError == EWOULDBLOCK) {
        Guard.FState = Exists;
        return Guard;
    }
    Guard.FErrMsg =
        "ファイル " + Guard.FFileName + " をロックできません（" + SystemText(LockError) + "）";
    return Guard;
}

TAppMutex::TAppMutex(TAppMutex&& Other) noexcept
    : FState(Other.FState), FHandle(std::exchange(Other.FHandle, -1)),
      FFileName(std::move(Other.FFileName)), FErrMsg(std::move(Other.FErrMsg)) {}

TAppMutex& TAppMutex::operator=(TAppMutex&& Other) noexcept {
    if (this != &Other) {
        if (FHandle >= 0)
            close(FHandle);
        FState = Other.FState;
        FHandle = std::exchange(Other.FHandle, -1);
        FFileName = std::move(Other.FFileName);
        FErrMsg = std::move(Other.FErrMsg);
    }
    return *this;
}

TAppMutex::~TAppMutex() {
    if (FHandle >= 0)
        close(FHandle);
}
