// Names folded on Windows by the system's own normaliser and case mapping,
// the same two steps as ICU takes on Linux.

#include "text/name_match.h"

#include <windows.h>

#include "text/name_match_common.h"

namespace {

bool ToUtf16(const std::string& Utf8, std::wstring& Wide) {
    if (Utf8.empty())
        return true;
    const int Size = static_cast<int>(Utf8.size());
    const int Length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(), Size, nullptr, 0);
    if (Length <= 0)
        return false;
    Wide.assign(static_cast<std::size_t>(Length), L'\0');
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8.data(), Size, Wide.data(),
                                 Length) == Length;
}

bool ToUtf8(const std::u16string& Wide, std::string& Utf8) {
    if (Wide.empty())
        return true;
    const auto* Units = reinterpret_cast<const wchar_t*>(Wide.data());
    const int Size = static_cast<int>(Wide.size());
    const int Length = ::WideCharToMultiByte(CP_UTF8, 0, Units, Size, nullptr, 0, nullptr, nullptr);
    if (Length <= 0)
        return false;
    Utf8.assign(static_cast<std::size_t>(Length), '\0');
    return ::WideCharToMultiByte(CP_UTF8, 0, Units, Size, Utf8.data(), Length, nullptr, nullptr) ==
           Length;
}

bool Normalise(const std::wstring& Wide, std::wstring& Folded) {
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

} // namespace

std::string FoldName(const std::string& Utf8) {
    std::wstring Wide;
    std::wstring Folded;
    if (!ToUtf16(Utf8, Wide) || !Normalise(Wide, Folded))
        return Utf8;
    std::u16string Units(Folded.begin(), Folded.end());
    HiraganaToKatakana(Units);
    std::string Out;
    if (!ToUtf8(Units, Out))
        return Utf8;
    return Out;
}
