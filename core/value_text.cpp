#include "core/value_text.h"

#include <charconv>
#include <iterator>
#include <string_view>
#include <system_error>

#include "components/blanks.h"
#include "core/exception.h"

namespace {

// Digits only, all of them: std::from_chars takes no blanks, no locale's own
// digits, no sign for an unsigned type and no "0x", and refuses a value beyond
// the type instead of saturating. The sign and the prefixes are the grammar's
// own and are read here; every digit the boxes accept is ASCII, so a byte of a
// multi-byte character (0x80 and above) is never one.
bool AllDigits(std::string_view Digits, int Base, std::uint32_t& Number) {
    const char* const End = Digits.data() + Digits.size();
    const auto [Stop, Error] = std::from_chars(Digits.data(), End, Number, Base);
    return Error == std::errc() && Stop == End;
}

bool Convert(std::string_view Text, std::int32_t& Value) {
    if (Text.empty())
        return false;
    std::size_t Pos = 0;
    if (Text[0] == '$' || Text[0] == 'x' || Text[0] == 'X')
        Pos = 1;
    else if (Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
        Pos = 2;
    if (Pos > 0) {
        std::uint32_t Pattern = 0;
        if (!AllDigits(Text.substr(Pos), 16, Pattern))
            return false;
        // A 32-bit pattern: $FFFFFFFF is -1.
        const auto Signed = static_cast<std::int64_t>(Pattern);
        Value = static_cast<std::int32_t>(Pattern > 0x7FFFFFFFu ? Signed - 0x100000000 : Signed);
        return true;
    }

    const bool Negative = Text[0] == '-';
    if (Text[0] == '+' || Text[0] == '-')
        Pos = 1;
    std::uint32_t Magnitude = 0;
    if (!AllDigits(Text.substr(Pos), 10, Magnitude))
        return false;
    if (Magnitude > (Negative ? 2147483648u : 2147483647u))
        return false;
    const auto Signed = static_cast<std::int64_t>(Magnitude);
    Value = static_cast<std::int32_t>(Negative ? -Signed : Signed);
    return true;
}

} // namespace

std::string ValueToText(std::uint32_t Value) {
    char Digits[10];
    const auto Result = std::to_chars(std::begin(Digits), std::end(Digits), Value);
    return std::string(Digits, Result.ptr);
}

std::string TrimText(const std::string& Text) {
    return std::string(TrimBlanks(Text));
}

std::int32_t TextToValue(const std::string& Text) {
    if (Text.find('\0') != std::string::npos)
        throw EConvertError("'" + QuotedText(Text) + "' は整数ではありません");
    const std::string_view Trimmed = TrimBlanks(Text);
    std::int32_t Value = 0;
    if (!Convert(Trimmed, Value))
        throw EConvertError("'" + QuotedText(Trimmed) + "' は整数ではありません");
    return Value;
}

std::string QuotedText(std::string_view Text) {
    std::string Quoted;
    std::size_t Characters = 0;
    for (std::size_t Pos = 0; Pos < Text.size(); ++Pos) {
        const auto Byte = static_cast<unsigned char>(Text[Pos]);
        // A continuation byte (10xxxxxx) belongs to the character before it.
        if ((Byte & 0xC0) != 0x80 && Characters++ == QuoteLength) {
            Quoted += "…";
            break;
        }
        if (Byte < 0x20 || Byte == 0x7F) {
            static const char Hex[] = "0123456789ABCDEF";
            Quoted += "\\x";
            Quoted += Hex[Byte >> 4];
            Quoted += Hex[Byte & 0xF];
        } else {
            Quoted += Text[Pos];
        }
    }
    return Quoted;
}

std::string NarrowText(const std::string& Text) {
    std::string Result;
    Result.reserve(Text.size());
    for (std::size_t Pos = 0; Pos < Text.size();) {
        const auto Lead = static_cast<unsigned char>(Text[Pos]);
        // Every character folded here is three bytes in UTF-8: E3 80 80 (U+3000),
        // E2 88 92 (U+2212), EF BC 81 to EF BD 9E (U+FF01 to U+FF5E).
        if (Pos + 2 < Text.size() && (Lead == 0xE2 || Lead == 0xE3 || Lead == 0xEF)) {
            const auto B1 = static_cast<unsigned char>(Text[Pos + 1]);
            const auto B2 = static_cast<unsigned char>(Text[Pos + 2]);
            const unsigned Code = (Lead & 0x0Fu) << 12 | (B1 & 0x3Fu) << 6 | (B2 & 0x3Fu);
            if ((B1 & 0xC0) == 0x80 && (B2 & 0xC0) == 0x80) {
                char Ascii = 0;
                if (Code >= 0xFF01 && Code <= 0xFF5E)
                    Ascii = static_cast<char>(Code - 0xFF01 + 0x21);
                else if (Code == 0x3000)
                    Ascii = ' ';
                else if (Code == 0x2212)
                    Ascii = '-';
                if (Ascii != 0) {
                    Result += Ascii;
                    Pos += 3;
                    continue;
                }
            }
        }
        Result += Text[Pos];
        ++Pos;
    }
    return Result;
}
