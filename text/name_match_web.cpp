// Names folded in the page by the browser's own normaliser and case mapping
// (components/browser_text.h), the same two steps as ICU takes on Linux.

#include "text/name_match.h"

#include "components/browser_text.h"
#include "text/name_match_common.h"

namespace {

// Encodes UTF-16 as UTF-8, one to four bytes per character by the size of its code.
std::string ToUtf8(const std::u16string& Wide) {
    std::string Out;
    for (std::size_t i = 0; i < Wide.size(); ++i) {
        std::uint32_t Code = Wide[i];
        // A high surrogate followed by a low one makes a single character, and ++i consumes the
        // second unit: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (Code >= 0xD800 && Code < 0xDC00 && i + 1 < Wide.size() && Wide[i + 1] >= 0xDC00 &&
            Wide[i + 1] < 0xE000)
            Code = 0x10000 + ((Code - 0xD800) << 10) + (Wide[++i] - 0xDC00u);
        if (Code < 0x80) {
            Out += static_cast<char>(Code);
        } else if (Code < 0x800) {
            Out += static_cast<char>(0xC0 | (Code >> 6));
            Out += static_cast<char>(0x80 | (Code & 0x3F));
        } else if (Code < 0x10000) {
            Out += static_cast<char>(0xE0 | (Code >> 12));
            Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (Code & 0x3F));
        } else {
            Out += static_cast<char>(0xF0 | (Code >> 18));
            Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
            Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
            Out += static_cast<char>(0x80 | (Code & 0x3F));
        }
    }
    return Out;
}

} // namespace

std::string FoldName(const std::string& Utf8) {
    std::u16string Folded;
    // Text that cannot be folded comes back unchanged, so it still compares equal to an identical
    // text.
    if (!FoldCompatibility(Utf8, Folded))
        return Utf8;
    // The shift works on UTF-16 units, so it has to come before the encoding; half-width forms are
    // already composed by then.
    HiraganaToKatakana(Folded);
    return ToUtf8(Folded);
}
