// Loads one file whole into a file image and saves the image under another
// name: the tool's side of bench/run's comparison with dd, and the process
// whose peak memory says whether an image is held once.
//
//   image_roundtrip SOURCE TARGET
//   image_roundtrip --plain SOURCE TARGET
//
// --plain does the least that holding a whole file in memory takes: one read
// into a fresh block, then the block written over TARGET in 1 MiB pieces
// (truncated in place, as dd does) and synced. What lies between it and dd is
// the cost of the block itself; what lies between the file image and it is
// the cost of a save that cannot half-happen.
//
// Exit status 0 when both steps succeed, 1 with a message when one fails, 2
// for wrong arguments.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/qevfileio.h"

namespace {

int Plain(const char* Source, const char* Target) {
    const int In = ::open(Source, O_RDONLY | O_CLOEXEC);
    struct stat St {};
    if (In < 0 || ::fstat(In, &St) != 0) {
        std::perror(Source);
        return 1;
    }
    const std::size_t Size = static_cast<std::size_t>(St.st_size);
    std::unique_ptr<std::uint8_t, decltype(&std::free)> Block(
        static_cast<std::uint8_t*>(std::malloc(Size > 0 ? Size : 1)), &std::free);
    std::size_t Done = 0;
    while (Done < Size) {
        const ssize_t Got = ::read(In, Block.get() + Done, Size - Done);
        if (Got <= 0) {
            std::perror(Source);
            return 1;
        }
        Done += static_cast<std::size_t>(Got);
    }
    ::close(In);
    const int Out = ::open(Target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Out < 0) {
        std::perror(Target);
        return 1;
    }
    for (Done = 0; Done < Size;) {
        const std::size_t Piece = Size - Done < (1u << 20) ? Size - Done : (1u << 20);
        const ssize_t Put = ::write(Out, Block.get() + Done, Piece);
        if (Put <= 0) {
            std::perror(Target);
            return 1;
        }
        Done += static_cast<std::size_t>(Put);
    }
    if (::fsync(Out) != 0 || ::close(Out) != 0) {
        std::perror(Target);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--plain") == 0)
        return Plain(argv[2], argv[3]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: image_roundtrip [--plain] SOURCE TARGET\n");
        return 2;
    }
    TQevFileDump Image;
    Image.FileName = argv[1];
    if (!Image.LoadFile()) {
        std::fprintf(stderr, "image_roundtrip: %s\n", Image.ErrMsg.c_str());
        return 1;
    }
    Image.FileName = argv[2];
    if (!Image.SaveFile()) {
        std::fprintf(stderr, "image_roundtrip: %s\n", Image.ErrMsg.c_str());
        return 1;
    }
    return 0;
}
