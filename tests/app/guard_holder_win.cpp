// Holds the single-instance guard of the name it is given until it is ended:
// prints the state it got (0 created, 1 exists, 2 unavailable) and waits.
#include <cstdio>

#include <windows.h>

#include "app/single_instance.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const TAppMutex Guard = TAppMutex::AcquireNamed(argv[1]);
    std::printf("%d\n", static_cast<int>(Guard.State()));
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
