#include "text/sjis.h"

#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

namespace {

// ICU's own substitute for an undecodable byte is U+001A, which a name could
// hold in earnest; U+FFFD cannot be mistaken.
void SubstituteReplacement(const void*, UConverterToUnicodeArgs* Args, const char*, int32_t,
                           UConverterCallbackReason Reason, UErrorCode* Error) {
    if (Reason > UCNV_IRREGULAR)
        return;
    static const UChar Replacement = 0xFFFD;
    *Error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(Args, &Replacement, 1, 0, Error);
}

struct TConverterClose {
    void operator()(UConverter* Converter) const { ucnv_close(Converter); }
};

} // namespace

std::string DecodeSjis(const std::string& Bytes) {
    if (Bytes.empty())
        return {};
    UErrorCode Error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, TConverterClose> Converter(ucnv_open("windows-31j", &Error));
    if (U_FAILURE(Error))
        return std::string(Bytes.size(), '?');
    ucnv_setToUCallBack(Converter.get(), SubstituteReplacement, nullptr, nullptr, nullptr, &Error);

    std::vector<UChar> Wide(Bytes.size() + 1);
    Error = U_ZERO_ERROR;
    const int32_t WideLength =
        ucnv_toUChars(Converter.get(), Wide.data(), static_cast<int32_t>(Wide.size()), Bytes.data(),
                      static_cast<int32_t>(Bytes.size()), &Error);
    if (U_FAILURE(Error))
        return std::string(Bytes.size(), '?');

    // ICU's table for this code page is IBM's, which rotates three control codes
    // (0x1A -> U+001C, 0x1C -> U+007F, 0x7F -> U+001A); code page 932 maps every
    // byte below 0x80 to itself. None of the three bytes can be the second byte
    // of a character, so the rotation is undone on the output.
    for (int32_t i = 0; i < WideLength; ++i) {
        switch (Wide[static_cast<std::size_t>(i)]) {
        case 0x1C:
            Wide[static_cast<std::size_t>(i)] = 0x1A;
            break;
        case 0x7F:
            Wide[static_cast<std::size_t>(i)] = 0x1C;
            break;
        case 0x1A:
            Wide[static_cast<std::size_t>(i)] = 0x7F;
            break;
        default:
            break;
        }
    }

    std::string Utf8(static_cast<std::size_t>(WideLength) * 3, '\0');
    int32_t Utf8Length = 0;
    Error = U_ZERO_ERROR;
    u_strToUTF8(Utf8.data(), static_cast<int32_t>(Utf8.size()), &Utf8Length, Wide.data(),
                WideLength, &Error);
    Utf8.resize(static_cast<std::size_t>(Utf8Length));
    return Utf8;
}
