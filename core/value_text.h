#pragma once

#include <cstdint>
#include <string>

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
/// "'%s' は整数ではありません", the trimmed text standing for %s.
std::int32_t TextToValue(const std::string& Text);
