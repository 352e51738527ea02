#include "components/utf16.h"

#include <windows.h>

// A file of its own: a program that never folds a text (mired-cli) links
// none of it and does not load Normaliz.dll at start.

bool FoldCompatibility(const std::wstring& Wide, std::wstring& Folded) {
    if (Wide.empty())
        return true;
    const int Size = static_cast<int>(Wide.size());
    // The first call gives an estimate only; a second may ask for more.
    int Length = ::NormalizeString(NormalizationKC, Wide.data(), Size, nullptr, 0);
    std::wstring Composed;
    for (int Tries = 0; Tries < 4 && Length > 0; ++Tries) {
        Composed.assign(static_cast<std::size_t>(Length), L'\0');
        const int Written =
            ::NormalizeString(NormalizationKC, Wide.data(), Size, Composed.data(), Length);
        if (Written > 0) {
            Composed.resize(static_cast<std::size_t>(Written));
            break;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return false;
        Length = -Written;
        Composed.clear();
    }
    if (Composed.empty())
        return false;

    const int ComposedSize = static_cast<int>(Composed.size());
    const int LowerLength = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, Composed.data(),
                                            ComposedSize, nullptr, 0, nullptr, nullptr, 0);
    if (LowerLength <= 0)
        return false;
    Folded.assign(static_cast<std::size_t>(LowerLength), L'\0');
    return ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, Composed.data(), ComposedSize,
                           Folded.data(), LowerLength, nullptr, nullptr, 0) == LowerLength;
}
