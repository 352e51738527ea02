#pragma once

#include <cstdint>
#include <string>

#include "core/save_layout.h"

class TQevFileDump;

// What mired-cli adds to the save layout (ReadField and StoreField, the reads
// and writes the editors make): tables by name, field positions, and how
// records and names are printed.

/// The table named "countries" or "warlords", or nullptr for any other name.
const TTableInfo* FindTable(const std::string& Name);

/// What ReadField gives after StoreField stored Value.
std::uint32_t StoredValue(const TFieldInfo& Field, std::int32_t Value);

/// File position of Field's first byte in record Index.
std::int32_t FieldStart(const TTableInfo& Table, int Index, const TFieldInfo& Field);

/// The length a file needs to hold Field of record Index.
std::int32_t FieldEnd(const TTableInfo& Table, int Index, const TFieldInfo& Field);

/// Whether Value lies in the editors' range of Field, 0 to MaxValue, compared
/// signed as the editors' exit check does ("$FFFFFFFF" is -1 and outside).
bool InFieldRange(const TFieldInfo& Field, std::int32_t Value);

/// "countries[3]": how messages and diff lines name a record.
std::string RecordWhere(const TTableInfo& Table, int Index);

/// "countries has no record 38 (index 0 to 37)", IndexText standing for 38.
std::string NoRecordMessage(const TTableInfo& Table, const std::string& IndexText);

/// The record's name decoded from Shift-JIS to UTF-8.
std::string DecodedName(TQevFileDump& Image, const TTableInfo& Table, int Index);

/// Text with every control character (U+0000 to U+001F, U+007F and U+0080 to
/// U+009F) written as \xNN, two upper-case hex digits of its code, so that a
/// name can neither break a line nor drive a terminal.
std::string EscapeControls(const std::string& Utf8);
