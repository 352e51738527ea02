#include "cli/console.h"

#ifdef _WIN32

#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

// After <windows.h>, which it needs.
#include <shellapi.h>

namespace {

UINT ConsoleCodePage = 0;

void RestoreConsoleCodePage() {
    if (ConsoleCodePage != 0)
        SetConsoleOutputCP(ConsoleCodePage);
}

std::string Narrow(const wchar_t* Wide) {
    const int Length = WideCharToMultiByte(CP_UTF8, 0, Wide, -1, nullptr, 0, nullptr, nullptr);
    if (Length <= 1)
        return {};
    std::string Text(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, Wide, -1, Text.data(), Length, nullptr, nullptr);
    Text.resize(static_cast<std::size_t>(Length - 1));
    return Text;
}

} // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    // Bytes in and out, as on Linux: LF line ends, no Ctrl-Z end of input, so
    // that exports and listings are the same files on both systems.
    for (FILE* Stream : {stdin, stdout, stderr})
        _setmode(_fileno(Stream), _O_BINARY);
    // The console's code page outlives the program: it is set back at exit,
    // so that the window the user typed in shows their other programs as
    // before.
    if (const UINT Before = GetConsoleOutputCP();
        Before != 0 && Before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        ConsoleCodePage = Before;
        std::atexit(RestoreConsoleCodePage);
    }
    int Count = 0;
    wchar_t** Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
    if (Wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> Arguments;
    for (int I = 0; I < Count; ++I)
        Arguments.push_back(Narrow(Wide[I]));
    LocalFree(Wide);
    return Arguments;
}

#else

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

#endif
