// Names folded on Windows by the system's own normaliser and case mapping
// (components/utf16.h), the same two steps as ICU takes on Linux.

#include "text/name_match.h"

#include "components/utf16.h"
#include "text/name_match_common.h"

std::string FoldName(const std::string& Utf8) {
    std::wstring Wide;
    std::wstring Folded;
    if (!Widen(Utf8, Wide) || !FoldCompatibility(Wide, Folded))
        return Utf8;
    std::u16string Units(Folded.begin(), Folded.end());
    HiraganaToKatakana(Units);
    std::string Out;
    if (!Narrow(std::wstring(Units.begin(), Units.end()), Out))
        return Utf8;
    return Out;
}
