/*
 * Builds a fixed save image in memory and carries byte vectors to and from disk. MakeSampleSave
 * fills the image with position noise first, then lays names and numbers over it, so whatever no
 * later step covers still holds its noise. Names go through PutName and numbers through PutValue,
 * and both end in PutBytes, the one place that stores into the image and grows it. Nothing is
 * random or kept between calls, and later writes replace earlier ones, so the special records must
 * follow the general loop.
 */
#include "examples/sample_save.h"

#include <fstream>
#include <iterator>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Field positions inside a record, in file order.
namespace Country {
constexpr std::size_t Gold = 12, Provisions = 16, RiceYield = 20, FloodControl = 24, Commerce = 28,
                      Culture = 32, Population = 36, PeopleLoyalty = 40, Castle = 44;
}
namespace Warlord {
constexpr std::size_t Age = 16, Politics = 18, Combat = 19, Charisma = 20, Ambition = 21,
                      Action = 25, Loyalty = 36, Soldiers = 37, Training = 38, Armament = 39;
// The order is paired by index with the Values array in MakeSampleSave; moving an entry here
// without moving it there puts a value into the wrong field.
constexpr std::size_t All[] = {Age,    Politics, Combat,   Charisma, Ambition,
                               Action, Loyalty,  Soldiers, Training, Armament};
} // namespace Warlord

// Filled by position from brace lists, so the member order is part of the contract: in {9999,
// 9999, 999, 100, ...} the 100 lands in FloodControl.
struct TCountryValues {
    std::uint32_t Gold, Provisions, RiceYield, FloodControl, Commerce, Culture, Population,
        PeopleLoyalty, Castle;
};

// Fields start four bytes apart but only one or two bytes of each are written; the rest keep their
// noise. Gold, for example, covers bytes 12 and 13 and leaves 14 and 15 alone.
void PutCountry(TBytes& Save, std::size_t Index, const TCountryValues& V) {
    const std::size_t Start = SampleCountryFirst + Index * SampleCountrySize;
    PutValue(Save, Start + Country::Gold, 2, V.Gold);
    PutValue(Save, Start + Country::Provisions, 2, V.Provisions);
    PutValue(Save, Start + Country::RiceYield, 2, V.RiceYield);
    PutValue(Save, Start + Country::FloodControl, 1, V.FloodControl);
    PutValue(Save, Start + Country::Commerce, 2, V.Commerce);
    PutValue(Save, Start + Country::Culture, 2, V.Culture);
    PutValue(Save, Start + Country::Population, 2, V.Population);
    PutValue(Save, Start + Country::PeopleLoyalty, 1, V.PeopleLoyalty);
    PutValue(Save, Start + Country::Castle, 2, V.Castle);
}

// Plausible values that differ from record to record, so that a test reading
// the wrong record or field sees a different number.
TCountryValues OrdinaryCountry(std::uint32_t k) {
    // The remainders keep every value within the maxima given to country 2: Gold runs from 100 to
    // 9099, FloodControl and PeopleLoyalty from 0 to 100. For k = 1, Gold is 539 + 100 = 639.
    return {(k * 389 + 150) % 9000 + 100, (k * 577 + 300) % 9000 + 50, (k * 53 + 40) % 900 + 10,
            (k * 17 + 5) % 101,           (k * 71 + 20) % 990,         (k * 29 + 7) % 990,
            (k * 211 + 800) % 9999,       (k * 13 + 30) % 101,         (k * 37 + 100) % 999};
}

// Full-width digits 0 to 9 in Shift-JIS: 82 4F to 82 58.
void AppendWideNumber(TBytes& Name, std::uint32_t Number, int Digits) {
    // The divisor starts at the highest digit, so leading zeros are written: 42 in three digits
    // takes 100, 10, 1 and gives 82 4F, 82 53, 82 51. Digits above the requested count are
    // dropped.
    std::uint32_t Divisor = 1;
    for (int i = 1; i < Digits; ++i)
        Divisor *= 10;
    for (; Divisor > 0; Divisor /= 10) {
        Name.push_back(0x82);
        Name.push_back(static_cast<std::uint8_t>(0x4F + Number / Divisor % 10));
    }
}

