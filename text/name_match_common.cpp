#include "text/name_match_common.h"

#include "text/name_match.h"

void HiraganaToKatakana(std::u16string& Text) {
    // Unicode lays the two syllabaries out in the same order 0x60 apart.
    for (char16_t& Unit : Text)
        if ((Unit >= 0x3041 && Unit <= 0x3096) || Unit == 0x309D || Unit == 0x309E)
            Unit = static_cast<char16_t>(Unit + 0x60);
}

bool NameContains(const std::string& Name, const std::string& Typed) {
    if (Typed.empty())
        return true;
    return FoldName(Name).find(FoldName(Typed)) != std::string::npos;
}
