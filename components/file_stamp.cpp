#include "components/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/file_stamp_common.h"
#include "components/safe_file.h"

TFileStamp TFileStamp::Of(const std::string& Path) noexcept {
    const int Fd =
        SafeFile::RetryOnEintr([&] { return ::open(Path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (Fd < 0)
        return {};
    struct stat Info {};
    // A directory also opens read-only, so the type is checked here, on the descriptor, which a
    // later rename cannot redirect.
    if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        ::close(Fd);
        return {};
    }
    // The digest is taken from the same open file as the size and the time.
    const TFileStamp Stamp = FileStampCommon::StampOf(
        std::int64_t{Info.st_mtim.tv_sec} * 1000000000 + Info.st_mtim.tv_nsec,
        [Fd](std::uint8_t* Block, std::size_t Capacity) {
            return SafeFile::ReadAll(Fd, Block, Capacity);
        });
    ::close(Fd);
    return Stamp;
}

TFileStamp TFileStamp::OfBytes(const std::string& Path, const std::uint8_t* Data,
                               std::size_t Size) noexcept {
    struct stat Info {};
    if (::stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        return {};
    return FileStampCommon::StampOfBytes(
        std::int64_t{Info.st_mtim.tv_sec} * 1000000000 + Info.st_mtim.tv_nsec, Data, Size);
}
