#pragma once

#include <string>
#include <vector>

#include "core/save_layout.h"

class TQevFileDump;

// The records of a save as JSON and CSV, out (export) and back in (import).
// Texts are UTF-8; names are decoded from Shift-JIS and carried whole.

/// One field to be given a new value, before any check of the value.
struct TAssignment {
    const TTableInfo* Table;
    int Index;
    const TFieldInfo* Field;
    std::string Text;  ///< a value text as the editors take it (TextToValue)
    std::string Where; ///< how messages name it: "Gold", "countries[3].Gold"
};

/// {"countries":[{"index":0,"name":"…","Gold":1200,…},…],"warlords":[…]}: every
/// field of every record, keys in the order index, name, fields in screen
/// order. Only limits it to that one table; nullptr gives both.
std::string ExportJson(TQevFileDump& Image, const TTableInfo* Only);

/// A header row "index,name,FIELD…" and one row per record; a cell is quoted
/// when it holds a comma, a quote, a control character or blanks at its ends.
std::string ExportCsv(TQevFileDump& Image, const TTableInfo& Table);

enum class TDataFormat { Guess, Json, Csv };

/// Reads data of the export's shape into assignments, checking its shape only
/// (values are checked later, as the assignments of `set` are).
///
/// JSON: an object with "countries" and/or "warlords", each an array of records;
/// a record needs "index" (a whole number) and may carry any subset of its
/// fields, each a JSON number or a value text (a string); "name" is ignored.
/// CSV: a header naming "index", optionally "name" (ignored) and fields of one
/// table; the table is the one the header's fields belong to, and must be
/// Table when Table is given. Guess takes JSON when the first character other
/// than a blank is "{" or "[", CSV otherwise.
///
/// Table, when given, limits the result to that table's records. Returns false
/// with one message per fault in Errors, each naming where the fault lies.
bool ParseImportData(const std::string& Data, TDataFormat Format, const TTableInfo* Table,
                     std::vector<TAssignment>& Assignments, std::vector<std::string>& Errors);
