#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/record_access.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "components/safe_file.h"
#include "components/save_lock.h"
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

bool Written = false;

void ReportErrors(const std::vector<std::string>& Errors, std::size_t More = 0) {
    for (const std::string& Error : Errors)
        ReportError(Error);
    if (More > 0)
        ReportError("... and " + std::to_string(More) + " more");
}

bool LoadImage(TQevFileDump& Image, const std::string& FileName) {
    Image.FileName = FileName;
    if (Image.LoadFile())
        return true;
    ReportError(Image.ErrMsg);
    ReportReason(Image.ErrCode);
    return false;
}

// The length a file needs to hold the whole of Table.
std::int32_t TableEnd(const TTableInfo& Table) {
    return RecordStart(Table, Table.RecordCount - 1) + Table.RecordSize;
}

// A file that ends inside a table is read as far as it goes; the fields past
// its end have no value, which must not pass for a save's zeros unsaid.
void WarnIfShort(const TQevFileDump& Image, const TTableInfo& Table) {
    if (Image.GetSize() < TableEnd(Table))
        ReportError("warning: " + Image.FileName + " is " + std::to_string(Image.GetSize()) +
                    " bytes long; the " + Table.Name + " table needs " +
                    std::to_string(TableEnd(Table)));
}

// Holds the save's lock from the read to the rename; false (reported) when it
// cannot be had in time.
bool LockSave(TSaveLock& Lock, const std::string& FileName, const TWriteOptions& Options) {
    if (Options.DryRun || Lock.Acquire(FileName, Options.LockTimeoutMs))
        return true;
    ReportError(Lock.ErrMsg + "; nothing written");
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
    // The value text drops bytes up to 0x20 at its ends, NUL among them: "7\0"
    // must not pass for 7 when it came from data.
    if (Assignment.Text.find('\0') != std::string::npos) {
        Errors.push_back(Assignment.Where + ": the value holds a NUL byte");
        return false;
    }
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

// The write of set and import: the backup first, and without it no write
// (unless --no-backup), then the whole image.
bool WriteImage(TQevFileDump& Image, const TWriteOptions& Options) {
    TQevBackUpFile BackUp;
    const TWriteResult Result =
        BackUpAndSave(Image, BackUp, Image.FileName,
                      Options.NoBackUp ? TBackUpPolicy::Skip : TBackUpPolicy::Required);
    if (Result.Saved) {
        Written = true;
        return true;
    }
    ReportError(Result.Message);
    ReportReason(Result.ErrCode);
    ReportError(Result.BackedUp || Options.NoBackUp
                    ? "nothing written"
                    : "nothing written: no backup could be made (--no-backup writes without one)");
    return false;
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
    if (Changed && !Options.DryRun && !WriteImage(Image, Options))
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
        if (Errors.size() > MaxReportedErrors) {
            ReportErrors(
                std::vector<std::string>(Errors.begin(), Errors.begin() + MaxReportedErrors),
                Errors.size() - MaxReportedErrors);
        } else {
            ReportErrors(Errors);
        }
        return ExitFailure;
    }
    return ApplyChanges(Image, Changes, Options, ListUnchanged);
}

// Reads Fd to its end, at most MaxImportData bytes; false with errno, or
// with Data longer than MaxImportData when there is more.
bool ReadToEnd(int Fd, std::string& Data) {
    char Block[65536];
    for (;;) {
        const ssize_t Got = ::read(Fd, Block, sizeof Block);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            return false;
        if (Got == 0)
            return true;
        Data.append(Block, static_cast<std::size_t>(Got));
        if (Data.size() > MaxImportData)
            return true;
    }
}

// DATA may be any file that reads: a regular file, a pipe (`<(…)`,
// /dev/stdin), a device; "-" is stdin. A directory is refused.
bool ReadData(const std::string& DataName, std::string& Data) {
    const bool Stdin = DataName == "-";
    const std::string Where = Stdin ? std::string("stdin") : DataName;
    int Fd = 0;
    if (!Stdin) {
        Fd = SafeFile::RetryOnEintr(
            [&] { return ::open(DataName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
        if (Fd < 0) {
            const int Error = errno;
            ReportError("ﾌｧｲﾙ " + DataName + " は開けません");
            ReportReason(Error);
            return false;
        }
    }
    struct stat St {};
    bool Ok = ::fstat(Fd, &St) == 0;
    if (Ok && S_ISDIR(St.st_mode)) {
        errno = EISDIR;
        Ok = false;
    }
    Ok = Ok && ReadToEnd(Fd, Data);
    const int Error = errno;
    if (!Stdin)
        ::close(Fd);
    if (!Ok) {
        ReportError("cannot read the data from " + Where);
        ReportReason(Error);
        return false;
    }
    if (Data.size() > MaxImportData) {
        ReportError("the data in " + Where + " is longer than " +
                    std::to_string(MaxImportData >> 20) + " MiB; nothing read");
        return false;
    }
    return true;
}

} // namespace

bool SaveWritten() {
    return Written;
}

void ReportReason(int ErrCode) {
    if (ErrCode != 0)
        ReportError("reason: " + SafeFile::ErrorText(ErrCode));
}

void ReportError(const std::string& Message) {
    // Messages quote what the user gave (a header cell, a file name), which may
    // hold control characters as well as a name can.
    std::cerr << "mired-cli: " << EscapeControls(Message) << '\n';
}

int ListCommand(const TTableInfo& Table, const std::string& FileName) {
    TQevFileDump Image;
    if (!LoadImage(Image, FileName))
        return ExitFailure;
    WarnIfShort(Image, Table);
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
    WarnIfShort(Image, Table);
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
    TSaveLock Lock;
    if (!LockSave(Lock, FileName, Options))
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

int ExportCommand(const std::string& FileName, TDataFormat Format, const TTableInfo* Table,
                  bool Bom) {
    TQevFileDump Image;
    if (!LoadImage(Image, FileName))
        return ExitFailure;
    for (const TTableInfo* Each : {&CountryTable, &WarlordTable})
        if (!Table || Table == Each)
            WarnIfShort(Image, *Each);
    if (Format == TDataFormat::Csv)
        std::cout << (Bom ? "\xEF\xBB\xBF" : "") << ExportCsv(Image, *Table);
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
    std::size_t More = 0;
    if (!ParseImportData(Data, Format, Table, Assignments, Errors, &More)) {
        ReportErrors(Errors, More);
        return ExitFailure;
    }
    TSaveLock Lock;
    if (!LockSave(Lock, FileName, Options))
        return ExitFailure;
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
