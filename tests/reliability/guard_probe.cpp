// One copy of the program as far as the single-instance guard goes, for the
// stress tests: waits for a byte on stdin (the starting gate, shared by the
// copies started together), takes the guard as the program does, prints
// "Created", "Exists" or "Unavailable" and keeps what it got until it is
// killed.
//
//   reliability_guard_probe RUNTIME_DIR TEMP_ROOT   (RUNTIME_DIR "-": none)

#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/single_instance.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: reliability_guard_probe RUNTIME_DIR TEMP_ROOT\n");
        return 2;
    }
    char Gate;
    if (read(0, &Gate, 1) != 1)
        return 2;
    const std::string RuntimeDir = std::string(argv[1]) == "-" ? "" : argv[1];
    const TAppMutex Guard = TAppMutex::Acquire(RuntimeDir, argv[2]);
    const char* const States[] = {"Created", "Exists", "Unavailable"};
    std::printf("%s\n", States[Guard.State()]);
    std::fflush(stdout);
    // Not reading the gate again: its other bytes belong to the other copies.
    for (;;)
        pause();
}
