#pragma once

#include <string>

/// The page's text folding through the browser's own Unicode tables (the
/// system of a page): compatibility forms composed (NFKC), then letters in
/// lower case, as ICU does on Linux and NormalizeString on Windows. UTF-8 in,
/// UTF-16 out; false when Utf8 is no UTF-8.
bool FoldCompatibility(const std::string& Utf8, std::u16string& Folded);
