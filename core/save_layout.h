#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TQevFileDump;

// The two tables of savedat.tvk that Mired edits. Nothing else of the file is
// read or written; the file is never validated.

/// One numeric field of a record, little-endian and unsigned in the file.
struct TFieldInfo {
    const char* Name;      ///< "Gold", ..., "Action"
    const char* Label;     ///< caption beside its edit box (UTF-8): "金", ...
    std::int32_t Offset;   ///< from the record's start
    int Width;             ///< 1 or 2 bytes
    std::int32_t MaxValue; ///< the editors' range is 0 to MaxValue (255 for warlord fields)
};

struct TTableInfo {
    const char* Name;         ///< "countries" or "warlords"
    std::int32_t FirstRecord; ///< file position of record 0
    std::int32_t RecordSize;
    int RecordCount;
    int NameWidth;            ///< bytes of the name at +0
    const TFieldInfo* Fields; ///< in screen order (the order of the edit boxes)
    std::size_t FieldCount;
    /// What the windows call the table (UTF-8): "国データ", "武将データ"; the
    /// table window is captioned with it.
    const char* DisplayName;
    /// What the windows put before a record's number (UTF-8): "国" of "国[1]".
    const char* RecordMark;
};

extern const TTableInfo CountryTable; ///< 38 records of 64 bytes at 13372
extern const TTableInfo WarlordTable; ///< 255 records of 44 bytes at 2150

/// Every table, in the order they are listed, exported and compared:
/// countries, then warlords.
inline constexpr const TTableInfo* AllTables[] = {&CountryTable, &WarlordTable};

/// Whether Table has a record Index: 0 to RecordCount - 1.
bool HasRecord(const TTableInfo& Table, int Index);

/// "countries has no record 38 (index 0 to 37)", IndexText standing for 38.
std::string NoRecordMessage(const TTableInfo& Table, const std::string& IndexText);

/// The length a file needs to hold every record of Table.
std::int32_t TableEnd(const TTableInfo& Table);

/// First record + index × record size.
std::int32_t RecordStart(const TTableInfo& Table, int Index);

/// The list text of record Index: its name bytes with every zero byte left out,
/// nothing trimmed, still Shift-JIS. Sets Image.Offset to the record's start.
std::string RecordName(TQevFileDump& Image, const TTableInfo& Table, int Index);

/// The value of Field in record Index as the editors show it: unsigned, 0 to
/// 65535 (ReadWord) or 0 to 255 (ReadByte), and 0 where the field lies outside
/// the image. Sets Image.Offset to the record's start.
std::uint32_t ReadField(TQevFileDump& Image, const TTableInfo& Table, int Index,
                        const TFieldInfo& Field);

/// Stores the low 16 bits (WriteWord) or the low 8 bits (WriteByte) of Value
/// into Field of record Index; no range test. Sets Image.Offset to the record's
/// start; a field past the end of the image grows it.
void StoreField(TQevFileDump& Image, const TTableInfo& Table, int Index, const TFieldInfo& Field,
                std::int32_t Value);

/// The field named Name (or labelled Label, UTF-8) of Table, or nullptr.
const TFieldInfo* FindField(const TTableInfo& Table, const std::string& NameOrLabel);

/// The table named "countries" or "warlords", or nullptr for any other name.
const TTableInfo* FindTable(const std::string& Name);

/// File position of Field's first byte in record Index.
std::int32_t FieldStart(const TTableInfo& Table, int Index, const TFieldInfo& Field);

/// The length a file needs to hold Field of record Index.
std::int32_t FieldEnd(const TTableInfo& Table, int Index, const TFieldInfo& Field);

/// What ReadField gives after StoreField stored Value: its low 16 or 8 bits.
std::uint32_t StoredValue(const TFieldInfo& Field, std::int32_t Value);

/// The editors' range check: whether Value lies in 0 to Field.MaxValue,
/// compared signed, so "$FFFFFFFF" (-1) is outside.
bool InFieldRange(const TFieldInfo& Field, std::int32_t Value);

/// The message of a value outside Field's range:
/// "値が無効です。有効値は（0～9999）です。" with Field.MaxValue in place of 9999.
std::string RangeMessage(const TFieldInfo& Field);
