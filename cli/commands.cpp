#include "cli/commands.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <set>

#include "cli/record_access.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/exception.h"
#include "core/record_editor.h"
#include "core/value_text.h"

namespace {

/// What an assignment does to the image.
struct TChange {
    const TAssignment* Assignment;
    std::int32_t Value;
    std::uint32_t Old;
    std::uint32_t New;
};

void ReportErrors(const std::vector<std::string>& Errors) {
    for (const std::string& Error : Errors)
        ReportError(Error);
}

bool LoadImage(TQevFileDump& Image, const std::string& FileName) {
    Image.FileName = FileName;
    if (Image.LoadFile())
        return true;
    ReportError(Image.ErrMsg);
    return false;
}

bool CheckIndex(const TTableInfo& Table, int Index) {
    if (HasRecord(Table, Index))
        return true;
    ReportError(NoRecordMessage(Table, std::to_string(Index)));
    return false;
}

// "FIELD=TEXT", split at the first "=": a value text holds no "=", a label might.
bool ParseAssignment(const TTableInfo& Table, int Index, const std::string& Argument,
                     TAssignment& Assignment, std::vector<std::string>& Errors) {
    const std::size_t Equals = Argument.find('=');
    const std::string Name = Argument.substr(0, Equals);
    const TFieldInfo* Field = FindField(Table, Name);
    if (!Field) {
        Errors.push_back(std::string(Table.Name) + " has no field '" + Name + "'");
        return false;
    }
    Assignment = {&Table, Index, Field,
                  Equals == std::string::npos ? std::string() : Argument.substr(Equals + 1),
                  Field->Name};
    return true;
}

// Converts the value text and plans the change. A value that changes a
// field passes the editors' range check (unless Raw); one equal to what the
// field holds is stored back untested, as the editors store an untouched box,
// so that data exported from a save imports into it unchanged. A change past
// the end of the image would lengthen the file with bytes the game never
// wrote: refused unless Raw.
bool CheckAssignment(TQevFileDump& Image, const TAssignment& Assignment, bool Raw,
                     std::vector<TChange>& Changes, std::vector<std::string>& Errors) {
    std::int32_t Value = 0;
    try {
        Value = TextToValue(Assignment.Text);
    } catch (const EConvertError& Error) {
        Errors.push_back(Assignment.Where + ": " + Error.Message());
        return false;
    }
    const TFieldInfo& Field = *Assignment.Field;
    const TChange Change{&Assignment, Value,
                         ReadField(Image, *Assignment.Table, Assignment.Index, Field),
                         StoredValue(Field, Value)};
    const bool Unchanged = Value >= 0 && static_cast<std::uint32_t>(Value) == Change.Old;
    if (!Raw && !Unchanged && !InFieldRange(Field, Value)) {
        Errors.push_back(Assignment.Where + ": " + RangeMessage(Field));
        return false;
    }
    const std::int32_t Needed = FieldEnd(*Assignment.Table, Assignment.Index, Field);
    if (!Raw && Change.New != Change.Old && Needed > Image.GetSize()) {
        Errors.push_back(Assignment.Where + ": the file is " + std::to_string(Image.GetSize()) +
                         " bytes long; storing this field needs " + std::to_string(Needed) +
                         " bytes (--raw stores it anyway and lengthens the file)");
        return false;
    }
    Changes.push_back(Change);
    return true;
}

// The editors' write: backup first, whose failure does not stop the write,
// then the whole image.
bool WriteImage(TQevFileDump& Image) {
    TQevBackUpFile BackUp;
    const TWriteResult Result = BackUpAndSave(Image, BackUp, Image.FileName);
    if (!Result.BackedUp)
        ReportError("warning: " + Result.BackUpError);
    if (!Result.Saved)
        ReportError(Result.Message);
    return Result.Saved;
}

// Stores the changes, writes the file when anything changed (and not a dry
// run), and then prints them: a line is printed only for what took place.
int ApplyChanges(TQevFileDump& Image, const std::vector<TChange>& Changes,
                 const TWriteOptions& Options, bool ListUnchanged) {
    bool Changed = false;
    for (const TChange& Change : Changes) {
        if (Change.New == Change.Old)
            continue;
        StoreField(Image, *Change.Assignment->Table, Change.Assignment->Index,
                   *Change.Assignment->Field, Change.Value);
        Changed = true;
    }
    if (Changed && !Options.DryRun && !WriteImage(Image))
        return ExitFailure;
    for (const TChange& Change : Changes)
        if (ListUnchanged || Change.New != Change.Old)
            std::cout << Change.Assignment->Where << ": " << ValueToText(Change.Old) << " -> "
                      << ValueToText(Change.New) << '\n';
    return ExitSuccess;
}

// The end of set and import, once every assignment is checked: nothing is
// stored or written while Errors holds anything.
int FinishChanges(TQevFileDump& Image, const std::vector<TChange>& Changes,
                  const std::vector<std::string>& Errors, const TWriteOptions& Options,
                  bool ListUnchanged) {
    if (!Errors.empty()) {
        ReportErrors(Errors);
        return ExitFailure;
    }
    return ApplyChanges(Image, Changes, Options, ListUnchanged);
}

bool ReadData(const std::string& DataName, std::string& Data) {
    if (DataName == "-") {
        Data.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            ReportError("cannot read the data from stdin");
            return false;
        }
        return true;
    }
    TQevFileDump File;
    if (!LoadImage(File, DataName))
        return false;
    Data.assign(reinterpret_cast<const char*>(File.Data()),
                static_cast<std::size_t>(File.GetSize()));
    return true;
}

} // namespace

