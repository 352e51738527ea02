#include "cli/records_io.h"

#include <cstddef>
#include <exception>
#include <map>
#include <set>

#include <csv.h>
#include <nlohmann/json.hpp>

#include "cli/record_access.h"
#include "components/qevfileio.h"
#include "core/exception.h"
#include "core/value_text.h"

// How the data is read, and why:
//
// - Both readers work as the data streams past: JSON through the parser's
//   SAX events, CSV row by row from libcsv's callbacks. Neither builds the
//   whole document first, so the time is linear in the data and the memory
//   holds the assignments (at most one per field of each record) and the
//   messages, not a tree of millions of empty objects.
// - Nesting is limited to one level below the export's shape (an object of
//   tables, arrays of records, records of values): a value that is an object
//   or array is reported as a wrong type, anything deeper stops the reading.
// - After MaxReportedErrors messages the rest are only counted.
// - A NUL byte is refused: the JSON parser takes it for the end of the input,
//   so "{…}\0garbage" would pass.
// - A JSON null and an empty CSV cell are no value: the export writes them for
//   a field past the end of a short file, and importing such an export must
//   not store zeros there.

namespace {

using TJson = nlohmann::ordered_json;

bool FieldInFile(const TQevFileDump& Image, const TTableInfo& Table, int Index,
                 const TFieldInfo& Field) {
    return FieldEnd(Table, Index, Field) <= Image.GetSize();
}

// ---- export ----

TJson TableJson(TQevFileDump& Image, const TTableInfo& Table) {
    TJson Records = TJson::array();
    for (int Index = 0; Index < Table.RecordCount; ++Index) {
        TJson Record = TJson::object();
        Record["index"] = Index;
        Record["name"] = DecodedName(Image, Table, Index);
        for (std::size_t f = 0; f < Table.FieldCount; ++f) {
            const TFieldInfo& Field = Table.Fields[f];
            if (FieldInFile(Image, Table, Index, Field))
                Record[Field.Name] = ReadField(Image, Table, Index, Field);
            else
                Record[Field.Name] = nullptr;
        }
        Records.push_back(std::move(Record));
    }
    return Records;
}

// A name is text from a shared save: a spreadsheet takes a cell beginning
// with one of these for a formula and runs it, quoted or not, so such a cell
// is led by a "'", which the spreadsheet shows as text. Import ignores names,
// so the mark changes nothing there.
bool LooksLikeFormula(const std::string& Cell) {
    if (Cell.empty())
        return false;
    const char First = Cell.front();
    return First == '=' || First == '+' || First == '-' || First == '@' || First == '\t' ||
           First == '\r';
}

// Every name cell is quoted: a spreadsheet's import splits on ';' and tabs as
// well as commas by default, and only quotes keep a name such as "a;b" in its
// column.
std::string CsvNameCell(const std::string& Name) {
    const std::string Cell = LooksLikeFormula(Name) ? "'" + Name : Name;
    std::string Quoted(Cell.size() * 2 + 2, '\0');
    Quoted.resize(csv_write(Quoted.data(), Quoted.size(), Cell.data(), Cell.size()));
    return Quoted;
}

// ---- messages ----

// The messages of one reading: the first MaxReportedErrors are kept, the rest
// counted.
class TErrors {
public:
    TErrors(std::vector<std::string>& AList, std::size_t& AMore)
        : List(AList), More(AMore), Before(AList.size()) {}
    void Add(std::string Message) {
        if (List.size() - Before < MaxReportedErrors)
            List.push_back(std::move(Message));
        else
            ++More;
    }
    std::size_t Count() const { return List.size() - Before + More; }

private:
    std::vector<std::string>& List;
    std::size_t& More;
    std::size_t Before;
};

// ---- import: JSON ----

constexpr int MaxJsonDepth = 4;

// One value of a record as the parser gave it.
struct TJsonValue {
    enum TKind { Null, Integer, Unsigned, Float, String, Other } Kind = Null;
    std::string Text;     // a string's content, a number as written
    std::string TypeName; // for Other: "boolean", "object", "array"
    std::int64_t Signed = 0;
    std::uint64_t Unsign = 0;
};

// The records as SAX events arrive: top object (depth 1) of tables (arrays,
// depth 2) of records (objects, depth 3) of values; a container deeper than
// that is skipped as a wrong type, one deeper still stops the parse.
class TJsonReader : public nlohmann::json_sax<TJson> {
public:
    TJsonReader(std::vector<TAssignment>& AAssignments, TErrors& AErrors)
        : Assignments(AAssignments), Errors(AErrors) {}

