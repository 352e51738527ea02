#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "cli/record_access.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "components/safe_file.h"
#include "components/save_lock.h"
#include "core/exception.h"
#include "core/history.h"
#include "core/record_editor.h"
#include "core/save_diff.h"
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

// A warning is given once per run: the load and the write of one command may
// meet the same unusable history folder.
void ReportWarning(const std::string& Warning) {
    static std::set<std::string> Given;
    if (!Warning.empty() && Given.insert(Warning).second)
        ReportError("warning: " + Warning);
}

// A save loaded for list, show, set, export or import: its first load in a
// day also goes into the history. Import data and diff's files need not be
// saves of the user's, so they are loaded with IsSave false.
bool LoadImage(TQevFileDump& Image, const std::string& FileName, bool IsSave = true) {
    Image.FileName = FileName;
    if (!Image.LoadFile()) {
        ReportError(Image.ErrMsg);
        ReportReason(Image.ErrCode);
        return false;
    }
    if (IsSave)
        ReportWarning(THistory::Current().KeepOnLoad(FileName, Image.Data(),
                                                     static_cast<std::size_t>(Image.GetSize())));
    return true;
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
    ReportWarning(Result.HistoryWarning);
    if (Result.Saved) {
        // The save is written, its backup could not be put in place after it.
        if (!Result.BackedUp && !Options.NoBackUp)
            ReportWarning(Result.BackUpError);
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

// Opens DataName for reading: a descriptor, or -1 with errno set.
int OpenData(const std::string& DataName) {
#ifdef _WIN32
    // Names are UTF-8; the narrow open would read them in the ANSI code page.
    const int Length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, DataName.data(),
                                             static_cast<int>(DataName.size()), nullptr, 0);
    if (Length <= 0) {
        errno = ENOENT;
        return -1;
    }
    std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, DataName.data(),
                          static_cast<int>(DataName.size()), Wide.data(), Length);
    return ::_wopen(Wide.c_str(), _O_RDONLY | _O_BINARY);
#else
    return SafeFile::RetryOnEintr(
        [&] { return ::open(DataName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
#endif
}

// DATA may be any file that reads: a regular file, a pipe (`<(…)`,
// /dev/stdin), a device; "-" is stdin. A directory is refused.
bool ReadData(const std::string& DataName, std::string& Data) {
    const bool Stdin = DataName == "-";
    const std::string Where = Stdin ? std::string("stdin") : DataName;
    int Fd = 0;
    if (!Stdin) {
        Fd = OpenData(DataName);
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

bool PrintDifferences(TQevFileDump& A, const TSaveDifferences& Differences,
                      const std::string& Indent) {
    for (const TFieldDifference& Difference : Differences.Fields)
        std::cout << Indent << RecordWhere(*Difference.Table, Difference.Index) << ' '
                  << EscapeControls(DecodedName(A, *Difference.Table, Difference.Index)) << ' '
                  << Difference.Field->Name << ": " << ValueToText(Difference.ValueA) << " -> "
                  << ValueToText(Difference.ValueB) << '\n';
    if (Differences.OtherBytes > 0)
        std::cout << Indent << Differences.OtherBytes
                  << (Differences.OtherBytes == 1 ? " other byte differs" : " other bytes differ")
                  << '\n';
    return Differences.Any();
}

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
    if (!LoadImage(A, NameA, false) || !LoadImage(B, NameB, false))
        return ExitUsage;
    return PrintDifferences(A, CompareSaves(A, B), "") ? ExitFailure : ExitSuccess;
}

namespace {

int ReportVersions(const std::string& FileName, TQevFileDump& Current,
                   const std::vector<THistory::TVersion>& Versions) {
    for (std::size_t n = 0; n < Versions.size(); ++n) {
        const THistory::TVersion& Version = Versions[n];
        std::cout << n + 1 << '\t' << LocalTimeText(Version.Time) << '\t' << Version.Size
                  << " bytes";
        TQevFileDump Image;
        Image.FileName = Version.Path;
        if (!Image.LoadFile()) {
            std::cout << "\tcannot be read\n";
            continue;
        }
        const TSaveDifferences Differences = CompareSaves(Current, Image);
        if (!Differences.Any()) {
            std::cout << "\tsame as the current file\n";
            continue;
        }
        std::cout << '\n';
        PrintDifferences(Current, Differences, "\t");
    }
    if (Versions.empty())
        ReportError("no versions of " + FileName + " in the history");
    return ExitSuccess;
}

int RestoreVersion(const std::string& FileName, TQevFileDump& Current,
                   const std::vector<THistory::TVersion>& Versions, int Number,
                   const TWriteOptions& Write) {
    const bool DryRun = Write.DryRun;
    if (Number < 1 || static_cast<std::size_t>(Number) > Versions.size()) {
        ReportError(FileName + " has no version " + std::to_string(Number) +
                    (Versions.empty() ? std::string(" (the history holds none)")
                                      : " (1 to " + std::to_string(Versions.size()) + ")"));
        return ExitFailure;
    }
    const THistory::TVersion& Version = Versions[static_cast<std::size_t>(Number - 1)];
    TQevFileDump Image;
    if (!LoadImage(Image, Version.Path, false))
        return ExitFailure;
    const TSaveDifferences Differences = CompareSaves(Current, Image);
    if (!Differences.Any()) {
        std::cout << "version " << Number << " is the same as the current file; nothing written\n";
        return ExitSuccess;
    }
    // The normal write: the current file goes into the history and to the
    // .BAK before the version replaces it. A save that is gone has nothing to
    // back up, and its backup cannot be asked for.
    Image.FileName = FileName;
    TWriteOptions Options = Write;
    Options.NoBackUp = Options.NoBackUp || !std::filesystem::exists(FileName);
    if (!DryRun && !WriteImage(Image, Options))
        return ExitFailure;
    PrintDifferences(Current, Differences, "");
    if (!DryRun)
        std::cout << "restored version " << Number << " of " << LocalTimeText(Version.Time) << '\n';
    return ExitSuccess;
}

} // namespace

int HistoryCommand(const std::string& FileName, const THistoryOptions& Options,
                   const TWriteOptions& Write) {
    THistory& History = THistory::Current();
    if (Options.Keep >= 0) {
        const std::string Error = History.SetKeep(Options.Keep);
        if (!Error.empty()) {
            ReportError(Error);
            return ExitFailure;
        }
    }
    if (FileName.empty()) {
        std::string Warning;
        const int Keep = History.Keep(&Warning);
        ReportWarning(Warning);
        std::cout << "folder\t" << History.Folder() << '\n';
        if (Keep == 0)
            std::cout << "keep\t0 (off)\n";
        else
            std::cout << "keep\tthe last " << Keep << " versions of each save and every version "
                      << "younger than 30 days\n";
        return ExitSuccess;
    }
    // A restore holds the save's lock from the read of the current file to
    // the rename, as set and import do.
    const bool Restoring = Options.Restore > 0 || Options.RestoreGiven;
    TSaveLock Lock;
    if (Restoring && std::filesystem::exists(FileName) && !LockSave(Lock, FileName, Write))
        return ExitFailure;
    // A save that is gone can be listed and restored from its history: it is
    // compared as an empty file. One that is there must be read.
    TQevFileDump Current;
    std::error_code Missing;
    if (std::filesystem::symlink_status(FileName, Missing).type() !=
            std::filesystem::file_type::not_found &&
        !LoadImage(Current, FileName, false))
        return ExitFailure;
    const std::vector<THistory::TVersion> Versions = History.Versions(FileName);
    if (Restoring)
        return RestoreVersion(FileName, Current, Versions, Options.Restore, Write);
    return ReportVersions(FileName, Current, Versions);
}
