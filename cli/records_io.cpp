#include "cli/records_io.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <istream>
#include <iterator>
#include <map>
#include <set>
#include <streambuf>
#include <utility>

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
// - The data itself is never held whole: it is read in blocks as the parser
//   asks for them, so that the memory does not grow with it (the limit of
//   MaxImportData is the caller's, who reads it). Only what is read ahead to
//   see how the data begins (a byte-order mark, the first character other
//   than a blank) is kept until the parser has taken it.
// - A record's name, which is not imported, is passed over before the JSON
//   parser sees its content (TJsonInput), so that a long one is held once,
//   not as the parser's string and again as the raw text it keeps for its
//   messages, which still read as if it had read it all.
// - A NUL byte is refused: the JSON parser takes it for the end of the input,
//   so "{…}\0garbage" would pass. The message names the first one wherever it
//   lies, and is the only one: the rest of the data is still searched for one
//   after the parser has stopped.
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

// ---- import: the data in blocks ----

constexpr std::size_t BlockSize = std::size_t{64} << 10;

// One block of the data, valid until the next one is asked for.
struct TBlock {
    char* Data = nullptr;
    std::size_t Size = 0;
};

// The data block by block: first the blocks read ahead to see how it begins,
// then the source's own.
class TDataStream {
public:
    explicit TDataStream(const TDataSource& ASource) : Source(ASource) {}

    // Whether the data from the next byte on begins with Prefix.
    bool StartsWith(const char* Prefix, std::size_t Length) {
        std::size_t Block = 0;
        std::size_t At = AheadAt;
        for (std::size_t i = 0; i < Length; ++i, ++At) {
            while (Block < Ahead.size() && At == Ahead[Block].size()) {
                ++Block;
                At = 0;
            }
            if (Block == Ahead.size() && !ReadAhead())
                return false;
            if (Ahead[Block][At] != Prefix[i])
                return false;
        }
        return true;
    }

    // The first byte above ' ' from the next byte on, -1 when there is none.
    int FirstAboveBlank() {
        for (std::size_t Block = 0, At = AheadAt;; ++Block, At = 0) {
            if (Block == Ahead.size() && !ReadAhead())
                return -1;
            const std::string& Bytes = Ahead[Block];
            for (; At < Bytes.size(); ++At)
                if (static_cast<unsigned char>(Bytes[At]) > 0x20)
                    return static_cast<unsigned char>(Bytes[At]);
        }
    }

    // Passes over Count bytes already read ahead.
    void Skip(std::size_t Count) {
        Passed += Count;
        while (Count > 0) {
            const std::size_t Take = std::min(Count, Ahead.front().size() - AheadAt);
            AheadAt += Take;
            Count -= Take;
            if (AheadAt == Ahead.front().size()) {
                Ahead.pop_front();
                AheadAt = 0;
            }
        }
    }

    // The next block; empty at the end of the data.
    TBlock Next() {
        if (ServedAhead) {
            Ahead.pop_front();
            AheadAt = 0;
            ServedAhead = false;
        }
        Start = Passed;
        TBlock Block;
        if (!Ahead.empty()) {
            Block = {Ahead.front().data() + AheadAt, Ahead.front().size() - AheadAt};
            ServedAhead = true;
        } else if (!Ended) {
            Buffer.resize(BlockSize);
            Block = {Buffer.data(), Read(Buffer.data())};
        }
        Passed += Block.Size;
        return Block;
    }

    // Where the block Next gave last begins in the data.
    std::size_t BlockStart() const { return Start; }

private:
    const TDataSource& Source;
    std::deque<std::string> Ahead; // never an empty block
    std::size_t AheadAt = 0;       // in the first of them
    bool ServedAhead = false;      // the first of them is the block handed out
    std::string Buffer;
    bool Ended = false;
    std::size_t Passed = 0; // bytes handed out or skipped
    std::size_t Start = 0;

    std::size_t Read(char* Into) {
        if (Ended)
            return 0;
        const std::size_t Got = std::min(Source(Into, BlockSize), BlockSize);
        Ended = Got == 0;
        return Got;
    }

