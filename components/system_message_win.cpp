/*
 * Maps an errno value to a Windows error, fetches the system's message for it and returns that as
 * UTF-8, falling back to strerror's text when a step yields nothing.
 */
#include "components/system_message.h"

#include <cerrno>
#include <cstring>

#include <windows.h>

#include "components/utf16.h"

namespace {

// The Windows error each errno value of the file layer stands for (the
// first of those that map to it).
DWORD WindowsErrorOf(int Errno) {
    switch (Errno) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EISDIR:
        return ERROR_DIRECTORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    default:
        // Doubles as "no counterpart": the caller then skips the system's message.
        return ERROR_SUCCESS;
    }
}

} // namespace

std::string SystemMessage(int Errno) {
    const DWORD Error = WindowsErrorOf(Errno);
    if (Error == ERROR_SUCCESS)
        return std::strerror(Errno);
    wchar_t* Buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, hence LocalFree below; IGNORE_INSERTS leaves marks such as %1 alone, as no
    // arguments are passed.
    const DWORD Length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    std::wstring Wide = Length > 0 && Buffer ? std::wstring(Buffer, Length) : std::wstring();
    if (Buffer)
        ::LocalFree(Buffer);
    // System messages usually end in a line break: "Access is denied.\r\n" loses its last two
    // characters.
    while (!Wide.empty() && (Wide.back() == L'\r' || Wide.back() == L'\n' || Wide.back() == L' '))
        Wide.pop_back();
    std::string Text;
    if (Wide.empty() || !Narrow(Wide, Text))
        return std::strerror(Errno);
    return Text;
}
