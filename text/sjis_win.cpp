// Shift-JIS names on Windows: the system's own code page 932 decodes the
// characters (components/utf16.h), and we decide which bytes form a
// character, so that a name reads the same as on Linux, byte sequence for
// byte sequence.
//
// The system's conversion of 932 on its own would differ in three ways: it
// passes 0x80 through as U+0080 and maps 0xA0 and 0xFD-0xFF to private-use
// characters, where those bytes are no characters of the code page; and it
// decides on its own how much of a broken pair to swallow. So the bytes are
// walked here: a byte below 0x80 is itself, a half-width katakana byte or a
// lead byte with a byte of the trail range (0x40-0x7E, 0x80-0xFC) is handed
// to the system as one character (undecodable: U+FFFD, both bytes gone),
// and anything else is U+FFFD for that one byte, a lead byte's next byte
// being read again as a byte of its own.

#include "text/sjis.h"

#include "components/utf16.h"

namespace {

bool IsLeadByte(unsigned char Byte) {
    return (Byte >= 0x81 && Byte <= 0x9F) || (Byte >= 0xE0 && Byte <= 0xFC);
}

bool IsTrailByte(unsigned char Byte) {
    return (Byte >= 0x40 && Byte <= 0x7E) || (Byte >= 0x80 && Byte <= 0xFC);
}

constexpr char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD

// One character of code page 932 (one or two bytes) as UTF-8, or U+FFFD
// when the system has no character for it.
void AppendCharacter(std::string& Out, const std::string& Bytes) {
    std::wstring Wide;
    std::string Utf8;
    if (!WidenFromCodePage(932, Bytes, Wide) || Wide.size() != 1 || !Narrow(Wide, Utf8)) {
        Out += Replacement;
        return;
    }
    Out += Utf8;
}

} // namespace

std::string DecodeSjis(const std::string& Bytes) {
    std::string Utf8;
    Utf8.reserve(Bytes.size() * 3 / 2);
    for (std::size_t At = 0; At < Bytes.size();) {
        const unsigned char Byte = static_cast<unsigned char>(Bytes[At]);
        if (Byte < 0x80) {
            Utf8 += static_cast<char>(Byte);
            ++At;
        } else if (Byte >= 0xA1 && Byte <= 0xDF) {
            AppendCharacter(Utf8, Bytes.substr(At, 1));
            ++At;
        } else if (IsLeadByte(Byte) && At + 1 < Bytes.size() &&
                   IsTrailByte(static_cast<unsigned char>(Bytes[At + 1]))) {
            AppendCharacter(Utf8, Bytes.substr(At, 2));
            At += 2;
        } else {
            Utf8 += Replacement;
            ++At;
        }
    }
    return Utf8;
}