    bool ReadAhead() {
        std::string Bytes(BlockSize, '\0');
        const std::size_t Got = Read(Bytes.data());
        if (Got == 0)
            return false;
        Bytes.resize(Got);
        // A pipe may give a byte at a time; the read-ahead then holds the
        // bytes, not a block for each.
        if (Got < BlockSize / 2)
            Bytes.shrink_to_fit();
        Ahead.push_back(std::move(Bytes));
        return true;
    }
};

// The parser's input: the data up to its first NUL byte, in the source's
// blocks, where the content of a string the reader ignores (a record's name)
// is passed over, so that neither the parser's string nor its copy of the
// raw token (kept for its messages) holds it:
// - The reader calls IgnoreNextString as the parser hands it the key: the
//   parser has read up to the key's closing quote and no further, so the
//   ':' and the value's opening quote are still ahead here.
// - The content is checked as the parser would check it (no byte below
//   0x20, the simple escapes, well-formed UTF-8); when it passes, the parser
//   is given the closing quote next and reads an empty string. Anything
//   else (a "\u" escape, a byte the parser refuses, the end of the data) is
//   given to the parser as it was, which then says what it says of it.
// - Only the passed-over bytes are held, as read, until the parser reads its
//   next string or number (TokenRead): until then its message of a fault may
//   cite them, and Message puts them back, with the column they took.
class TJsonInput : public std::streambuf {
public:
    explicit TJsonInput(TDataStream& AStream) : Stream(AStream) {}

    std::size_t NulAt = std::string::npos; // where the first NUL byte lies, when it was met

    // The value after the key just read is a string of no use, if it is one.
    void IgnoreNextString() {
        if (State != TState::Normal)
            return;
        State = TState::BeforeColon;
        // The rest of the area is looked at now; what lies after the opening
        // quote is left for underflow.
        const char* Cut = Seek(gptr(), egptr());
        if (Cut != egptr()) {
            RestBegin = Cut;
            RestEnd = egptr();
            setg(eback(), gptr(), const_cast<char*>(Cut));
        }
    }

    // The parser read a string, key or number: its raw token no longer holds
    // what was passed over.
    void TokenRead() {
        // The first is the empty string the parser was given.
        if (State == TState::Replay || std::exchange(Fresh, false))
            return;
        Passed.clear();
        Live = false;
    }

    // The parser's message with what was passed over put back: the column
    // counts those bytes, and a raw token that began with them cites them.
    std::string Message(std::string What, const std::string& LastToken) const {
        static const char Line[] = "parse error at line ";
        static const char Column[] = ", column ";
        const std::size_t At = What.find(Line);
        if (At != std::string::npos && ElidedOnLine > 0) {
            std::size_t Pos = At + sizeof Line - 1;
            const std::size_t LineAt = Pos;
            while (Pos < What.size() && What[Pos] >= '0' && What[Pos] <= '9')
                ++Pos;
            const std::string Number = What.substr(LineAt, Pos - LineAt);
            if (!Number.empty() && What.compare(Pos, sizeof Column - 1, Column) == 0 &&
                std::stoull(Number) == ElidedLine + 1) {
                const std::size_t ColumnAt = Pos + sizeof Column - 1;
                std::size_t ColumnEnd = ColumnAt;
                while (ColumnEnd < What.size() && What[ColumnEnd] >= '0' && What[ColumnEnd] <= '9')
                    ++ColumnEnd;
                if (ColumnEnd > ColumnAt)
                    What.replace(
                        ColumnAt, ColumnEnd - ColumnAt,
                        std::to_string(std::stoull(What.substr(ColumnAt, ColumnEnd - ColumnAt)) +
                                       ElidedOnLine));
            }
        }
        static const char Read[] = "; last read: '\"\"";
        if (Live && LastToken.compare(0, 2, "\"\"") == 0) {
            const std::size_t ReadAt = What.find(Read);
            if (ReadAt != std::string::npos) {
                std::string Content;
                for (const std::string& Piece : Passed)
                    Content += Piece;
                What.insert(ReadAt + sizeof Read - 2, Content);
            }
        }
        return What;
    }

protected:
    int_type underflow() override {
        Retire();
        for (;;) {
            const char* Begin = nullptr;
            const char* End = nullptr;
            switch (State) {
            case TState::Replay:
                if (Replaying)
                    Passed.pop_front();
                Replaying = !Passed.empty();
                if (Replaying) {
                    Hand(Passed.front().data(), Passed.front().data() + Passed.front().size());
                    return traits_type::to_int_type(*gptr());
                }
                State = TState::Normal;
                continue;
            case TState::InString:
                PassOver();
                continue;
            default:
                if (!NextChunk(Begin, End))
                    return traits_type::eof();
                if (State != TState::Normal) {
                    const char* Cut = Seek(Begin, End);
                    if (Cut != End) {
                        RestBegin = Cut;
                        RestEnd = End;
                        End = Cut;
                    }
                }
                Hand(Begin, End);
                return traits_type::to_int_type(*gptr());
            }
        }
    }

private:
    enum class TState { Normal, BeforeColon, AfterColon, InString, Replay };

