/* A FUSE file system of one file, "disk", that is the image IMAGE, and logs
 * every write to it (offset and bytes) and every fsync of it, in the order
 * they reach it, to LOG. A loop device on "disk" then shows the block
 * layer's writes and flushes of an ext4 on it: the power-cut replay lays
 * every prefix of that log over the image as it was and mounts the result.
 *
 *   block_log IMAGE LOG MOUNTPOINT
 *
 * It runs in the foreground and single-threaded (one request at a time, so
 * the log's order is the order the requests were answered in) until
 * MOUNTPOINT is unmounted. A record of LOG is a byte 'W' followed by the
 * offset (8 bytes) and the length (4 bytes), little-endian, and the bytes;
 * or a byte 'F' for an fsync. Each record is written before its request is
 * answered, so a write the loop device saw completed is in the log. */

#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int ImageFd = -1;
static int LogFd = -1;
static const char FileName[] = "/disk";

static int WriteAll(int Fd, const void* Data, size_t Size) {
    const char* At = Data;
    while (Size > 0) {
        const ssize_t Done = write(Fd, At, Size);
        if (Done < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        At += Done;
        Size -= (size_t)Done;
    }
    return 0;
}

static int LogWrite(uint64_t Offset, const char* Data, uint32_t Size) {
    unsigned char Head[13];
    Head[0] = 'W';
    for (int I = 0; I < 8; ++I)
        Head[1 + I] = (unsigned char)(Offset >> (8 * I));
    for (int I = 0; I < 4; ++I)
        Head[9 + I] = (unsigned char)(Size >> (8 * I));
    int Error = WriteAll(LogFd, Head, sizeof Head);
    return Error ? Error : WriteAll(LogFd, Data, Size);
}

static int DoGetattr(const char* Path, struct stat* Info, struct fuse_file_info* File) {
    (void)File;
    memset(Info, 0, sizeof *Info);
    if (strcmp(Path, "/") == 0) {
        Info->st_mode = S_IFDIR | 0755;
        Info->st_nlink = 2;
        return 0;
    }
    if (strcmp(Path, FileName) != 0)
        return -ENOENT;
    struct stat Image;
    if (fstat(ImageFd, &Image) != 0)
        return -errno;
    Info->st_mode = S_IFREG | 0600;
    Info->st_nlink = 1;
    Info->st_size = Image.st_size;
    Info->st_blocks = Image.st_blocks;
    return 0;
}

static int DoReaddir(const char* Path, void* Buffer, fuse_fill_dir_t Fill, off_t Offset,
                     struct fuse_file_info* File, enum fuse_readdir_flags Flags) {
    (void)Offset;
    (void)File;
    (void)Flags;
    if (strcmp(Path, "/") != 0)
        return -ENOENT;
    Fill(Buffer, ".", NULL, 0, 0);
    Fill(Buffer, "..", NULL, 0, 0);
    Fill(Buffer, FileName + 1, NULL, 0, 0);
    return 0;
}

static int DoOpen(const char* Path, struct fuse_file_info* File) {
    if (strcmp(Path, FileName) != 0)
        return -ENOENT;
    /* Every write comes here as it is made: no page cache of the kernel's
     * holds it back or merges it with another. */
    File->direct_io = 1;
    return 0;
}

static int DoRead(const char* Path, char* Data, size_t Size, off_t Offset,
                  struct fuse_file_info* File) {
    (void)Path;
    (void)File;
    size_t Done = 0;
    while (Done < Size) {
        const ssize_t Got = pread(ImageFd, Data + Done, Size - Done, Offset + (off_t)Done);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (Got == 0)
            break;
        Done += (size_t)Got;
    }
    return (int)Done;
}

static int DoWrite(const char* Path, const char* Data, size_t Size, off_t Offset,
                   struct fuse_file_info* File) {
    (void)Path;
    (void)File;
    size_t Done = 0;
    while (Done < Size) {
        const ssize_t Put = pwrite(ImageFd, Data + Done, Size - Done, Offset + (off_t)Done);
        if (Put < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        Done += (size_t)Put;
    }
    const int Error = LogWrite((uint64_t)Offset, Data, (uint32_t)Size);
    return Error ? Error : (int)Size;
}

static int DoFsync(const char* Path, int DataOnly, struct fuse_file_info* File) {
    (void)Path;
    (void)DataOnly;
    (void)File;
    return WriteAll(LogFd, "F", 1);
}

static int DoTruncate(const char* Path, off_t Size, struct fuse_file_info* File) {
    (void)Path;
    (void)File;
    (void)Size;
    return -EPERM; /* a disk keeps its size */
}

static const struct fuse_operations Operations = {
    .getattr = DoGetattr,
    .truncate = DoTruncate,
    .open = DoOpen,
    .read = DoRead,
    .write = DoWrite,
    .fsync = DoFsync,
    .readdir = DoReaddir,
};

int main(int Argc, char** Argv) {
    if (Argc != 4) {
        fprintf(stderr, "usage: %s IMAGE LOG MOUNTPOINT\n", Argv[0]);
        return 2;
    }
    ImageFd = open(Argv[1], O_RDWR | O_CLOEXEC);
    if (ImageFd < 0) {
        perror(Argv[1]);
        return 1;
    }
    LogFd = open(Argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (LogFd < 0) {
        perror(Argv[2]);
        return 1;
    }
    char* Args[] = {Argv[0], "-f", "-s", "-o", "default_permissions", Argv[3], NULL};
    return fuse_main(6, Args, &Operations, NULL);
}
