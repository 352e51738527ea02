#include "components/console.h"

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "components/library_entry_win.h"
#include "components/utf16.h"

// The Windows half. The C runtime writes a console one byte at a time, and a
// console shown a UTF-8 character in parts shows replacement characters; so
// a console stream goes through TConsoleLineBuffer to WriteConsoleW, as
// UTF-16, a line at a time. A file or a pipe gets the UTF-8 bytes, as on
// Linux, so that an export or a listing is the same file on both systems.
// The console's code page is left as the user set it: nothing here goes
// through it.

namespace {

// WriteConsoleW's buffer is limited on older systems; a long line goes in
// pieces of this many code units, never parting a surrogate pair.
constexpr std::size_t ConsolePiece = 8192;

DWORD StandardHandleId(TStandardStream Stream) {
    switch (Stream) {
    case TStandardStream::Input:
        return STD_INPUT_HANDLE;
    case TStandardStream::Output:
        return STD_OUTPUT_HANDLE;
    case TStandardStream::Error:
        break;
    }
    return STD_ERROR_HANDLE;
}

bool IsConsole(HANDLE Handle) {
    DWORD Mode = 0;
    return Handle != nullptr && Handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(Handle, &Mode);
}

// Text as UTF-16 for showing: a byte that is no UTF-8 becomes U+FFFD, as a
// terminal on Linux shows it. Output is shown, never used as a name, so a
// replacement is right here where Widen refuses.
std::wstring ShownText(const std::string& Text) {
    std::wstring Wide;
    if (Widen(Text, Wide))
        return Wide;
    for (std::size_t At = 0; At < Text.size();) {
        const auto Lead = static_cast<unsigned char>(Text[At]);
        std::size_t Length = 1;
        if (Lead >= 0xC2 && Lead <= 0xDF)
            Length = 2;
        else if (Lead >= 0xE0 && Lead <= 0xEF)
            Length = 3;
        else if (Lead >= 0xF0 && Lead <= 0xF4)
            Length = 4;
        std::wstring Character;
        if (At + Length <= Text.size() && Widen(Text.substr(At, Length), Character)) {
            Wide += Character;
            At += Length;
        } else {
            Wide += L'\xFFFD';
            ++At;
        }
    }
    return Wide;
}

bool WriteConsoleText(HANDLE Console, const std::string& Text) {
    const std::wstring Wide = ShownText(Text);
    for (std::size_t From = 0; From < Wide.size();) {
        const std::size_t End = Utf16PieceEnd(Wide, From, ConsolePiece);
        DWORD Written = 0;
        if (!::WriteConsoleW(Console, Wide.data() + From, static_cast<DWORD>(End - From), &Written,
                             nullptr) ||
            Written == 0)
            return false;
        From += Written;
    }
    return true;
}

bool WriteBytes(HANDLE File, const std::string& Text) {
    for (std::size_t From = 0; From < Text.size();) {
        const std::size_t Left = Text.size() - From;
        DWORD Written = 0;
        if (!::WriteFile(File, Text.data() + From, static_cast<DWORD>(Left < 65536 ? Left : 65536),
                         &Written, nullptr) ||
            Written == 0)
            return false;
        From += Written;
    }
    return true;
}

// Puts Stream's output through a line buffer into Console. The buffer lives
// as long as the process: the C++ library flushes std::cout and std::cerr
// after every static object is gone.
void WriteThroughConsole(std::ostream& Stream, HANDLE Console) {
    auto* Buffer = new TConsoleLineBuffer(
        [Console](const std::string& Text) { return WriteConsoleText(Console, Text); });
    Stream.rdbuf(Buffer);
}

} // namespace

bool IsTerminal(TStandardStream Stream) noexcept {
    return IsConsole(::GetStdHandle(StandardHandleId(Stream)));
}

void SetUpStandardStreams() {
    // Bytes in and out, as on Linux: LF line ends, no Ctrl-Z end of input.
    for (FILE* Stream : {stdin, stdout, stderr})
        ::_setmode(::_fileno(Stream), _O_BINARY);
    const HANDLE Output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(Output))
        WriteThroughConsole(std::cout, Output);
    const HANDLE Error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(Error)) {
        WriteThroughConsole(std::cerr, Error);
        // Whole lines: a message goes out at its end, not in the parts it
        // was put together from.
        std::cerr.unsetf(std::ios::unitbuf);
    }
}

bool WriteProgramText(const std::string& Text, const std::string& Caption) {
    // A windowed program started with its output redirected, or from a
    // console program that handed it its own, has a standard output.
    const HANDLE Output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (IsConsole(Output))
        return WriteConsoleText(Output, Text);
    if (Output != nullptr && Output != INVALID_HANDLE_VALUE &&
        ::GetFileType(Output) != FILE_TYPE_UNKNOWN)
        return WriteBytes(Output, Text);
    // Started from a console (cmd, PowerShell): the text goes there, though
    // the console does not wait for a windowed program and may show its
    // prompt first.
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE Console =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        bool Written = false;
        if (Console != INVALID_HANDLE_VALUE) {
            Written = WriteConsoleText(Console, Text);
            ::CloseHandle(Console);
        }
        ::FreeConsole();
        if (Written)
            return true;
    }
    // From the Start menu or Explorer there is no console to write to. user32
    // is loaded only here, so that mired-cli, which shares this file, does
    // not load it at every start.
    const std::wstring WideText = ShownText(Text);
    const std::wstring WideCaption = ShownText(Caption);
    using TMessageBox = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    const HMODULE User = ::LoadLibraryW(L"user32.dll");
    const auto Box = LibraryEntry<TMessageBox>(User, "MessageBoxW");
    const bool Shown =
        Box && Box(nullptr, WideText.c_str(), WideCaption.c_str(), MB_OK | MB_ICONINFORMATION) != 0;
    if (User)
        ::FreeLibrary(User);
    return Shown;
}
