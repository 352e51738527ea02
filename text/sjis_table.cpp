#include "text/sjis_table.h"

#include <cstdint>

namespace {

// Single[b]: what byte b alone decodes to. Pairs: for every byte that begins
// a two-byte character (a lead byte), what it decodes to with each second
// byte; NoPair where the two bytes are no character, so that the lead byte
// decodes alone and the second byte starts the next character.
constexpr std::uint16_t NoPair = 0xFFFF;
#include "text/sjis_table.inc"

void AppendUtf8(std::string& Out, std::uint32_t Code) {
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

} // namespace

std::string DecodeSjisByTable(const std::string& Bytes) {
    std::string Out;
    Out.reserve(Bytes.size() * 3);
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        const auto Lead = static_cast<std::uint8_t>(Bytes[i]);
        const int Row = PairRow[Lead];
        if (Row >= 0 && i + 1 < Bytes.size()) {
            const auto Trail = static_cast<std::uint8_t>(Bytes[i + 1]);
            const std::uint16_t Code = Pairs[static_cast<std::size_t>(Row) * 256 + Trail];
            if (Code != NoPair) {
                AppendUtf8(Out, Code);
                ++i;
                continue;
            }
        }
        AppendUtf8(Out, Single[Lead]);
    }
    return Out;
}
