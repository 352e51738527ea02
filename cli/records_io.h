#pragma once

#include <cstddef>
#include <functional>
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

/// A header row "index,name,FIELD…" and one row per record. Every name cell is
/// quoted, and one that begins with '=', '+', '-', '@', a tab or a carriage
/// return is led by "'", so that a spreadsheet shows it as text and never runs
/// it as a formula. A field past the end of a short file is an empty cell
/// (in JSON: null).
std::string ExportCsv(TQevFileDump& Image, const TTableInfo& Table);

/// The most data import reads, and the most messages it prints (the rest are
/// counted: "... and N more").
constexpr std::size_t MaxImportData = std::size_t{64} << 20;
constexpr std::size_t MaxReportedErrors = 100;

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
/// A JSON null or an empty CSV cell is no value and assigns nothing. A UTF-8
/// byte-order mark at the start is skipped. A NUL byte in JSON, nesting
/// deeper than one level below the export's shape and a parse error stop the
/// reading.
///
/// Table, when given, limits the result to that table's records. Returns false
/// with one message per fault in Errors, each naming where the fault lies; at
/// most MaxReportedErrors of them, the rest counted in More when given.
bool ParseImportData(const std::string& Data, TDataFormat Format, const TTableInfo* Table,
                     std::vector<TAssignment>& Assignments, std::vector<std::string>& Errors,
                     std::size_t* More = nullptr);

/// Where import data comes from, block by block: copies at most Size bytes
/// into Buffer and returns how many, 0 at the end of the data (also when it
/// can read no further, which the source then keeps to tell its caller).
using TDataSource = std::function<std::size_t(char* Buffer, std::size_t Size)>;

/// The same, reading the data from Source as it is parsed, so that the data is
/// never held whole: the result, assignments and messages are those of the
/// data as one string, however Source cuts it into blocks. Source is read to
/// its end, also after a fault has stopped the parsing.
bool ParseImportData(const TDataSource& Source, TDataFormat Format, const TTableInfo* Table,
                     std::vector<TAssignment>& Assignments, std::vector<std::string>& Errors,
                     std::size_t* More = nullptr);