    bool null() override { return Value({}); }
    bool boolean(bool) override {
        TJsonValue V;
        V.Kind = TJsonValue::Other;
        V.TypeName = "boolean";
        return Value(std::move(V));
    }
    bool number_integer(number_integer_t Number) override {
        TJsonValue V;
        V.Kind = TJsonValue::Integer;
        V.Signed = Number;
        V.Text = std::to_string(Number);
        return Value(std::move(V));
    }
    bool number_unsigned(number_unsigned_t Number) override {
        TJsonValue V;
        V.Kind = TJsonValue::Unsigned;
        V.Unsign = Number;
        V.Text = std::to_string(Number);
        return Value(std::move(V));
    }
    bool number_float(number_float_t, const string_t& Raw) override {
        TJsonValue V;
        V.Kind = TJsonValue::Float;
        V.Text = Raw;
        return Value(std::move(V));
    }
    bool string(string_t& Text) override {
        TJsonValue V;
        V.Kind = TJsonValue::String;
        V.Text = std::move(Text);
        return Value(std::move(V));
    }
    bool binary(binary_t&) override { return Value({}); }
    bool start_object(std::size_t) override { return Open(true); }
    bool key(string_t& Key) override {
        Keys.back().Current = Key;
        Keys.back().Twice = !Keys.back().Seen.insert(Key).second;
        if (Keys.back().Twice)
            Errors.Add("JSON: key \"" + Key + "\" is given twice in one object");
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& Error) override {
        Errors.Add(std::string("JSON: ") + Error.what());
        return false;
    }

private:
    struct TLevel {
        bool IsObject = false;
        std::set<std::string> Seen;
        std::string Current;
        bool Twice = false;
    };

    std::vector<TAssignment>& Assignments;
    TErrors& Errors;
    std::vector<TLevel> Keys; // one per open container
    int Skipping = 0;         // depth of a value being skipped, 0 when none
    const TTableInfo* Table = nullptr;
    std::size_t Item = 0;
    std::map<int, std::size_t> ItemOfRecord;
    std::vector<std::pair<std::string, TJsonValue>> Record;

    std::string ItemWhere() const {
        return std::string(Table->Name) + " item " + std::to_string(Item);
    }

    bool Open(bool IsObject) {
        const int Depth = static_cast<int>(Keys.size()) + 1;
        if (Depth > MaxJsonDepth) {
            Errors.Add("JSON: nested deeper than the export's shape (an object of tables, "
                       "arrays of records, records of values); reading stopped");
            return false;
        }
        const bool Pairless = !Keys.empty() && Keys.back().IsObject && Keys.back().Twice;
        if (Skipping == 0 && !Pairless) {
            if (Depth == 1 && !IsObject) {
                Errors.Add("JSON: the top level must be an object with \"countries\" and/or "
                           "\"warlords\"");
                return false;
            }
            if (Depth == 2 && !StartTable(!IsObject))
                Skipping = Depth;
            else if (Depth == 3 && !IsObject) {
                Errors.Add(ItemWhere() + ": must be an object");
                Skipping = Depth;
            } else if (Depth == 3) {
                Record.clear();
            } else if (Depth == 4) {
                TJsonValue V;
                V.Kind = TJsonValue::Other;
                V.TypeName = IsObject ? "object" : "array";
                AddPair(std::move(V));
                Skipping = Depth;
            }
        } else if (Skipping == 0) {
            Skipping = Depth;
        }
        Keys.emplace_back();
        Keys.back().IsObject = IsObject;
        return true;
    }

