// Holds a file open as another program would, for the Windows file tests:
//   file_holder PATH SHARE [MILLISECONDS]
// opens PATH for reading and writing with the share mode SHARE (0: none, as
// the game holds its save while it writes it), prints "1" once it is open
// (or "0" when it cannot be), and keeps it open for the given time, or (none
// or 0) until it is ended.
#include <cstdio>
#include <cwchar>

#include <windows.h>

// After <windows.h>, which it needs.
#include <shellapi.h>

int main() {
    int Count = 0;
    wchar_t** Arguments = CommandLineToArgvW(GetCommandLineW(), &Count);
    if (Arguments == nullptr || Count < 3)
        return 2;
    const DWORD Share = static_cast<DWORD>(std::wcstoul(Arguments[2], nullptr, 10));
    const HANDLE File = CreateFileW(Arguments[1], GENERIC_READ | GENERIC_WRITE, Share, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::printf("%d\n", File != INVALID_HANDLE_VALUE ? 1 : 0);
    std::fflush(stdout);
    const DWORD Hold = Count > 3 ? static_cast<DWORD>(std::wcstoul(Arguments[3], nullptr, 10)) : 0;
    Sleep(Hold != 0 ? Hold : INFINITE);
    return 0;
}
