#include "components/wide_path.h"

#include <windows.h>

namespace WidePath {

bool Widen(const std::string& Text, std::wstring& Wide) {
    Wide.clear();
    if (Text.empty())
        return true;
    // MB_ERR_INVALID_CHARS: a name with stray bytes must fail, not open
    // another file whose name has U+FFFD in their place.
    const int Length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(),
                                             static_cast<int>(Text.size()), nullptr, 0);
    if (Length <= 0)
        return false;
    Wide.resize(static_cast<std::size_t>(Length));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(),
                                 static_cast<int>(Text.size()), Wide.data(), Length) == Length;
}

} // namespace WidePath