    bool Close() {
        const int Depth = static_cast<int>(Keys.size());
        Keys.pop_back();
        if (Skipping != 0) {
            if (Skipping == Depth) {
                Skipping = 0;
                if (Depth == 3)
                    ++Item;
            }
            return true;
        }
        if (Depth == 3) {
            EndRecord();
            ++Item;
        }
        return true;
    }

    // A scalar: a whole value at depth 1 or 2, or a record's value at depth 3.
    bool Value(TJsonValue V) {
        const int Depth = static_cast<int>(Keys.size());
        if (Skipping != 0)
            return true;
        if (Depth == 0) {
            Errors.Add(
                "JSON: the top level must be an object with \"countries\" and/or \"warlords\"");
            return false;
        }
        if (Keys.back().IsObject && Keys.back().Twice)
            return true;
        if (Depth == 1) {
            StartTable(false);
        } else if (Depth == 2) {
            Errors.Add(ItemWhere() + ": must be an object");
            ++Item;
        } else if (Depth == 3) {
            AddPair(std::move(V));
        }
        return true;
    }

    // The value of a top-level key: a known table's array of records, or an
    // error (the value is then skipped).
    bool StartTable(bool IsArray) {
        const std::string& Key = Keys.back().Current;
        Table = FindTable(Key);
        if (!Table) {
            Errors.Add("JSON: unknown key \"" + Key +
                       "\" (expected \"countries\" or \"warlords\")");
            return false;
        }
        if (!IsArray) {
            Errors.Add(std::string(Table->Name) + ": must be an array of records");
            return false;
        }
        Item = 0;
        ItemOfRecord.clear();
        return true;
    }

    void AddPair(TJsonValue V) { Record.emplace_back(Keys.back().Current, std::move(V)); }

    void EndRecord() {
        const TJsonValue* IndexValue = nullptr;
        for (const auto& [Key, V] : Record)
            if (Key == "index")
                IndexValue = &V;
        if (!IndexValue) {
            Errors.Add(ItemWhere() + ": \"index\" is missing");
            return;
        }
        if (IndexValue->Kind != TJsonValue::Integer && IndexValue->Kind != TJsonValue::Unsigned) {
            Errors.Add(ItemWhere() + ": \"index\" must be a whole number");
            return;
        }
        // Compared in 64 bits first: the number may lie far beyond an int.
        const bool InRange =
            IndexValue->Kind == TJsonValue::Unsigned
                ? IndexValue->Unsign < static_cast<std::uint64_t>(Table->RecordCount)
                : IndexValue->Signed >= 0 && IndexValue->Signed < Table->RecordCount;
        if (!InRange) {
            Errors.Add(ItemWhere() + ": " + NoRecordMessage(*Table, IndexValue->Text));
            return;
        }
        const int Index = static_cast<int>(IndexValue->Kind == TJsonValue::Unsigned
                                               ? static_cast<std::int64_t>(IndexValue->Unsign)
                                               : IndexValue->Signed);
        const auto [Seen, IsNew] = ItemOfRecord.emplace(Index, Item);
        if (!IsNew) {
            Errors.Add(ItemWhere() + ": record " + std::to_string(Index) +
                       " is given twice (also item " + std::to_string(Seen->second) + ")");
            return;
        }
        const std::string RecordText = RecordWhere(*Table, Index);
        std::set<const TFieldInfo*> Given;
        for (const auto& [Key, V] : Record) {
            if (Key == "index" || Key == "name")
                continue;
            const TFieldInfo* Field = FindField(*Table, Key);
            if (!Field) {
                Errors.Add(RecordText + ": unknown field '" + Key + "'");
                continue;
            }
            const std::string Where = RecordText + "." + Field->Name;
            if (!Given.insert(Field).second) {
                Errors.Add(Where + ": given twice");
                continue;
            }
            if (V.Kind == TJsonValue::Null)
                continue;
            if (V.Kind == TJsonValue::Other) {
                Errors.Add(Where + ": must be a number or a value text (a string), not " +
                           V.TypeName);
                continue;
            }
            Assignments.push_back({Table, Index, Field, V.Text, Where});
        }
    }
};

// ---- import: CSV ----

class TCsvReader {
public:
    TCsvReader(std::vector<TAssignment>& AAssignments, TErrors& AErrors, const TTableInfo* Given)
        : Assignments(AAssignments), Errors(AErrors), Table(Given), TableGiven(Given != nullptr) {}