TBytes CountryName(std::size_t Index) {
    switch (Index) {
    case 0:
        // The second byte of 表 is 5C, the code of an ASCII backslash, so a reader that goes byte
        // by byte would mistake it for one.
        return {0x95, 0x5C, 0x90, 0xEC}; // 表川
    case 1:
        return {0x94, 0x5C, 0x93, 0x6F, 0x8B, 0x75}; // 能登丘
    case 2:
        return {0x83, 0x5C, 0x83, 0x89, 0x8D, 0x91}; // ソラ国
    case 3:
        // The zero inside survives because PutName copies by length and does not stop at a zero
        // byte.
        return {0x41, 0x42, 0x00, 0x43}; // A B (zero) C
    case 4:
        return {}; // (all zero)
    case 5:
        return {0x93, 0x8C, 0x20, 0x90, 0xBC, 0x1F}; // 東 西 (1F)
    case 6:
        return {0xD0, 0xDA, 0xC0, 0xDE, 0xD9}; // ﾐﾚﾀﾞﾙ
    case 7:
        return {0x93, 0x8C, 0x90, 0xBC, 0x93, 0xEC, 0x96, 0x6B}; // 東西南北
    default: {
        TBytes Name = {0x8D, 0x91}; // 国
        AppendWideNumber(Name, static_cast<std::uint32_t>(Index), 2);
        return Name;
    }
    }
}

TBytes WarlordName(std::size_t Index) {
    switch (Index) {
    case 0:
        return {0x96, 0xC2, 0x8A, 0x43, 0x83, 0x5C, 0x83, 0x45}; // 鳴海ソウ
    case 1:
        return {0x95, 0x5C, 0x96, 0xD8, 0x94, 0x5C, 0x94, 0x56, 0x89, 0xEE}; // 表木能之介
    case 2: // 霞ノ野月丸之助
        return {0x89, 0xE0, 0x83, 0x6D, 0x96, 0xEC, 0x8C, 0x8E, 0x8A, 0xDB, 0x94, 0x56, 0x8F, 0x95};
    case 3:
        return {0xB6, 0xB9, 0xDE, 0xDB, 0xB3}; // ｶｹﾞﾛｳ
    case 4:
        return {}; // (all zero)
    case 5:
        return {0x93, 0x8C, 0x00, 0x90, 0xBC}; // 東 (zero) 西
    case 6:
        return {0x92, 0xA9, 0x96, 0xB6, 0x8F, 0x5C, 0x95, 0xBA, 0x89, 0x71}; // 朝霧十兵衛
    default: {
        TBytes Name = {0x95, 0x90, 0x8F, 0xAB}; // 武将
        AppendWideNumber(Name, static_cast<std::uint32_t>(Index), 3);
        return Name;
    }
    }
}

} // namespace

std::uint8_t SampleNoise(std::size_t Position) {
    // A 32-bit integer hash of the position: fixed, fast, and without the runs
    // a counter would show, so a shifted copy cannot pass for the original.
    auto X = static_cast<std::uint32_t>(Position) + 0x9E3779B9u;
    // The arithmetic is unsigned, so the products wrap modulo 2^32 and the result is the same on
    // every platform.
    X ^= X >> 16;
    X *= 0x85EBCA6Bu;
    X ^= X >> 13;
    X *= 0xC2B2AE35u;
    X ^= X >> 16;
    // The remainder is 0 to 254, and adding one moves it to 1 to 255, which rules out zero.
    return static_cast<std::uint8_t>(X % 255 + 1);
}

std::vector<std::uint8_t> NoiseBytes(std::size_t Length) {
    TBytes Bytes(Length);
    for (std::size_t i = 0; i < Length; ++i)
        Bytes[i] = SampleNoise(i);
    return Bytes;
}

void PutBytes(std::vector<std::uint8_t>& Save, std::size_t Position,
              const std::vector<std::uint8_t>& Bytes) {
    const std::size_t End = Position + Bytes.size();
    // Starts at the old end, not at Position, so a gap before the new bytes is filled as well.
    // With 4 bytes in Save and 2 bytes for position 6, positions 4 to 7 get noise and then 6 and 7
    // are overwritten.
    for (std::size_t i = Save.size(); i < End; ++i)
        Save.push_back(SampleNoise(i));
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        Save[Position + i] = Bytes[i];
}

void PutName(std::vector<std::uint8_t>& Save, std::size_t Position, std::size_t Width,
             const std::vector<std::uint8_t>& Bytes) {
    // The whole width is written, which clears the noise behind a short name; a name as long as
    // the field has no zero after it.
    TBytes Field(Width, 0);
    for (std::size_t i = 0; i < Width && i < Bytes.size(); ++i)
        Field[i] = Bytes[i];
    PutBytes(Save, Position, Field);
}

