#include "cli/records_io.h"

#include <cstddef>
#include <map>
#include <set>

#include <csv.h>
#include <nlohmann/json.hpp>

#include "cli/record_access.h"
#include "components/qevfileio.h"
#include "core/exception.h"
#include "core/value_text.h"

namespace {

using TJson = nlohmann::ordered_json;

const TTableInfo* const AllTables[] = {&CountryTable, &WarlordTable};

// ---- export ----

TJson TableJson(TQevFileDump& Image, const TTableInfo& Table) {
    TJson Records = TJson::array();
    for (int Index = 0; Index < Table.RecordCount; ++Index) {
        TJson Record = TJson::object();
        Record["index"] = Index;
        Record["name"] = DecodedName(Image, Table, Index);
        for (std::size_t f = 0; f < Table.FieldCount; ++f)
            Record[Table.Fields[f].Name] = ReadField(Image, Table, Index, Table.Fields[f]);
        Records.push_back(std::move(Record));
    }
    return Records;
}

bool CsvNeedsQuotes(const std::string& Cell) {
    if (Cell.empty())
        return false;
    // The reader drops unquoted blanks at a cell's ends, so such a cell is quoted.
    if (Cell.front() == ' ' || Cell.front() == '\t' || Cell.back() == ' ' || Cell.back() == '\t')
        return true;
    for (const char c : Cell) {
        const auto Byte = static_cast<unsigned char>(c);
        if (Byte < 0x20 || Byte == 0x7F || c == ',' || c == '"')
            return true;
    }
    return false;
}

std::string CsvCell(const std::string& Cell) {
    if (!CsvNeedsQuotes(Cell))
        return Cell;
    std::string Quoted(Cell.size() * 2 + 2, '\0');
    Quoted.resize(csv_write(Quoted.data(), Quoted.size(), Cell.data(), Cell.size()));
    return Quoted;
}

// ---- import: JSON ----

// A JSON value as the value text it stands for: a string as it is, a number as
// written, so that 1.5 or 1e3 meet the same conversion error as typed text.
bool JsonValueText(const TJson& Value, std::string& Text) {
    if (Value.is_string()) {
        Text = Value.get<std::string>();
        return true;
    }
    if (Value.is_number()) {
        Text = Value.dump();
        return true;
    }
    return false;
}

class TJsonReader {
public:
    TJsonReader(std::vector<TAssignment>& AAssignments, std::vector<std::string>& AErrors)
        : Assignments(AAssignments), Errors(AErrors) {}

    void ReadDocument(const TJson& Doc) {
        if (!Doc.is_object()) {
            Errors.push_back(
                "JSON: the top level must be an object with \"countries\" and/or \"warlords\"");
            return;
        }
        for (const auto& [Key, Value] : Doc.items()) {
            const TTableInfo* Table = FindTable(Key);
            if (!Table) {
                Errors.push_back("JSON: unknown key \"" + Key +
                                 "\" (expected \"countries\" or \"warlords\")");
                continue;
            }
            ReadTable(*Table, Value);
        }
    }

private:
    std::vector<TAssignment>& Assignments;
    std::vector<std::string>& Errors;

    void ReadTable(const TTableInfo& Table, const TJson& Records) {
        if (!Records.is_array()) {
            Errors.push_back(std::string(Table.Name) + ": must be an array of records");
            return;
        }
        std::map<int, std::size_t> ItemOfRecord;
        for (std::size_t Item = 0; Item < Records.size(); ++Item) {
            const std::string ItemWhere = std::string(Table.Name) + " item " + std::to_string(Item);
            const TJson& Record = Records[Item];
            if (!Record.is_object()) {
                Errors.push_back(ItemWhere + ": must be an object");
                continue;
            }
            int Index = 0;
            if (!ReadIndex(Table, Record, ItemWhere, Index))
                continue;
            const auto [Seen, IsNew] = ItemOfRecord.emplace(Index, Item);
            if (!IsNew) {
                Errors.push_back(ItemWhere + ": record " + std::to_string(Index) +
                                 " is given twice (also item " + std::to_string(Seen->second) +
                                 ")");
                continue;
            }
            ReadFields(Table, Index, Record);
        }
    }

