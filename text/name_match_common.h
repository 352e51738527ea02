#pragma once

#include <string>

// What the two halves of name_match fold alike, the system's own part being
// the normalisation and the case.

/// Hiragana as katakana: each letter of the Hiragana block that has a
/// katakana twin is moved by the fixed distance between the blocks (U+3041
/// to U+3096, and the iteration marks U+309D and U+309E). UTF-16 in place.
void HiraganaToKatakana(std::u16string& Text);