    TDataStream& Stream;
    TState State = TState::Normal;
    const char* RestBegin = nullptr; // of the last chunk, not handed yet
    const char* RestEnd = nullptr;
    std::deque<std::string> Passed; // the content passed over, or to hand on as it was
    bool Replaying = false;         // Passed's first is the area handed out
    bool Live = false;              // Passed is the content of the parser's last string
    bool Fresh = false;             // and the parser has not handed that string on yet
    std::size_t Lines = 0;          // '\n' in what the parser was handed
    std::size_t ElidedLine = 0;     // the line of the last content passed over
    std::size_t ElidedOnLine = 0;   // the bytes passed over on it
    // The check of the content as the parser makes it.
    bool Escape = false;
    int Need = 0; // continuation bytes of a UTF-8 sequence still to come
    unsigned char Low = 0x80, High = 0xBF;

    static bool Blank(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r'; }

    void Hand(const char* Begin, const char* End) {
        char* At = const_cast<char*>(Begin);
        setg(At, At, const_cast<char*>(End));
    }

    // The area the parser has read goes into the count of lines.
    void Retire() {
        if (eback())
            Lines += static_cast<std::size_t>(std::count(eback(), egptr(), '\n'));
        setg(nullptr, nullptr, nullptr);
    }

    // The next bytes of the data, up to its first NUL byte.
    bool NextChunk(const char*& Begin, const char*& End) {
        if (RestBegin != RestEnd) {
            Begin = RestBegin;
            End = RestEnd;
            RestBegin = RestEnd = nullptr;
            return true;
        }
        if (NulAt != std::string::npos)
            return false;
        const TBlock Block = Stream.Next();
        std::size_t Size = Block.Size;
        if (const void* Nul = Size > 0 ? std::memchr(Block.Data, '\0', Size) : nullptr) {
            Size = static_cast<std::size_t>(static_cast<const char*>(Nul) - Block.Data);
            NulAt = Stream.BlockStart() + Size;
        }
        if (Size == 0)
            return false;
        Begin = Block.Data;
        End = Block.Data + Size;
        return true;
    }

    // Looks for blanks, ':', blanks and the opening quote from Begin on;
    // returns where the area is to end: after the quote when it was found
    // (the content is then ahead), else End.
    const char* Seek(const char* Begin, const char* End) {
        for (const char* At = Begin; At != End; ++At) {
            if (Blank(*At))
                continue;
            if (State == TState::BeforeColon && *At == ':') {
                State = TState::AfterColon;
            } else if (State == TState::AfterColon && *At == '"') {
                State = TState::InString;
                Escape = false;
                Need = 0;
                Passed.clear();
                Live = Fresh = false;
                return At + 1;
            } else {
                State = TState::Normal;
                return End;
            }
        }
        return End;
    }

    // Whether Byte may follow in the content as the parser reads it; Close
    // is set at the closing quote.
    bool Takes(unsigned char Byte, bool& Close) {
        if (Need > 0) {
            if (Byte < Low || Byte > High)
                return false;
            --Need;
            Low = 0x80;
            High = 0xBF;
            return true;
        }
        if (Escape) {
            Escape = false;
            return std::strchr("\"\\/bfnrt", Byte) != nullptr && Byte != 0;
        }
        if (Byte == '"')
            return Close = true;
        if (Byte == '\\')
            return Escape = true;
        if (Byte < 0x20)
            return false;
        if (Byte < 0x80)
            return true;
        Low = 0x80;
        High = 0xBF;
        if (Byte >= 0xC2 && Byte <= 0xDF)
            Need = 1;
        else if (Byte >= 0xE0 && Byte <= 0xEF)
            Need = 2;
        else if (Byte >= 0xF0 && Byte <= 0xF4)
            Need = 3;
        else
            return false;
        if (Byte == 0xE0)
            Low = 0xA0;
        else if (Byte == 0xED)
            High = 0x9F;
        else if (Byte == 0xF0)
            Low = 0x90;
        else if (Byte == 0xF4)
            High = 0x8F;
        return true;
    }

    // Reads the content up to its closing quote, holding it; then the parser
    // is given the quote on, or everything as it was.
    void PassOver() {
        const char* Begin = nullptr;
        const char* End = nullptr;
        while (NextChunk(Begin, End)) {
            const char* At = Begin;
            bool Close = false, Good = true;
            for (; At != End && (Good = Takes(static_cast<unsigned char>(*At), Close)) && !Close;
                 ++At) {
            }
            if (At != Begin)
                Passed.emplace_back(Begin, At);
            if (At == End)
                continue;
            RestBegin = At;
            RestEnd = End;
            if (!Good)
                break;
            // Passed over: the parser reads an empty string.
            State = TState::Normal;
            Live = Fresh = true;
            if (Lines != ElidedLine)
                ElidedOnLine = 0;
            ElidedLine = Lines;
            for (const std::string& Piece : Passed)
                ElidedOnLine += Piece.size();
            return;
        }
        // A fault, or the end: the parser reads it all as it was.
        State = TState::Replay;
        Replaying = false;
        Live = Fresh = false;
    }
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
    TJsonReader(std::vector<TAssignment>& AAssignments, TErrors& AErrors, TJsonInput& AInput)
        : Assignments(AAssignments), Errors(AErrors), Input(AInput) {}

    bool null() override { return Value({}); }
    bool boolean(bool) override {
        TJsonValue V;
        V.Kind = TJsonValue::Other;
        V.TypeName = "boolean";
        return Value(std::move(V));
    }
    bool number_integer(number_integer_t Number) override {
        Input.TokenRead();
        TJsonValue V;
        V.Kind = TJsonValue::Integer;
        V.Signed = Number;
        V.Text = std::to_string(Number);
        return Value(std::move(V));
    }
    bool number_unsigned(number_unsigned_t Number) override {
        Input.TokenRead();
        TJsonValue V;
        V.Kind = TJsonValue::Unsigned;
        V.Unsign = Number;
        V.Text = std::to_string(Number);
        return Value(std::move(V));
    }
    bool number_float(number_float_t, const string_t& Raw) override {
        Input.TokenRead();
        TJsonValue V;
        V.Kind = TJsonValue::Float;
        V.Text = Raw;
        return Value(std::move(V));
    }
    bool string(string_t& Text) override {
        Input.TokenRead();
        TJsonValue V;
        V.Kind = TJsonValue::String;
        V.Text = std::move(Text);
        return Value(std::move(V));
    }
    bool binary(binary_t&) override { return Value({}); }
    bool start_object(std::size_t) override { return Open(true); }
    bool key(string_t& Key) override {
        Input.TokenRead();
        Keys.back().Current = Key;
        Keys.back().Twice = !Keys.back().Seen.insert(Key).second;
        if (Keys.back().Twice)
            Errors.Add("JSON: key \"" + Key + "\" is given twice in one object");
        // A record's name is not imported: its content need not be held.
        else if (Skipping == 0 && Keys.size() == 3 && Key == "name")
            Input.IgnoreNextString();
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string& LastToken,
                     const nlohmann::detail::exception& Error) override {
        Errors.Add("JSON: " + Input.Message(Error.what(), LastToken));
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
    TJsonInput& Input;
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
                Errors.Add(RecordText + ": unknown field '" + QuotedText(Key) + "'");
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

    void ReadDocument(TDataStream& Stream) {
        csv_parser Parser;
        if (csv_init(&Parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
            Errors.Add("CSV: " + std::string(csv_strerror(CSV_ENOMEM)));
            return;
        }
        bool Ok = true;
        for (TBlock Block = Stream.Next(); Ok && Block.Size > 0; Block = Stream.Next())
            Ok = csv_parse(&Parser, Block.Data, Block.Size, CellRead, RowRead, this) == Block.Size;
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
            // A data row keeps only the cells it reads: a name may be long,
            // and is ignored.
            const std::size_t Column = Reader.Current.size();
            const bool Used =
                Reader.RowNumber == 0 ||
                (Reader.HeaderOk && (Column == Reader.IndexColumn ||
                                     (Column < Reader.ColumnCount && Reader.ColumnFields[Column])));
            Reader.Current.emplace_back(Cell && Used ? static_cast<const char*>(Cell) : "",
                                        Cell && Used ? Length : 0);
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
                Errors.Add("CSV header: " + std::string(Table->Name) + " has no field '" +
                           QuotedText(Cell) + "'" + (TableGiven ? "" : " (one table at a time)"));
            return Field;
        }
        for (const TTableInfo* Candidate : AllTables) {
            if (const TFieldInfo* Field = FindField(*Candidate, Cell)) {
                Table = Candidate;
                return Field;
            }
        }
        Errors.Add("CSV header: neither countries nor warlords has a field '" + QuotedText(Cell) +
                   "'");
        return nullptr;
    }

    void ReadRow(std::vector<std::string>& Row, std::size_t Number) {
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
                Assignments.push_back({Table, Index, Field, std::move(Row[c]),
                                       RecordWhere(*Table, Index) + "." + Field->Name});
        }
    }
};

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
    std::size_t At = 0;
    const TDataSource Source = [&](char* Buffer, std::size_t Size) {
        const std::size_t Count = std::min(Size, Data.size() - At);
        Data.copy(Buffer, Count, At);
        At += Count;
        return Count;
    };
    return ParseImportData(Source, Format, Table, Assignments, Errors, More);
}

