#pragma once

#include <string>

#include "components/utf16.h"

/// The file layer's name for Widen (components/utf16.h): names are UTF-8
/// everywhere in the core and are widened to UTF-16 for the system's
/// wide-character calls.
namespace WidePath {

inline bool Widen(const std::string& Text, std::wstring& Wide) {
    return ::Widen(Text, Wide);
}

} // namespace WidePath