void ReportError(const std::string& Message) {
    // Messages quote what the user gave (a header cell, a file name), which may
    // hold control characters as well as a name can.
    std::cerr << "mired-cli: " << EscapeControls(Message) << '\n';
}

int ListCommand(const TTableInfo& Table, const std::string& FileName) {
    TQevFileDump Image;
    if (!LoadImage(Image, FileName))
        return ExitFailure;
    for (int Index = 0; Index < Table.RecordCount; ++Index)
        std::cout << Index << '\t' << EscapeControls(DecodedName(Image, Table, Index)) << '\n';
    return ExitSuccess;
}

int ShowCommand(const TTableInfo& Table, const std::string& FileName, int Index) {
    if (!CheckIndex(Table, Index))
        return ExitFailure;
    TQevFileDump Image;
    if (!LoadImage(Image, FileName))
        return ExitFailure;
    std::cout << "Name\t" << EscapeControls(DecodedName(Image, Table, Index)) << '\n';
    for (std::size_t f = 0; f < Table.FieldCount; ++f)
        std::cout << Table.Fields[f].Name << '\t'
                  << ValueToText(ReadField(Image, Table, Index, Table.Fields[f])) << '\n';
    return ExitSuccess;
}

int SetCommand(const TTableInfo& Table, const std::string& FileName, int Index,
               const std::vector<std::string>& Arguments, const TWriteOptions& Options) {
    if (!CheckIndex(Table, Index))
        return ExitFailure;
    TQevFileDump Image;
    if (!LoadImage(Image, FileName))
        return ExitFailure;
    // Checked in the order given, so that the messages follow the arguments.
    std::vector<TAssignment> Assignments;
    Assignments.reserve(Arguments.size()); // Changes point into it
    std::vector<TChange> Changes;
    std::vector<std::string> Errors;
    std::set<const TFieldInfo*> Assigned;
    for (const std::string& Argument : Arguments) {
        TAssignment Assignment;
        if (!ParseAssignment(Table, Index, Argument, Assignment, Errors))
            continue;
        if (!Assigned.insert(Assignment.Field).second) {
            Errors.push_back(Assignment.Where + ": assigned twice");
            continue;
        }
        Assignments.push_back(Assignment);
        CheckAssignment(Image, Assignments.back(), Options.Raw, Changes, Errors);
    }
    return FinishChanges(Image, Changes, Errors, Options, true);
}

int ExportCommand(const std::string& FileName, TDataFormat Format, const TTableInfo* Table) {
    TQevFileDump Image;
    if (!LoadImage(Image, FileName))
        return ExitFailure;
    if (Format == TDataFormat::Csv)
        std::cout << ExportCsv(Image, *Table);
    else
        std::cout << ExportJson(Image, Table);
    return ExitSuccess;
}

int ImportCommand(const std::string& FileName, const std::string& DataName, TDataFormat Format,
                  const TTableInfo* Table, const TWriteOptions& Options) {
    std::string Data;
    if (!ReadData(DataName, Data))
        return ExitFailure;
    std::vector<TAssignment> Assignments;
    std::vector<std::string> Errors;
    if (!ParseImportData(Data, Format, Table, Assignments, Errors)) {
        ReportErrors(Errors);
        return ExitFailure;
    }
    TQevFileDump Image;
    if (!LoadImage(Image, FileName))
        return ExitFailure;
    std::vector<TChange> Changes;
    for (const TAssignment& Assignment : Assignments)
        CheckAssignment(Image, Assignment, Options.Raw, Changes, Errors);
    return FinishChanges(Image, Changes, Errors, Options, false);
}

int DiffCommand(const std::string& NameA, const std::string& NameB) {
    TQevFileDump A;
    TQevFileDump B;
    if (!LoadImage(A, NameA) || !LoadImage(B, NameB))
        return ExitUsage;
    const std::size_t SizeA = static_cast<std::size_t>(A.GetSize());
    const std::size_t SizeB = static_cast<std::size_t>(B.GetSize());
    const std::size_t Longer = std::max(SizeA, SizeB);
    // Bytes of the fields reported: the rest is counted as "other bytes".
    std::vector<bool> Reported(Longer, false);
    bool Differs = false;
    for (const TTableInfo* Table : {&CountryTable, &WarlordTable}) {
        for (int Index = 0; Index < Table->RecordCount; ++Index) {
            for (std::size_t f = 0; f < Table->FieldCount; ++f) {
                const TFieldInfo& Field = Table->Fields[f];
                const std::uint32_t ValueA = ReadField(A, *Table, Index, Field);
                const std::uint32_t ValueB = ReadField(B, *Table, Index, Field);
                if (ValueA == ValueB)
                    continue;
                Differs = true;
                std::cout << RecordWhere(*Table, Index) << ' '
                          << EscapeControls(DecodedName(A, *Table, Index)) << ' ' << Field.Name
                          << ": " << ValueToText(ValueA) << " -> " << ValueToText(ValueB) << '\n';
                const auto Start = static_cast<std::size_t>(FieldStart(*Table, Index, Field));
                for (std::size_t p = Start;
                     p < Start + static_cast<std::size_t>(Field.Width) && p < Longer; ++p)
                    Reported[p] = true;
            }
        }
    }
    std::size_t Others = 0;
    for (std::size_t p = 0; p < Longer; ++p)
        if (!Reported[p] && (p >= SizeA || p >= SizeB || A.Data()[p] != B.Data()[p]))
            ++Others;
    if (Others > 0) {
        Differs = true;
        std::cout << Others << (Others == 1 ? " other byte differs" : " other bytes differ")
                  << '\n';
    }
    return Differs ? ExitFailure : ExitSuccess;
}
