#include "components/browser_text.h"

#include <cstdint>

#include <emscripten/emscripten.h>

namespace {

// The folded text as UTF-16 code units into a block of the module's heap that
// the caller frees; its length in *Length; null when the text is no UTF-8.
// clang-format off
EM_JS(char16_t*, BrowserFold, (const char* Text, int Size, int* Length), {
    const Bytes = HEAPU8.subarray(Text, Text + Size);
    let Decoded;
    try {
        Decoded = new TextDecoder("utf-8", {fatal: true}).decode(Bytes);
    } catch (Error) {
        return 0;
    }
    const Folded = Decoded.normalize("NFKC").toLowerCase();
    const Out = _malloc(Folded.length * 2 + 2);
    if (!Out)
        return 0;
    for (let i = 0; i < Folded.length; ++i)
        HEAPU16[(Out >> 1) + i] = Folded.charCodeAt(i);
    HEAP32[Length >> 2] = Folded.length;
    return Out;
});
// clang-format on

} // namespace

bool FoldCompatibility(const std::string& Utf8, std::u16string& Folded) {
    int Length = 0;
    char16_t* Units = BrowserFold(Utf8.data(), static_cast<int>(Utf8.size()), &Length);
    if (Units == nullptr)
        return false;
    Folded.assign(Units, static_cast<std::size_t>(Length));
    free(Units);
    return true;
}