    bool ReadIndex(const TTableInfo& Table, const TJson& Record, const std::string& ItemWhere,
                   int& Index) {
        const auto Found = Record.find("index");
        if (Found == Record.end()) {
            Errors.push_back(ItemWhere + ": \"index\" is missing");
            return false;
        }
        if (!Found->is_number_integer()) {
            Errors.push_back(ItemWhere + ": \"index\" must be a whole number");
            return false;
        }
        // Compared in 64 bits first: the number may lie far beyond an int.
        const bool InRange =
            Found->is_number_unsigned()
                ? Found->get<std::uint64_t>() < static_cast<std::uint64_t>(Table.RecordCount)
                : Found->get<std::int64_t>() >= 0 && Found->get<std::int64_t>() < Table.RecordCount;
        if (!InRange) {
            Errors.push_back(ItemWhere + ": " + NoRecordMessage(Table, Found->dump()));
            return false;
        }
        Index = Found->get<int>();
        return true;
    }

    void ReadFields(const TTableInfo& Table, int Index, const TJson& Record) {
        const std::string RecordText = RecordWhere(Table, Index);
        std::set<const TFieldInfo*> Given;
        for (const auto& [Key, Value] : Record.items()) {
            if (Key == "index" || Key == "name")
                continue;
            const TFieldInfo* Field = FindField(Table, Key);
            if (!Field) {
                Errors.push_back(RecordText + ": unknown field '" + Key + "'");
                continue;
            }
            const std::string Where = RecordText + "." + Field->Name;
            if (!Given.insert(Field).second) {
                Errors.push_back(Where + ": given twice");
                continue;
            }
            std::string Text;
            if (!JsonValueText(Value, Text)) {
                Errors.push_back(Where + ": must be a number or a value text (a string), not " +
                                 Value.type_name());
                continue;
            }
            Assignments.push_back({&Table, Index, Field, Text, Where});
        }
    }
};

// ---- import: CSV ----

struct TCsvRows {
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Current;
};

void CsvCellRead(void* Cell, std::size_t Length, void* Data) {
    auto& Rows = *static_cast<TCsvRows*>(Data);
    Rows.Current.emplace_back(Cell ? static_cast<const char*>(Cell) : "", Cell ? Length : 0);
}

void CsvRowRead(int, void* Data) {
    auto& Rows = *static_cast<TCsvRows*>(Data);
    Rows.Rows.push_back(std::move(Rows.Current));
    Rows.Current.clear();
}

bool ReadCsvRows(const std::string& Data, TCsvRows& Rows, std::string& Error) {
    csv_parser Parser;
    if (csv_init(&Parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        Error = "CSV: " + std::string(csv_strerror(CSV_ENOMEM));
        return false;
    }
    const std::size_t Parsed =
        csv_parse(&Parser, Data.data(), Data.size(), CsvCellRead, CsvRowRead, &Rows);
    bool Ok = Parsed == Data.size();
    if (Ok)
        Ok = csv_fini(&Parser, CsvCellRead, CsvRowRead, &Rows) == 0;
    if (!Ok)
        Error = "CSV row " + std::to_string(Rows.Rows.size() + 1) + ": " +
                csv_strerror(csv_error(&Parser));
    csv_free(&Parser);
    return Ok;
}

class TCsvReader {
public:
    TCsvReader(std::vector<TAssignment>& AAssignments, std::vector<std::string>& AErrors)
        : Assignments(AAssignments), Errors(AErrors) {}

    void ReadDocument(const std::string& Data, const TTableInfo* Given) {
        TCsvRows Rows;
        std::string Error;
        if (!ReadCsvRows(Data, Rows, Error)) {
            Errors.push_back(Error);
            return;
        }
        if (Rows.Rows.empty()) {
            Errors.push_back("CSV: no header row");
            return;
        }
        Table = Given;
        TableGiven = Given != nullptr;
        if (!ReadHeader(Rows.Rows.front()))
            return;
        std::map<int, std::size_t> RowOfRecord;
        for (std::size_t r = 1; r < Rows.Rows.size(); ++r)
            ReadRow(Rows.Rows[r], r + 1, RowOfRecord);
    }

private:
    std::vector<TAssignment>& Assignments;
    std::vector<std::string>& Errors;
    const TTableInfo* Table = nullptr;
    bool TableGiven = false;
    std::size_t ColumnCount = 0;
    std::size_t IndexColumn = 0;
    std::vector<const TFieldInfo*> ColumnFields; // nullptr: index or name

    bool ReadHeader(const std::vector<std::string>& Header) {
        const std::size_t ErrorsBefore = Errors.size();
        ColumnCount = Header.size();
        ColumnFields.assign(ColumnCount, nullptr);
        bool HasIndex = false;
        bool HasName = false;
        std::set<const TFieldInfo*> Seen;
        for (std::size_t c = 0; c < ColumnCount; ++c) {
            const std::string& Cell = Header[c];
            if (Cell == "index" || Cell == "name") {
                bool& Has = Cell == "index" ? HasIndex : HasName;
                if (Has)
                    Errors.push_back("CSV header: column \"" + Cell + "\" is given twice");
                Has = true;
                if (Cell == "index")
                    IndexColumn = c;
                continue;
            }
            const TFieldInfo* Field = HeaderField(Cell);
            if (!Field)
                continue;
            if (!Seen.insert(Field).second)
                Errors.push_back("CSV header: field " + std::string(Field->Name) +
                                 " is given twice");
            ColumnFields[c] = Field;
        }
        if (!HasIndex)
            Errors.push_back("CSV header: no column \"index\"");
        if (Errors.size() == ErrorsBefore && Seen.empty())
            Errors.push_back("CSV header: no field column");
        return Errors.size() == ErrorsBefore;
    }

    // The field a header cell names; the first field decides the table unless
    // one was given.
    const TFieldInfo* HeaderField(const std::string& Cell) {
        if (Table) {
            const TFieldInfo* Field = FindField(*Table, Cell);
            if (!Field)
                Errors.push_back("CSV header: " + std::string(Table->Name) + " has no field '" +
                                 Cell + "'" + (TableGiven ? "" : " (one table at a time)"));
            return Field;
        }
        for (const TTableInfo* Candidate : AllTables) {
            if (const TFieldInfo* Field = FindField(*Candidate, Cell)) {
                Table = Candidate;
                return Field;
            }
        }
        Errors.push_back("CSV header: neither countries nor warlords has a field '" + Cell + "'");
        return nullptr;
    }

    void ReadRow(const std::vector<std::string>& Row, std::size_t RowNumber,
                 std::map<int, std::size_t>& RowOfRecord) {
        const std::string RowWhere = "CSV row " + std::to_string(RowNumber);
        if (Row.size() != ColumnCount) {
            Errors.push_back(RowWhere + ": " + std::to_string(Row.size()) +
                             " cells where the header has " + std::to_string(ColumnCount));
            return;
        }
        std::int32_t Index = 0;
        try {
            Index = TextToValue(Row[IndexColumn]);
        } catch (const EConvertError& Error) {
            Errors.push_back(RowWhere + ": index: " + Error.Message());
            return;
        }
        if (Index < 0 || Index >= Table->RecordCount) {
            Errors.push_back(RowWhere + ": " + NoRecordMessage(*Table, std::to_string(Index)));
            return;
        }
        const auto [Seen, IsNew] = RowOfRecord.emplace(Index, RowNumber);
        if (!IsNew) {
            Errors.push_back(RowWhere + ": record " + std::to_string(Index) +
                             " is given twice (also row " + std::to_string(Seen->second) + ")");
            return;
        }
        for (std::size_t c = 0; c < ColumnCount; ++c) {
            if (const TFieldInfo* Field = ColumnFields[c])
                Assignments.push_back(
                    {Table, Index, Field, Row[c], RecordWhere(*Table, Index) + "." + Field->Name});
        }
    }
};

std::string WithoutBom(const std::string& Data) {
    if (Data.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return Data.substr(3);
    return Data;
}

bool LooksLikeJson(const std::string& Data) {
    for (const char c : Data)
        if (static_cast<unsigned char>(c) > 0x20)
            return c == '{' || c == '[';
    return false;
}

} // namespace

std::string ExportJson(TQevFileDump& Image, const TTableInfo* Only) {
    TJson Doc = TJson::object();
    for (const TTableInfo* Table : AllTables)
        if (!Only || Only == Table)
            Doc[Table->Name] = TableJson(Image, *Table);
    return Doc.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

std::string ExportCsv(TQevFileDump& Image, const TTableInfo& Table) {
    std::string Out = "index,name";
    for (std::size_t f = 0; f < Table.FieldCount; ++f)
        Out += std::string(",") + Table.Fields[f].Name;
    Out += "\n";
    for (int Index = 0; Index < Table.RecordCount; ++Index) {
        Out += std::to_string(Index) + "," + CsvCell(DecodedName(Image, Table, Index));
        for (std::size_t f = 0; f < Table.FieldCount; ++f)
            Out += "," + ValueToText(ReadField(Image, Table, Index, Table.Fields[f]));
        Out += "\n";
    }
    return Out;
}

bool ParseImportData(const std::string& Data, TDataFormat Format, const TTableInfo* Table,
                     std::vector<TAssignment>& Assignments, std::vector<std::string>& Errors) {
    const std::size_t ErrorsBefore = Errors.size();
    const std::string Text = WithoutBom(Data);
    if (Format == TDataFormat::Guess)
        Format = LooksLikeJson(Text) ? TDataFormat::Json : TDataFormat::Csv;

    std::vector<TAssignment> Read;
    if (Format == TDataFormat::Json) {
        // The parser keeps one of two equal keys without a word; a value the
        // user wrote must not vanish so, so they are caught as they are read.
        std::vector<std::set<std::string>> OpenObjects;
        std::vector<std::string> Twice;
        const auto NoteKeys = [&OpenObjects, &Twice](int, TJson::parse_event_t Event,
                                                     TJson& Parsed) {
            if (Event == TJson::parse_event_t::object_start)
                OpenObjects.emplace_back();
            else if (Event == TJson::parse_event_t::object_end && !OpenObjects.empty())
                OpenObjects.pop_back();
            else if (Event == TJson::parse_event_t::key && !OpenObjects.empty() &&
                     !OpenObjects.back().insert(Parsed.get<std::string>()).second)
                Twice.push_back("JSON: key \"" + Parsed.get<std::string>() +
                                "\" is given twice in one object");
            return true;
        };
        TJson Doc;
        try {
            Doc = TJson::parse(Text, NoteKeys);
        } catch (const TJson::exception& Error) {
            // Not only malformed text: a number beyond a double is out_of_range.
            Errors.push_back(std::string("JSON: ") + Error.what());
            return false;
        }
        if (!Twice.empty()) {
            Errors.insert(Errors.end(), Twice.begin(), Twice.end());
            return false;
        }
        TJsonReader(Read, Errors).ReadDocument(Doc);
    } else {
        TCsvReader(Read, Errors).ReadDocument(Text, Table);
    }
    for (TAssignment& Assignment : Read)
        if (!Table || Assignment.Table == Table)
            Assignments.push_back(std::move(Assignment));
    return Errors.size() == ErrorsBefore;
}
