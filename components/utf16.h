#pragma once

#include <string>

#ifdef _WIN32

/// UTF-8 and UTF-16, the two encodings of text on Windows: names and texts
/// are UTF-8 everywhere in Mired and are widened for the system's wide calls.
/// One strictness both ways: bytes that are no UTF-8 (a stray byte, an
/// overlong form, an encoded surrogate, beyond U+10FFFF) and unpaired
/// surrogates are refused, never replaced, so that a name with them can never
/// name another file whose name has U+FFFD in their place.

/// Text as UTF-16 in Wide; true for the empty text (an empty Wide). False,
/// with Wide empty, for bytes that are no UTF-8. Throws std::bad_alloc when
/// there is no memory for Wide.
bool Widen(const std::string& Text, std::wstring& Wide);

/// Wide as UTF-8 in Text; true for the empty text. False, with Text empty,
/// when Wide holds an unpaired surrogate. Throws std::bad_alloc when there is
/// no memory for Text.
bool Narrow(const std::wstring& Wide, std::string& Text);

/// Bytes of code page CodePage (932: Shift-JIS) as UTF-16 in Wide, as
/// strict as Widen: false, with Wide empty, when a byte or pair of bytes is no
/// character of the code page.
bool WidenFromCodePage(unsigned CodePage, const std::string& Bytes, std::wstring& Wide);

/// Wide in Unicode's compatibility composition (NFKC: half-width kana become
/// full-width, full-width Latin letters and digits half-width), then in lower
/// case as the invariant locale has it. False when the system refuses the
/// text (an unpaired surrogate, say). Throws std::bad_alloc when there is no
/// memory for Folded.
bool FoldCompatibility(const std::wstring& Wide, std::wstring& Folded);

#endif
