// The value text of the edit boxes against a second, independent reading of
// its grammar: the accepted forms are matched with std::regex and their values
// computed with wide integers, so the two agree on every input or the run
// stops. Checked: which texts are accepted, the value of each, the message of
// each refusal (the trimmed text inside it, its first 40 characters with its
// control bytes as \xNN; the whole text when it holds a NUL byte, which makes
// any text no value) and the decimal shown for a value.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>

#include "core/exception.h"
#include "core/value_text.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr std::size_t MaxReferenceLength = 2048;

std::string ReferenceTrim(const std::string& Text) {
    std::size_t Begin = 0, End = Text.size();
    while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= 0x20)
        ++Begin;
    while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= 0x20)
        --End;
    return Text.substr(Begin, End - Begin);
}

// Digits after leading zeros are dropped, so a long run of zeros cannot make a
// small value look too big; more significant digits than the widest value has
// means out of range.
std::optional<std::int64_t> DigitsValue(const std::string& Digits, int Base,
                                        std::size_t MaxDigits) {
    std::size_t First = Digits.find_first_not_of('0');
    if (First == std::string::npos)
        return 0;
    if (Digits.size() - First > MaxDigits)
        return std::nullopt;
    std::int64_t Value = 0;
    for (std::size_t i = First; i < Digits.size(); ++i) {
        const char c = Digits[i];
        const int Digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        Value = Value * Base + Digit;
    }
    return Value;
}

std::string ReferenceQuote(const std::string& Text) {
    std::string Out;
    std::size_t Count = 0;
    for (const char c : Text) {
        const auto Byte = static_cast<unsigned char>(c);
        const bool Starts = Byte < 0x80 || Byte >= 0xC0;
        if (Starts && ++Count > 40)
            return Out + "\u2026";
        if (Byte < 0x20 || Byte == 0x7F) {
            char Hex[5];
            std::snprintf(Hex, sizeof Hex, "\\x%02X", Byte);
            Out += Hex;
        } else {
            Out += c;
        }
    }
    return Out;
}

std::optional<std::int32_t> ReferenceValue(const std::string& Trimmed) {
    static const std::regex Decimal("([+-]?)([0-9]+)");
    static const std::regex Hex("(\\$|x|X|0x|0X)([0-9A-Fa-f]+)");
    std::smatch Match;
    if (std::regex_match(Trimmed, Match, Decimal)) {
        const std::optional<std::int64_t> Magnitude = DigitsValue(Match[2].str(), 10, 10);
        if (!Magnitude)
            return std::nullopt;
        const std::int64_t Value = Match[1].str() == "-" ? -*Magnitude : *Magnitude;
        if (Value < INT32_MIN || Value > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(Value);
    }
    if (std::regex_match(Trimmed, Match, Hex)) {
        const std::optional<std::int64_t> Pattern = DigitsValue(Match[2].str(), 16, 8);
        if (!Pattern)
            return std::nullopt;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(*Pattern));
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Input(reinterpret_cast<const char*>(Data), Size);
    const std::string Trimmed = ReferenceTrim(Input);
    FUZZ_CHECK(TrimText(Input) == Trimmed, "TrimText", Input);

    // std::regex recurses once per character: past a few thousand it would
    // overflow the stack itself. Longer texts are only held to the message.
    const bool Checked = Trimmed.size() <= MaxReferenceLength;
    const bool HasNul = Input.find('\0') != std::string::npos;
    const std::optional<std::int32_t> Expected =
        Checked && !HasNul ? ReferenceValue(Trimmed) : std::optional<std::int32_t>();
    try {
        const std::int32_t Value = TextToValue(Input);
        if (!Checked && !HasNul)
            return 0;
        FUZZ_CHECK(Expected.has_value(), "accepted a text the grammar refuses", Input);
        FUZZ_CHECK(Value == *Expected,
                   "value " + std::to_string(Value) + ", expected " + std::to_string(*Expected),
                   Input);
    } catch (const EConvertError& Error) {
        FUZZ_CHECK(!Checked || !Expected.has_value(), "refused a text the grammar accepts", Input);
        FUZZ_CHECK(Error.Message() ==
                       "'" + ReferenceQuote(HasNul ? Input : Trimmed) + "' は整数ではありません",
                   "message \"" + Error.Message() + "\"", Input);
    }

    // The shown form of a field value: plain decimal digits, read back unchanged.
    if (Size >= 4) {
        const std::uint32_t Value =
            static_cast<std::uint32_t>(Data[0]) | static_cast<std::uint32_t>(Data[1]) << 8 |
            static_cast<std::uint32_t>(Data[2]) << 16 | static_cast<std::uint32_t>(Data[3]) << 24;
        for (const std::uint32_t Shown : {Value, Value & 0xFFFFu, Value & 0xFFu}) {
            const std::string Text = ValueToText(Shown);
            FUZZ_CHECK(Text == std::to_string(Shown), "ValueToText " + Text, Input);
            if (Shown <= 0xFFFFu)
                FUZZ_CHECK(TextToValue(Text) == static_cast<std::int32_t>(Shown),
                           "shown text read back", Input);
        }
    }
    return 0;
}
