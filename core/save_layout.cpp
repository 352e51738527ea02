#include "core/save_layout.h"

#include <algorithm>

#include "components/qevfileio.h"
#include "core/value_text.h"

namespace {

// Screen order: the order of Edit1 to Edit9. Population lies before
// PeopleLoyalty in the record, but its box stands below.
const TFieldInfo CountryFields[] = {
    {"Gold", "金", 12, 2, 9999},           {"Provisions", "兵糧", 16, 2, 9999},
    {"RiceYield", "石高", 20, 2, 999},     {"FloodControl", "治水", 24, 1, 100},
    {"Commerce", "商業", 28, 2, 999},      {"Culture", "文化", 32, 2, 999},
    {"PeopleLoyalty", "民忠", 40, 1, 100}, {"Population", "人口", 36, 2, 9999},
    {"Castle", "城", 44, 2, 999},
};

// Screen order: the order of Edit1 to Edit10. Action lies between Ambition and
// Loyalty in the record but is the last box on screen. The range is the
// byte's own, 0 to 255, so that no typed value is cut to its low 8 bits
// without a word.
const TFieldInfo WarlordFields[] = {
    {"Age", "年齢", 16, 1, 255},      {"Politics", "政治", 18, 1, 255},
    {"Combat", "戦闘", 19, 1, 255},   {"Charisma", "魅力", 20, 1, 255},
    {"Ambition", "野望", 21, 1, 255}, {"Loyalty", "忠誠", 36, 1, 255},
    {"Soldiers", "兵士", 37, 1, 255}, {"Training", "訓練", 38, 1, 255},
    {"Armament", "武装", 39, 1, 255}, {"Action", "行動", 25, 1, 255},
};

} // namespace

const TTableInfo CountryTable = {
    "countries", 13372, 64, 38, 8, CountryFields, sizeof CountryFields / sizeof CountryFields[0],
    "国データ",  "国"};

const TTableInfo WarlordTable = {
    "warlords",   2150,  44, 255, 14, WarlordFields, sizeof WarlordFields / sizeof WarlordFields[0],
    "武将データ", "武将"};

bool HasRecord(const TTableInfo& Table, int Index) {
    return Index >= 0 && Index < Table.RecordCount;
}

std::string NoRecordMessage(const TTableInfo& Table, const std::string& IndexText) {
    return std::string(Table.Name) + " has no record " + QuotedText(IndexText) + " (index 0 to " +
           std::to_string(Table.RecordCount - 1) + ")";
}

std::int32_t TableEnd(const TTableInfo& Table) {
    return RecordStart(Table, Table.RecordCount);
}

std::int32_t RecordStart(const TTableInfo& Table, int Index) {
    return Table.FirstRecord + Index * Table.RecordSize;
}

std::string RecordName(TQevFileDump& Image, const TTableInfo& Table, int Index) {
    Image.Offset = RecordStart(Table, Index);
    // The field is read as one block; a zero byte does not end the name (the
    // bytes after it still belong to it), so the zeros are left out as the
    // block is appended.
    constexpr std::int32_t BlockSize = 64;
    char Bytes[BlockSize];
    std::string Name;
    Name.reserve(static_cast<std::size_t>(Table.NameWidth));
    for (std::int32_t From = 0; From < Table.NameWidth; From += BlockSize) {
        const std::int32_t Count = std::min(Table.NameWidth - From, BlockSize);
        Image.ReadBlock(From, Bytes, Count);
        std::size_t Length = 0;
        for (std::int32_t i = 0; i < Count; ++i) {
            Bytes[Length] = Bytes[i];
            Length += Bytes[i] != '\0' ? 1 : 0;
        }
        Name.append(Bytes, Length);
    }
    return Name;
}

std::uint32_t ReadField(TQevFileDump& Image, const TTableInfo& Table, int Index,
                        const TFieldInfo& Field) {
    Image.Offset = RecordStart(Table, Index);
    if (Field.Width == 2)
        return Image.ReadWord(Field.Offset);
    return Image.ReadByte(Field.Offset);
}

std::int32_t FieldStart(const TTableInfo& Table, int Index, const TFieldInfo& Field) {
    return RecordStart(Table, Index) + Field.Offset;
}

std::int32_t FieldEnd(const TTableInfo& Table, int Index, const TFieldInfo& Field) {
    return FieldStart(Table, Index, Field) + Field.Width;
}

std::uint32_t StoredValue(const TFieldInfo& Field, std::int32_t Value) {
    if (Field.Width == 2)
        return static_cast<std::uint16_t>(Value);
    return static_cast<std::uint8_t>(Value);
}

void StoreField(TQevFileDump& Image, const TTableInfo& Table, int Index, const TFieldInfo& Field,
                std::int32_t Value) {
    Image.Offset = RecordStart(Table, Index);
    if (Field.Width == 2)
        Image.WriteWord(static_cast<std::uint16_t>(Value), Field.Offset);
    else
        Image.WriteByte(static_cast<std::uint8_t>(Value), Field.Offset);
}

const TFieldInfo* FindField(const TTableInfo& Table, const std::string& NameOrLabel) {
    for (std::size_t i = 0; i < Table.FieldCount; ++i) {
        const TFieldInfo& Field = Table.Fields[i];
        if (NameOrLabel == Field.Name || NameOrLabel == Field.Label)
            return &Field;
    }
    return nullptr;
}

const TTableInfo* FindTable(const std::string& Name) {
    for (const TTableInfo* Table : AllTables)
        if (Name == Table->Name)
            return Table;
    return nullptr;
}

bool InFieldRange(const TFieldInfo& Field, std::int32_t Value) {
    return Value >= 0 && Value <= Field.MaxValue;
}

std::string RangeMessage(const TFieldInfo& Field) {
    return "値が無効です。有効値は（0～" + std::to_string(Field.MaxValue) + "）です。";
}