    void ReadDocument(const std::string& Data) {
        csv_parser Parser;
        if (csv_init(&Parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
            Errors.Add("CSV: " + std::string(csv_strerror(CSV_ENOMEM)));
            return;
        }
        const std::size_t Parsed =
            csv_parse(&Parser, Data.data(), Data.size(), CellRead, RowRead, this);
        bool Ok = Parsed == Data.size();
        if (Ok)
            Ok = csv_fini(&Parser, CellRead, RowRead, this) == 0;
        if (!Ok)
            Errors.Add("CSV row " + std::to_string(RowNumber + 1) + ": " +
                       csv_strerror(csv_error(&Parser)));
        csv_free(&Parser);
        if (Failure)
            std::rethrow_exception(Failure);
        if (Ok && RowNumber == 0)
            Errors.Add("CSV: no header row");
    }

private:
    std::vector<TAssignment>& Assignments;
    TErrors& Errors;
    const TTableInfo* Table;
    bool TableGiven;
    std::size_t RowNumber = 0; // rows read so far
    bool HeaderOk = false;
    std::vector<std::string> Current;
    std::size_t ColumnCount = 0;
    std::size_t IndexColumn = 0;
    std::vector<const TFieldInfo*> ColumnFields; // nullptr: index or name
    std::map<int, std::size_t> RowOfRecord;

    // The callbacks are called from C: no exception may pass through them.
    // One that arises (memory running out) stops the use of further rows and
    // is thrown again once libcsv has returned.
    std::exception_ptr Failure;

    static void CellRead(void* Cell, std::size_t Length, void* Data) {
        auto& Reader = *static_cast<TCsvReader*>(Data);
        if (Reader.Failure)
            return;
        try {
            Reader.Current.emplace_back(Cell ? static_cast<const char*>(Cell) : "",
                                        Cell ? Length : 0);
        } catch (...) {
            Reader.Failure = std::current_exception();
        }
    }

    static void RowRead(int, void* Data) {
        auto& Reader = *static_cast<TCsvReader*>(Data);
        if (Reader.Failure)
            return;
        try {
            ++Reader.RowNumber;
            if (Reader.RowNumber == 1)
                Reader.HeaderOk = Reader.ReadHeader(Reader.Current);
            else if (Reader.HeaderOk)
                Reader.ReadRow(Reader.Current, Reader.RowNumber);
            Reader.Current.clear();
        } catch (...) {
            Reader.Failure = std::current_exception();
        }
    }

    bool ReadHeader(const std::vector<std::string>& Header) {
        const std::size_t ErrorsBefore = Errors.Count();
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
                    Errors.Add("CSV header: column \"" + Cell + "\" is given twice");
                Has = true;
                if (Cell == "index")
                    IndexColumn = c;
                continue;
            }
            const TFieldInfo* Field = HeaderField(Cell);
            if (!Field)
                continue;
            if (!Seen.insert(Field).second)
                Errors.Add("CSV header: field " + std::string(Field->Name) + " is given twice");
            ColumnFields[c] = Field;
        }
        if (!HasIndex)
            Errors.Add("CSV header: no column \"index\"");
        if (Errors.Count() == ErrorsBefore && Seen.empty())
            Errors.Add("CSV header: no field column");
        return Errors.Count() == ErrorsBefore;
    }

    // The field a header cell names; the first field decides the table unless
    // one was given.
    const TFieldInfo* HeaderField(const std::string& Cell) {
        if (Table) {
            const TFieldInfo* Field = FindField(*Table, Cell);
            if (!Field)
                Errors.Add("CSV header: " + std::string(Table->Name) + " has no field '" + Cell +
                           "'" + (TableGiven ? "" : " (one table at a time)"));
            return Field;
        }
        for (const TTableInfo* Candidate : AllTables) {
            if (const TFieldInfo* Field = FindField(*Candidate, Cell)) {
                Table = Candidate;
                return Field;
            }
        }
        Errors.Add("CSV header: neither countries nor warlords has a field '" + Cell + "'");
        return nullptr;
    }