void PutValue(std::vector<std::uint8_t>& Save, std::size_t Position, int Width,
              std::uint32_t Value) {
    TBytes Bytes;
    // Lowest byte first: 9999 is 0x270F and is stored as 0F 27. Bits above Width bytes are
    // dropped.
    for (int i = 0; i < Width; ++i) {
        Bytes.push_back(static_cast<std::uint8_t>(Value & 0xFF));
        Value >>= 8;
    }
    PutBytes(Save, Position, Bytes);
}

std::uint32_t GetValue(const std::vector<std::uint8_t>& Save, std::size_t Position, int Width) {
    std::uint32_t Value = 0;
    // Runs from the highest byte down so that each shift makes room for the next lower one. A byte
    // past the end counts as zero, so a lone final 0F read with Width 2 gives 15.
    for (int i = Width - 1; i >= 0; --i) {
        const std::size_t At = Position + static_cast<std::size_t>(i);
        Value = (Value << 8) | (At < Save.size() ? Save[At] : 0u);
    }
    return Value;
}

std::vector<std::uint8_t> MakeSampleSave() {
    // Both tables fit inside this size: the warlords end at 2150 + 255 * 44 = 13370 and the
    // countries at 13372 + 38 * 64 = 15804, so no later write grows the save.
    TBytes Save = NoiseBytes(SampleSaveSize);

    for (std::size_t k = 0; k < SampleCountryCount; ++k) {
        const std::size_t Start = SampleCountryFirst + k * SampleCountrySize;
        PutName(Save, Start, SampleCountryNameWidth, CountryName(k));
        PutCountry(Save, k, OrdinaryCountry(static_cast<std::uint32_t>(k)));
    }
    // Above the editor's range: shown as it is, refused only once its box is left.
    PutValue(Save, SampleCountryFirst + 0 * SampleCountrySize + Country::Gold, 2, 12000);
    PutValue(Save, SampleCountryFirst + 1 * SampleCountrySize + Country::Provisions, 2, 0xFFFF);
    PutValue(Save, SampleCountryFirst + 1 * SampleCountrySize + Country::FloodControl, 1, 0xFF);
    // Replaces the values the loop gave this record; its name, written separately, stays.
    PutCountry(Save, 2, {9999, 9999, 999, 100, 999, 999, 9999, 100, 999});
    PutCountry(Save, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0});

    for (std::size_t k = 0; k < SampleWarlordCount; ++k) {
        const std::size_t Start = SampleWarlordFirst + k * SampleWarlordSize;
        PutName(Save, Start, SampleWarlordNameWidth, WarlordName(k));
        const auto K = static_cast<std::uint32_t>(k);
        // Listed in the order of Warlord::All. The remainder binds before the sum, so ages run
        // from 15 to 74: K = 2 gives 15 + 14 = 29. Soldiers alone spans the whole byte, 0 to 255.
        const std::uint32_t Values[] = {
            15 + K * 7 % 60, K * 31 % 101,        K * 43 % 101, K * 59 % 101, K * 67 % 101,
            K * 5 % 16,      (K * 71 + 50) % 101, K * 41 % 256, K * 23 % 101, K * 83 % 101};
        for (std::size_t i = 0; i < std::size(Warlord::All); ++i) {
            std::uint32_t Value = Values[i];
            if (k == 0)
                Value = 0xFF;
            else if (k == 1)
                Value = 0;
            PutValue(Save, Start + Warlord::All[i], 1, Value);
        }
    }
    return Save;
}

bool WriteBytesToFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
    std::ofstream File(Path, std::ios::binary | std::ios::trunc);
    if (!File)
        return false;
    File.write(reinterpret_cast<const char*>(Bytes.data()),
               static_cast<std::streamsize>(Bytes.size()));
    // Closing flushes what is still buffered, so the state is tested only afterwards; a write that
    // fails at this point would otherwise be reported as a success.
    File.close();
    return static_cast<bool>(File);
}

std::optional<std::vector<std::uint8_t>> ReadBytesFromFile(const std::string& Path) {
    std::ifstream File(Path, std::ios::binary);
    if (!File)
        return std::nullopt;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    TBytes Bytes((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
    if (File.bad())
        return std::nullopt;
    return Bytes;
}
