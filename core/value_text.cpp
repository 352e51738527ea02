#include "core/value_text.h"

#include <string_view>

#include "components/blanks.h"
#include "core/exception.h"

namespace {

int HexDigit(char Byte) {
    if (Byte >= '0' && Byte <= '9')
        return Byte - '0';
    if (Byte >= 'A' && Byte <= 'F')
        return Byte - 'A' + 10;
    if (Byte >= 'a' && Byte <= 'f')
        return Byte - 'a' + 10;
    return -1;
}

// The grammar is checked byte by byte without the C library's number parsers:
// those accept blanks, a locale's own digits and "0x" where the edit boxes must
// not, and they saturate instead of refusing a value beyond the range. Every
// digit the boxes accept is ASCII, so a byte of a multi-byte character (0x80
// and above) is never one.
bool Convert(std::string_view Text, std::int32_t& Value) {
    if (Text.empty())
        return false;
    std::size_t Pos = 0;
    if (Text[0] == '$' || Text[0] == 'x' || Text[0] == 'X')
        Pos = 1;
    else if (Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
        Pos = 2;
    if (Pos > 0) {
        if (Pos == Text.size())
            return false;
        std::uint64_t Pattern = 0;
        for (; Pos < Text.size(); ++Pos) {
            const int Digit = HexDigit(Text[Pos]);
            if (Digit < 0)
                return false;
            Pattern = Pattern * 16 + static_cast<std::uint64_t>(Digit);
            // Checked at every digit, so leading zeros never count against the width.
            if (Pattern > 0xFFFFFFFFu)
                return false;
        }
        // A 32-bit pattern: $FFFFFFFF is -1.
        const auto Signed = static_cast<std::int64_t>(Pattern);
        Value = static_cast<std::int32_t>(Pattern > 0x7FFFFFFFu ? Signed - 0x100000000 : Signed);
        return true;
    }

    const bool Negative = Text[0] == '-';
    if (Text[0] == '+' || Text[0] == '-')
        Pos = 1;
    if (Pos == Text.size())
        return false;
    std::int64_t Magnitude = 0;
    for (; Pos < Text.size(); ++Pos) {
        const char Byte = Text[Pos];
        if (Byte < '0' || Byte > '9')
            return false;
        Magnitude = Magnitude * 10 + (Byte - '0');
        if (Magnitude > 2147483648)
            return false;
    }
    if (Negative)
        Magnitude = -Magnitude;
    else if (Magnitude > 2147483647)
        return false;
    Value = static_cast<std::int32_t>(Magnitude);
    return true;
}

} // namespace

std::string ValueToText(std::uint32_t Value) {
    char Digits[10];
    std::size_t Count = 0;
    do {
        Digits[Count++] = static_cast<char>('0' + Value % 10);
        Value /= 10;
    } while (Value != 0);
    std::string Text(Count, '0');
    for (std::size_t i = 0; i < Count; ++i)
        Text[i] = Digits[Count - 1 - i];
    return Text;
}

std::string TrimText(const std::string& Text) {
    return std::string(TrimBlanks(Text));
}

std::int32_t TextToValue(const std::string& Text) {
    const std::string_view Trimmed = TrimBlanks(Text);
    std::int32_t Value = 0;
    if (!Convert(Trimmed, Value))
        throw EConvertError("'" + std::string(Trimmed) + "' は整数ではありません");
    return Value;
}