    void ReadRow(const std::vector<std::string>& Row, std::size_t Number) {
        const std::string RowWhere = "CSV row " + std::to_string(Number);
        if (Row.size() != ColumnCount) {
            Errors.Add(RowWhere + ": " + std::to_string(Row.size()) +
                       " cells where the header has " + std::to_string(ColumnCount));
            return;
        }
        const std::string& IndexText = Row[IndexColumn];
        if (IndexText.find('\0') != std::string::npos) {
            Errors.Add(RowWhere + ": index: the value holds a NUL byte");
            return;
        }
        std::int32_t Index = 0;
        try {
            Index = TextToValue(IndexText);
        } catch (const EConvertError& Error) {
            Errors.Add(RowWhere + ": index: " + Error.Message());
            return;
        }
        if (Index < 0 || Index >= Table->RecordCount) {
            Errors.Add(RowWhere + ": " + NoRecordMessage(*Table, std::to_string(Index)));
            return;
        }
        const auto [Seen, IsNew] = RowOfRecord.emplace(Index, Number);
        if (!IsNew) {
            Errors.Add(RowWhere + ": record " + std::to_string(Index) +
                       " is given twice (also row " + std::to_string(Seen->second) + ")");
            return;
        }
        for (std::size_t c = 0; c < ColumnCount; ++c) {
            // An empty cell is no value: the export's cell for a field past the
            // end of a short file.
            if (const TFieldInfo* Field = ColumnFields[c]; Field && !Row[c].empty())
                Assignments.push_back(
                    {Table, Index, Field, Row[c], RecordWhere(*Table, Index) + "." + Field->Name});
        }
    }
};

bool HasBom(const std::string& Data) {
    return Data.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

bool LooksLikeJson(const std::string& Data, std::size_t From) {
    for (std::size_t i = From; i < Data.size(); ++i)
        if (static_cast<unsigned char>(Data[i]) > 0x20)
            return Data[i] == '{' || Data[i] == '[';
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
        Out += std::to_string(Index) + "," + CsvNameCell(DecodedName(Image, Table, Index));
        for (std::size_t f = 0; f < Table.FieldCount; ++f) {
            Out += ",";
            if (FieldInFile(Image, Table, Index, Table.Fields[f]))
                Out += ValueToText(ReadField(Image, Table, Index, Table.Fields[f]));
        }
        Out += "\n";
    }
    return Out;
}

bool ParseImportData(const std::string& Data, TDataFormat Format, const TTableInfo* Table,
                     std::vector<TAssignment>& Assignments, std::vector<std::string>& Errors,
                     std::size_t* More) {
    std::size_t Uncounted = 0;
    TErrors Messages(Errors, More ? *More : Uncounted);
    const std::size_t From = HasBom(Data) ? 3 : 0;
    if (Format == TDataFormat::Guess)
        Format = LooksLikeJson(Data, From) ? TDataFormat::Json : TDataFormat::Csv;

    std::vector<TAssignment> Read;
    if (Format == TDataFormat::Json) {
        if (const std::size_t Nul = Data.find('\0'); Nul != std::string::npos) {
            Messages.Add("JSON: byte " + std::to_string(Nul + 1) + " is a NUL byte");
            return false;
        }
        TJsonReader Reader(Read, Messages);
        try {
            TJson::sax_parse(Data.begin() + static_cast<std::ptrdiff_t>(From), Data.end(), &Reader);
        } catch (const std::exception& Error) {
            Messages.Add(std::string("JSON: ") + Error.what());
        }
    } else {
        TCsvReader(Read, Messages, Table).ReadDocument(From == 0 ? Data : Data.substr(From));
    }
    for (TAssignment& Assignment : Read)
        if (!Table || Assignment.Table == Table)
            Assignments.push_back(std::move(Assignment));
    return Messages.Count() == 0;
}