bool ParseImportData(const TDataSource& Source, TDataFormat Format, const TTableInfo* Table,
                     std::vector<TAssignment>& Assignments, std::vector<std::string>& Errors,
                     std::size_t* More) {
    // The messages wait until the data has been read to its end: a NUL byte
    // anywhere in JSON puts its one message in their place.
    std::vector<std::string> Found;
    std::size_t FoundMore = 0;
    TErrors Messages(Found, FoundMore);
    TDataStream Stream(Source);
    static const char Bom[] = "\xEF\xBB\xBF";
    if (Stream.StartsWith(Bom, 3))
        Stream.Skip(3);
    if (Format == TDataFormat::Guess) {
        const int First = Stream.FirstAboveBlank();
        Format = First == '{' || First == '[' ? TDataFormat::Json : TDataFormat::Csv;
    }

    std::vector<TAssignment> Read;
    std::size_t NulAt = std::string::npos;
    if (Format == TDataFormat::Json) {
        TJsonInput Input(Stream);
        TJsonReader Reader(Read, Messages, Input);
        std::istream Text(&Input);
        try {
            TJson::sax_parse(Text, &Reader);
        } catch (const std::exception& Error) {
            Messages.Add(std::string("JSON: ") + Error.what());
        }
        NulAt = Input.NulAt;
    } else {
        TCsvReader(Read, Messages, Table).ReadDocument(Stream);
    }
    for (TBlock Block = Stream.Next(); Block.Size > 0; Block = Stream.Next()) {
        if (Format != TDataFormat::Json || NulAt != std::string::npos)
            continue;
        if (const void* Nul = std::memchr(Block.Data, '\0', Block.Size))
            NulAt = Stream.BlockStart() +
                    static_cast<std::size_t>(static_cast<const char*>(Nul) - Block.Data);
    }

    if (NulAt != std::string::npos) {
        Errors.push_back("JSON: byte " + std::to_string(NulAt + 1) + " is a NUL byte");
        return false;
    }
    Errors.insert(Errors.end(), std::make_move_iterator(Found.begin()),
                  std::make_move_iterator(Found.end()));
    if (More)
        *More += FoundMore;
    for (TAssignment& Assignment : Read)
        if (!Table || Assignment.Table == Table)
            Assignments.push_back(std::move(Assignment));
    return Found.empty() && FoundMore == 0;
}
