#include "components/input_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "components/safe_file.h"
#ifdef _WIN32
#include "components/utf16.h"
#endif

// One source for both systems: the C runtime's descriptors read the same on
// both; only the open differs (a UTF-8 name is widened on Windows, where the
// narrow open would read it in the ANSI code page).

namespace {

#ifdef _WIN32
using TReadCount = int;
#else
using TReadCount = ssize_t;
#endif

// Reads Fd to its end, at most MaxSize + 1 bytes, so that more than MaxSize
// shows.
TInputStatus ReadFd(int Fd, std::size_t MaxSize, std::string& Data, int& ErrCode) {
    Data.clear();
    ErrCode = 0;
    struct stat St {};
    if (::fstat(Fd, &St) != 0) {
        ErrCode = errno;
        return TInputStatus::ReadError;
    }
    if (S_ISDIR(St.st_mode)) {
        ErrCode = EISDIR;
        return TInputStatus::ReadError;
    }
    char Block[65536];
    for (;;) {
        const TReadCount Got = ::read(Fd, Block, sizeof Block);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0) {
            ErrCode = errno;
            return TInputStatus::ReadError;
        }
        if (Got == 0)
            return TInputStatus::Ok;
        Data.append(Block, static_cast<std::size_t>(Got));
        if (Data.size() > MaxSize) {
            Data.resize(MaxSize + 1);
            return TInputStatus::TooLong;
        }
    }
}

int OpenInput(const std::string& Name) {
#ifdef _WIN32
    std::wstring Wide;
    if (Name.empty() || !Widen(Name, Wide)) {
        errno = ENOENT;
        return -1;
    }
    return ::_wopen(Wide.c_str(), _O_RDONLY | _O_BINARY);
#else
    return SafeFile::RetryOnEintr(
        [&] { return ::open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
#endif
}

} // namespace

TInputStatus ReadInputFile(const std::string& Name, std::size_t MaxSize, std::string& Data,
                           int& ErrCode) {
    Data.clear();
    const int Fd = OpenInput(Name);
    if (Fd < 0) {
        ErrCode = errno;
        return TInputStatus::CannotOpen;
    }
    // Closed however the reading ends, out of memory too.
    struct TClose {
        int Fd;
        ~TClose() { ::close(Fd); }
    } Close{Fd};
    return ReadFd(Fd, MaxSize, Data, ErrCode);
}

TInputStatus ReadStandardInput(std::size_t MaxSize, std::string& Data, int& ErrCode) {
    return ReadFd(0, MaxSize, Data, ErrCode);
}
