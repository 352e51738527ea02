#pragma once

#include <string>

/// Internal to the file layer on Windows: names are UTF-8 everywhere in the
/// core and are widened to UTF-16 for the system's wide-character calls.
namespace WidePath {

/// Text as UTF-16 in Wide; true for the empty text (an empty Wide). False for
/// bytes that are no UTF-8, which name no file. Throws std::bad_alloc when
/// there is no memory for Wide.
bool Widen(const std::string& Text, std::wstring& Wide);

} // namespace WidePath
