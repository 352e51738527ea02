#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/sjis.h"
#include "text/sjis_table.h"

namespace {

// The code points of one UTF-8 text (DecodeSjis gives only well-formed UTF-8).
std::vector<std::uint32_t> CodePoints(const std::string& Utf8) {
    std::vector<std::uint32_t> Codes;
    for (std::size_t i = 0; i < Utf8.size();) {
        const auto Byte = static_cast<std::uint8_t>(Utf8[i]);
        const std::size_t Length = Byte < 0x80 ? 1 : Byte < 0xE0 ? 2 : Byte < 0xF0 ? 3 : 4;
        std::uint32_t Code = Length == 1 ? Byte : Byte & (0x7Fu >> Length);
        for (std::size_t k = 1; k < Length; ++k)
            Code = (Code << 6) | (static_cast<std::uint8_t>(Utf8[i + k]) & 0x3Fu);
        Codes.push_back(Code);
        i += Length;
    }
    return Codes;
}

std::string Hex(std::uint32_t Code) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Text = "0x";
    for (int Shift = 12; Shift >= 0; Shift -= 4)
        Text += Digits[(Code >> Shift) & 0xF];
    return Text;
}

void AppendList(std::string& Out, const std::vector<std::uint32_t>& Codes) {
    for (std::size_t i = 0; i < Codes.size(); ++i)
        Out += Hex(Codes[i]) + (i + 1 == Codes.size() ? "\n" : i % 8 == 7 ? ",\n" : ", ");
}

} // namespace

std::string MakeSjisTable() {
    std::vector<std::uint32_t> Single(256);
    for (int b = 0; b < 256; ++b) {
        const auto Codes = CodePoints(DecodeSjis(std::string(1, static_cast<char>(b))));
        if (Codes.size() != 1 || Codes[0] > 0xFFFE)
            throw std::runtime_error("byte " + Hex(static_cast<std::uint32_t>(b)) +
                                     " does not decode to one character of the BMP");
        Single[static_cast<std::size_t>(b)] = Codes[0];
    }
    std::vector<int> Row(256, -1);
    std::vector<std::uint32_t> Pairs;
    for (int Lead = 0; Lead < 256; ++Lead) {
        std::vector<std::uint32_t> Line(256, 0xFFFF);
        bool Any = false;
        for (int Trail = 0; Trail < 256; ++Trail) {
            const std::string Input{static_cast<char>(Lead), static_cast<char>(Trail)};
            const auto Codes = CodePoints(DecodeSjis(Input));
            if (Codes.size() == 1 && Codes[0] <= 0xFFFE) {
                Line[static_cast<std::size_t>(Trail)] = Codes[0];
                Any = true;
            } else if (Codes.size() != 2 || Codes[0] != Single[static_cast<std::size_t>(Lead)] ||
                       Codes[1] != Single[static_cast<std::size_t>(Trail)]) {
                // The table holds only characters of one or two bytes.
                throw std::runtime_error("bytes " + Hex(static_cast<std::uint32_t>(Lead)) + " " +
                                         Hex(static_cast<std::uint32_t>(Trail)) +
                                         " decode neither as one character nor as two");
            }
        }
        if (Any) {
            Row[static_cast<std::size_t>(Lead)] = static_cast<int>(Pairs.size() / 256);
            Pairs.insert(Pairs.end(), Line.begin(), Line.end());
        }
    }

    std::string Out =
        "// Made by make-sjis-table from DecodeSjis (ICU's windows-31j); do not edit.\n";
    Out += "// clang-format off\n";
    Out += "const std::uint16_t Single[256] = {\n";
    AppendList(Out, Single);
    Out += "};\nconst std::int16_t PairRow[256] = {\n";
    for (int b = 0; b < 256; ++b)
        Out += std::to_string(Row[static_cast<std::size_t>(b)]) + (b == 255       ? "\n"
                                                                   : b % 16 == 15 ? ",\n"
                                                                                  : ", ");
    Out += "};\nconst std::uint16_t Pairs[" + std::to_string(Pairs.size()) + "] = {\n";
    AppendList(Out, Pairs);
    Out += "};\n// clang-format on\n";
    return Out;
}
