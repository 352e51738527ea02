#include "cli/record_access.h"

#include <cstdio>

#include "text/sjis.h"

std::string RecordWhere(const TTableInfo& Table, int Index) {
    return std::string(Table.Name) + "[" + std::to_string(Index) + "]";
}

std::string DecodedName(TQevFileDump& Image, const TTableInfo& Table, int Index) {
    return DecodeSjis(RecordName(Image, Table, Index));
}

std::string EscapeControls(const std::string& Utf8) {
    std::string Out;
    Out.reserve(Utf8.size());
    const auto AppendEscape = [&Out](unsigned Code) {
        char Hex[5];
        std::snprintf(Hex, sizeof Hex, "\\x%02X", Code);
        Out += Hex;
    };
    for (std::size_t i = 0; i < Utf8.size(); ++i) {
        const auto Byte = static_cast<unsigned char>(Utf8[i]);
        if (Byte < 0x20 || Byte == 0x7F) {
            AppendEscape(Byte);
            continue;
        }
        // A C1 control (U+0080 to U+009F, UTF-8 C2 80 to C2 9F) starts terminal
        // sequences as surely as ESC does. No decoded name holds one, but the
        // messages quote what the user gave (file names, header cells) as it is.
        if (Byte == 0xC2 && i + 1 < Utf8.size()) {
            const auto Next = static_cast<unsigned char>(Utf8[i + 1]);
            if (Next >= 0x80 && Next <= 0x9F) {
                AppendEscape(Next);
                ++i;
                continue;
            }
        }
        Out += Utf8[i];
    }
    return Out;
}
