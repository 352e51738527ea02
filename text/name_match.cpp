/*
 * Folds a UTF-8 name to one form for comparison with ICU: to UTF-16, through NFKC and lower case,
 * from hiragana to katakana, and back to UTF-8. The helpers return false on failure, and FoldName
 * then gives back its input unchanged, so bytes that are not UTF-8 stay as they are.
 */
#include "text/name_match.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "text/name_match_common.h"

namespace {

bool ToUtf16(const std::string& Utf8, std::u16string& Wide) {
    UErrorCode Error = U_ZERO_ERROR;
    int32_t Length = 0;
    u_strFromUTF8(nullptr, 0, &Length, Utf8.data(), static_cast<int32_t>(Utf8.size()), &Error);
    // The first call only measures, so an overflow is the expected outcome here and not a failure.
    if (Error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(Error))
        return false;
    Wide.assign(static_cast<std::size_t>(Length), u'\0');
    // ICU functions do nothing when handed a failed code, so it is reset before the real
    // conversion.
    Error = U_ZERO_ERROR;
    u_strFromUTF8(Wide.data(), Length, nullptr, Utf8.data(), static_cast<int32_t>(Utf8.size()),
                  &Error);
    return U_SUCCESS(Error);
}

bool ToUtf8(const std::u16string& Wide, std::string& Utf8) {
    UErrorCode Error = U_ZERO_ERROR;
    int32_t Length = 0;
    u_strToUTF8(nullptr, 0, &Length, Wide.data(), static_cast<int32_t>(Wide.size()), &Error);
    if (Error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(Error))
        return false;
    Utf8.assign(static_cast<std::size_t>(Length), '\0');
    Error = U_ZERO_ERROR;
    u_strToUTF8(Utf8.data(), Length, nullptr, Wide.data(), static_cast<int32_t>(Wide.size()),
                &Error);
    return U_SUCCESS(Error);
}

// NFKC, then letters in lower case: the same two steps as on Windows.
bool Normalise(const std::u16string& Wide, std::u16string& Folded) {
    UErrorCode Error = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be closed.
    const UNormalizer2* Normaliser = unorm2_getNFKCInstance(&Error);
    if (U_FAILURE(Error))
        return false;
    int32_t Length = unorm2_normalize(Normaliser, Wide.data(), static_cast<int32_t>(Wide.size()),
                                      nullptr, 0, &Error);
    if (Error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(Error))
        return false;
    std::u16string Composed(static_cast<std::size_t>(Length), u'\0');
    Error = U_ZERO_ERROR;
    unorm2_normalize(Normaliser, Wide.data(), static_cast<int32_t>(Wide.size()), Composed.data(),
                     Length, &Error);
    if (U_FAILURE(Error))
        return false;

    Length = u_strToLower(nullptr, 0, Composed.data(), static_cast<int32_t>(Composed.size()), "",
                          &Error);
    if (Error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(Error))
        return false;
    Folded.assign(static_cast<std::size_t>(Length), u'\0');
    Error = U_ZERO_ERROR;
    u_strToLower(Folded.data(), Length, Composed.data(), static_cast<int32_t>(Composed.size()), "",
                 &Error);
    return U_SUCCESS(Error);
}

} // namespace

std::string FoldName(const std::string& Utf8) {
    std::u16string Wide;
    std::u16string Folded;
    std::string Out;
    if (!ToUtf16(Utf8, Wide) || !Normalise(Wide, Folded))
        return Utf8;
    // NFKC has already turned half-width kana into full-width katakana, so hiragana is what
    // remains to convert.
    HiraganaToKatakana(Folded);
    if (!ToUtf8(Folded, Out))
        return Utf8;
    return Out;
}
