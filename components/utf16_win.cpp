#include "components/utf16.h"

#include <climits>

#include <windows.h>

// MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS make the system refuse what
// it would otherwise replace by U+FFFD: a replaced name opens another file.
// The lengths are ints for the system; a text of 2 GiB names no file and is
// no line of a console.

bool WidenFromCodePage(unsigned CodePage, const std::string& Bytes, std::wstring& Wide) {
    Wide.clear();
    if (Bytes.empty())
        return true;
    if (Bytes.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const int Size = static_cast<int>(Bytes.size());
    const int Length =
        ::MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, Bytes.data(), Size, nullptr, 0);
    if (Length <= 0)
        return false;
    Wide.resize(static_cast<std::size_t>(Length));
    if (::MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, Bytes.data(), Size, Wide.data(),
                              Length) != Length) {
        Wide.clear();
        return false;
    }
    return true;
}

bool Widen(const std::string& Text, std::wstring& Wide) {
    return WidenFromCodePage(CP_UTF8, Text, Wide);
}

bool Narrow(const std::wstring& Wide, std::string& Text) {
    Text.clear();
    if (Wide.empty())
        return true;
    if (Wide.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const int Size = static_cast<int>(Wide.size());
    const int Length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, Wide.data(), Size,
                                             nullptr, 0, nullptr, nullptr);
    if (Length <= 0)
        return false;
    Text.resize(static_cast<std::size_t>(Length));
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, Wide.data(), Size, Text.data(), Length,
                              nullptr, nullptr) != Length) {
        Text.clear();
        return false;
    }
    return true;
}
