#pragma once

#include <string>

/// A name or a typed search text in the form in which two texts that a
/// player reads as the same compare equal: compatibility forms composed to
/// their usual ones (NFKC: half-width katakana ｶﾞ as full-width ガ,
/// full-width Ａ１ as A1, the ideographic space as a space), letters in lower
/// case, and hiragana as katakana (an input method gives かな before it is
/// converted). UTF-8 in, UTF-8 out; a text that is no UTF-8 is returned as
/// it is.
std::string FoldName(const std::string& Utf8);

/// Whether Name (UTF-8, as the list shows it) contains Typed, both folded by
/// FoldName. The empty text is in every name.
bool NameContains(const std::string& Name, const std::string& Typed);
