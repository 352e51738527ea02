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

TInputFile::~TInputFile() {
    if (FOwned)
        ::close(FFd);
}

bool TInputFile::Open(const std::string& Name) {
    FFd = OpenInput(Name);
    if (FFd < 0) {
        ErrCode = errno;
        return false;
    }
    FOwned = true;
    return true;
}

void TInputFile::OpenStandardInput() {
    FFd = 0;
    FOwned = false;
}

std::int64_t TInputFile::KnownSize() const {
#ifdef _WIN32
    struct _stat64 St {}; // the plain stat's length is 32 bits there
    if (FFd < 0 || ::_fstat64(FFd, &St) != 0 || (St.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
#else
    struct stat St {};
    if (FFd < 0 || ::fstat(FFd, &St) != 0 || !S_ISREG(St.st_mode))
        return -1;
#endif
    return static_cast<std::int64_t>(St.st_size);
}

std::size_t TInputFile::Read(char* Buffer, std::size_t Size) {
    if (ErrCode != 0 || FFd < 0 || FTotal > FLimit || Size == 0)
        return 0;
    if (!FChecked) {
        FChecked = true;
        struct stat St {};
        if (::fstat(FFd, &St) != 0) {
            ErrCode = errno;
            return 0;
        }
        if (S_ISDIR(St.st_mode)) {
            ErrCode = EISDIR;
            return 0;
        }
    }
    // At most a block at a time: the count of a read is an int on Windows.
    const auto Asked = static_cast<unsigned>(Size < (1u << 30) ? Size : (1u << 30));
    for (;;) {
        const TReadCount Got = ::read(FFd, Buffer, Asked);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0) {
            ErrCode = errno;
            return 0;
        }
        FTotal += static_cast<std::size_t>(Got);
        return static_cast<std::size_t>(Got);
    }
}
