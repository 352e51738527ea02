#include "components/console.h"

#include <cstdio>

#include <unistd.h>

// The POSIX half: a terminal takes UTF-8 bytes as they come, so the streams
// stay as the C++ library sets them up.

bool IsTerminal(TStandardStream Stream) noexcept {
    return ::isatty(static_cast<int>(Stream)) == 1;
}

void SetUpStandardStreams() {}

bool WriteProgramText(const std::string& Text, const std::string&) {
    return std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size() &&
           std::fflush(stdout) == 0;
}
