// The least one write of a whole save can cost: the whole file read into one
// block, the block written to a new file beside it, that file synced and
// renamed over the old one. bench/run times `mired-cli set` on a large save
// against it.
//
//   write_floor FILE
//
// Exit status 0 when every step succeeds, 1 with a message when one fails, 2
// for wrong arguments.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fail(const std::string& What) {
    std::perror(What.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_floor FILE\n");
        return 2;
    }
    const std::string File = argv[1];
    const std::string Temporary = File + ".floor";
    const int In = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat St {};
    if (In < 0 || ::fstat(In, &St) != 0)
        return Fail(File);
    const std::size_t Size = static_cast<std::size_t>(St.st_size);
    std::unique_ptr<char, decltype(&std::free)> Block(
        static_cast<char*>(std::malloc(Size > 0 ? Size : 1)), &std::free);
    if (!Block)
        return Fail("malloc");
    for (std::size_t Done = 0; Done < Size;) {
        const ssize_t Got = ::read(In, Block.get() + Done, Size - Done);
        if (Got <= 0)
            return Fail(File);
        Done += static_cast<std::size_t>(Got);
    }
    ::close(In);
    const int Out = ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Out < 0)
        return Fail(Temporary);
    for (std::size_t Done = 0; Done < Size;) {
        const ssize_t Put = ::write(Out, Block.get() + Done, Size - Done);
        if (Put <= 0)
            return Fail(Temporary);
        Done += static_cast<std::size_t>(Put);
    }
    if (::fsync(Out) != 0 || ::close(Out) != 0)
        return Fail(Temporary);
    if (::rename(Temporary.c_str(), File.c_str()) != 0)
        return Fail(File);
    return 0;
}
