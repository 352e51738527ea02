// Runs a fuzz target's LLVMFuzzerTestOneInput over saved inputs without
// libFuzzer, so that every build replays the seed corpus and a crash found by
// the fuzzer can be stepped through under gdb with the plain compiler.
//
// Usage: <target>_replay PATH...   (a PATH that is a folder stands for every
// file in it, in name order). Exits 1 when a PATH is missing or a folder
// holds no input, so a corpus that went astray cannot pass unnoticed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

bool ReplayFile(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
        std::fprintf(stderr, "cannot read %s\n", Path.c_str());
        return false;
    }
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)),
                                  std::istreambuf_iterator<char>());
    // A copy of exactly the input's length, so that a read past its end is
    // caught by the sanitizers as it would be under libFuzzer.
    std::vector<std::uint8_t> Input(Bytes.begin(), Bytes.end());
    LLVMFuzzerTestOneInput(Input.empty() ? nullptr : Input.data(), Input.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH...\n", argv[0]);
        return 2;
    }
    std::size_t Replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path Path(argv[i]);
        std::error_code Error;
        if (std::filesystem::is_directory(Path, Error)) {
            std::vector<std::filesystem::path> Files;
            for (const auto& Entry : std::filesystem::directory_iterator(Path))
                if (Entry.is_regular_file())
                    Files.push_back(Entry.path());
            std::sort(Files.begin(), Files.end());
            if (Files.empty()) {
                std::fprintf(stderr, "no input in %s\n", Path.c_str());
                return 1;
            }
            for (const auto& File : Files) {
                if (!ReplayFile(File))
                    return 1;
                ++Replayed;
            }
        } else {
            if (!ReplayFile(Path))
                return 1;
            ++Replayed;
        }
    }
    std::printf("replayed %zu inputs\n", Replayed);
    return 0;
}
