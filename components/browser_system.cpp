// The calls of the POSIX side that the page's file system (Emscripten's, in
// the module's memory) does not have, each refusing as the kernel refuses a
// file system without the feature: no extended attributes (ENOTSUP), no
// space reserved ahead (EOPNOTSUPP), no write-back to start early (ENOSYS).
// The callers take these refusals as they take them on such a file system:
// the copy keeps no attributes (there are none), the write goes on.

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/types.h>

extern "C" {

ssize_t getxattr(const char*, const char*, void*, size_t) {
    errno = ENOTSUP;
    return -1;
}
ssize_t fgetxattr(int, const char*, void*, size_t) {
    errno = ENOTSUP;
    return -1;
}
ssize_t listxattr(const char*, char*, size_t) {
    errno = ENOTSUP;
    return -1;
}
ssize_t flistxattr(int, char*, size_t) {
    errno = ENOTSUP;
    return -1;
}
int fsetxattr(int, const char*, const void*, size_t, int) {
    errno = ENOTSUP;
    return -1;
}
int fremovexattr(int, const char*) {
    errno = ENOTSUP;
    return -1;
}
int fallocate(int, int, off_t, off_t) {
    errno = EOPNOTSUPP;
    return -1;
}
int sync_file_range(int, off_t, off_t, unsigned int) {
    errno = ENOSYS;
    return -1;
}

} // extern "C"
