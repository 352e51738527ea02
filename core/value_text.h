#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How a field value is shown in an edit box and taken back from one. Texts are
// UTF-8 bytes.

/// Plain unsigned decimal digits: no sign, no leading zeros, no grouping.
std::string ValueToText(std::uint32_t Value);

/// Removes leading and trailing bytes of 0x20 or less.
std::string TrimText(const std::string& Text);

/// Trims Text and converts it to a signed 32-bit integer. Accepted: an optional
/// '+' or '-' and decimal digits within the 32-bit range; or, unsigned, hex
/// digits after "$", "x", "X", "0x" or "0X" that fit in 32 bits, taken as a
/// 32-bit pattern. Anything else throws EConvertError with
/// "'%s' は整数ではありません", QuotedText of the trimmed text standing for %s.
/// A text that holds a NUL byte anywhere is no value, wherever it came from (a
/// box, a paste, data, an argument): the trim would otherwise drop "5\0"'s
/// NUL and take it for 5. Its %s is QuotedText of the whole text.
std::int32_t TextToValue(const std::string& Text);

/// The most characters of the user's text that a message quotes.
inline constexpr std::size_t QuoteLength = 40;

/// Text as a message quotes it: at most QuoteLength characters (a longer
/// text is cut at a character's start and "…" follows), every control byte
/// (below 0x20, and 0x7F) written as \xNN, so that a pasted megabyte or a
/// NUL byte makes a short line. UTF-8 in, UTF-8 out.
std::string QuotedText(std::string_view Text);

/// What a box's text means when typed with a Japanese input method: every
/// full-width ASCII form (U+FF01 to U+FF5E: "１２３", "－", "＄", "Ａ") becomes its
/// ASCII character, the ideographic space (U+3000) a space and the minus sign
/// (U+2212) '-'; every other character stays. UTF-8 in, UTF-8 out. Applied by
/// the windows before TextToValue, whose grammar stays ASCII.
std::string NarrowText(const std::string& Text);
