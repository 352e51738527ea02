#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

/// Stops the run when a fuzz target finds its program and its reference in
/// disagreement: prints what disagreed and the input (escaped), then aborts,
/// which libFuzzer records as a crash with the input saved beside it and the
/// replay main reports as a failed test.
[[noreturn]] inline void FuzzFail(const std::string& What, const std::string& Input) {
    std::string Shown;
    for (const char Byte : Input) {
        const unsigned char c = static_cast<unsigned char>(Byte);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            Shown += static_cast<char>(c);
        } else {
            char Hex[8];
            std::snprintf(Hex, sizeof Hex, "\\x%02X", static_cast<unsigned>(c));
            Shown += Hex;
        }
    }
    std::fprintf(stderr, "MISMATCH: %s\n  input: \"%s\"\n", What.c_str(), Shown.c_str());
    std::abort();
}

#define FUZZ_CHECK(Condition, What, Input)                                                         \
    do {                                                                                           \
        if (!(Condition))                                                                          \
            FuzzFail(What, Input);                                                                 \
    } while (false)
