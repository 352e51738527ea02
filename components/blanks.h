#pragma once

#include <string_view>

/// Text without its leading and trailing bytes of 0x20 or less: how the
/// components read every file name they are given, and how the value text
/// reads a box. A byte of a multi-byte character (0x80 and above) is never
/// one, so no character is cut.
inline std::string_view TrimBlanks(std::string_view Text) {
    const auto IsBlank = [](char Byte) { return static_cast<unsigned char>(Byte) <= 0x20; };
    std::size_t Begin = 0;
    std::size_t End = Text.size();
    while (Begin < End && IsBlank(Text[Begin]))
        ++Begin;
    while (End > Begin && IsBlank(Text[End - 1]))
        --End;
    return Text.substr(Begin, End - Begin);
}
