#include "cli/commands.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <set>

#include "cli/record_access.h"
#include "components/input_file.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "components/safe_file.h"
#include "components/save_lock.h"
#include "core/exception.h"
#include "core/history.h"
#include "core/record_editor.h"
#include "core/restore.h"
#include "core/save_diff.h"
#include "core/save_document.h"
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

// A save opened for list, show, set, export or import: the document of it,
// which keeps nothing to follow the file on disk (set and import hold the
// save's lock from the read to the write). A command that only reads one
// table (list, show) gives Table: a large file is then read only as far as
// the table goes, however long the rest of it is.
bool LoadSave(TSaveDocument& Document, const std::string& FileName,
              const TTableInfo* Table = nullptr) {
    Document.TracksDisk = false;
    if (!(Table ? Document.LoadHead(FileName, TableEnd(*Table)) : Document.Load(FileName))) {
        ReportError(Document.Image().ErrMsg);
        ReportReason(Document.Image().ErrCode);
        return false;
    }
    ReportWarning(Document.HistoryWarning());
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
        Errors.push_back(std::string(Table.Name) + " has no field '" + QuotedText(Name) + "'");
        return false;
    }
    Assignment = {&Table, Index, Field,
                  Equals == std::string::npos ? std::string() : Argument.substr(Equals + 1),
                  Field->Name};
    return true;
}

// Converts the value text and plans the change. The value passes the range
// rule of the editors' write, MayStore (unless Raw): one equal to what the
// field holds is stored back untested, as the editors store an untouched box,
// so that data exported from a save imports into it unchanged. A change past
// the end of the image would lengthen the file with bytes the game never
// wrote: refused unless Raw.
bool CheckAssignment(TSaveDocument& Document, const TAssignment& Assignment, bool Raw,
                     std::vector<TChange>& Changes, std::vector<std::string>& Errors) {
    TQevFileDump& Image = Document.Image();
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
    const TFieldPlace Place{Assignment.Table, Assignment.Index,
                            static_cast<int>(&Field - Assignment.Table->Fields)};
    const TChange Change{&Assignment, Value, Document.Value(Place), StoredValue(Field, Value)};
    const std::string Refusal = Raw ? std::string() : Document.Refusal(Place, Value);
    if (!Refusal.empty()) {
        Errors.push_back(Assignment.Where + ": " + Refusal);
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

// A write that happened but may not survive a power cut says so (a warning:
// the save is written, and its backup in place).
void ReportDurability(const TWriteResult& Result, const std::string& FileName) {
    if (Result.Saved && Result.NotDurableCode != 0)
        ReportWarning(FileName + " was written, but its folder could not be synced (" +
                      SafeFile::ErrorText(Result.NotDurableCode) +
                      "): a power cut may still undo the write");
}

// What a failed write of set, import and a restore says.
void ReportWriteFailure(const TWriteResult& Result, const TWriteOptions& Options) {
    if (Result.LockedOut) {
        ReportError(Result.Message + "; nothing written");
        return;
    }
    ReportError(Result.Message);
    ReportReason(Result.ErrCode);
    ReportError(Result.BackedUp || Options.NoBackUp
                    ? "nothing written"
                    : "nothing written: no backup could be made (--no-backup writes without one)");
}

// The write of set and import: the backup first, and without it no write
// (unless --no-backup), then the whole image.
bool WriteImage(TSaveDocument& Document, const TWriteOptions& Options) {
    const TWriteResult Result =
        Document.Save(Options.NoBackUp ? TBackUpPolicy::Skip : TBackUpPolicy::Required);
    ReportWarning(Result.HistoryWarning);
    ReportDurability(Result, Document.FileName());
    if (Result.Saved) {
        // The save is written, its backup could not be put in place after it.
        if (!Result.BackedUp && !Options.NoBackUp)
            ReportWarning(Result.BackUpError);
        Written = true;
        return true;
    }
    ReportWriteFailure(Result, Options);
    return false;
}

// Stores the changes, writes the file when anything changed (and not a dry
// run), and then prints them: a line is printed only for what took place.
int ApplyChanges(TSaveDocument& Document, const std::vector<TChange>& Changes,
                 const TWriteOptions& Options, bool ListUnchanged) {
    // One edit of the document; what leaves a field as it is, it leaves out.
    std::vector<TFieldEdit> Edits;
    Edits.reserve(Changes.size());
    for (const TChange& Change : Changes) {
        const TTableInfo& Table = *Change.Assignment->Table;
        Edits.push_back({{&Table, Change.Assignment->Index,
                          static_cast<int>(Change.Assignment->Field - Table.Fields)},
                         Change.Value});
    }
    const bool Changed = Document.Apply(Edits);
    if (Changed && !Options.DryRun && !WriteImage(Document, Options))
        return ExitFailure;
    for (const TChange& Change : Changes)
        if (ListUnchanged || Change.New != Change.Old)
            std::cout << Change.Assignment->Where << ": " << ValueToText(Change.Old) << " -> "
                      << ValueToText(Change.New) << '\n';
    return ExitSuccess;
}

// The end of set and import, once every assignment is checked: nothing is
// stored or written while Errors holds anything.
int FinishChanges(TSaveDocument& Document, const std::vector<TChange>& Changes,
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
    return ApplyChanges(Document, Changes, Options, ListUnchanged);
}

// DATA may be any file that reads: a regular file, a pipe (`<(…)`,
// /dev/stdin), a device; "-" is stdin. A directory is refused. The data is
// parsed as it is read; what the parser found counts only once the whole data
// has been read, and no longer than MaxImportData.
bool ParseData(const std::string& DataName, TDataFormat Format, const TTableInfo* Table,
               std::vector<TAssignment>& Assignments) {
    const bool Stdin = DataName == "-";
    const std::string Where = Stdin ? std::string("stdin") : DataName;
    TInputFile Data;
    if (Stdin) {
        Data.OpenStandardInput();
    } else if (!Data.Open(DataName)) {
        ReportError("ﾌｧｲﾙ " + DataName + " は開けません");
        ReportReason(Data.ErrCode);
        return false;
    }
    // A file whose length is known is refused before a byte is read.
    const std::int64_t Known = Data.KnownSize();
    if (Known > static_cast<std::int64_t>(MaxImportData)) {
        ReportError("the data in " + Where + " is " + std::to_string(Known) +
                    " bytes, longer than " + std::to_string(MaxImportData >> 20) +
                    " MiB; nothing read");
        return false;
    }
    // At most one block past the limit, enough to know that there is more.
    Data.SetLimit(MaxImportData);
    std::vector<std::string> Errors;
    std::size_t More = 0;
    const bool Parsed =
        ParseImportData([&](char* Buffer, std::size_t Size) { return Data.Read(Buffer, Size); },
                        Format, Table, Assignments, Errors, &More);
    if (Data.ErrCode != 0) {
        ReportError("cannot read the data from " + Where);
        ReportReason(Data.ErrCode);
        return false;
    }
    if (Data.Total() > MaxImportData) {
        ReportError("the data in " + Where + " is longer than " +
                    std::to_string(MaxImportData >> 20) + " MiB; read " +
                    std::to_string(Data.Total()) + " bytes, then stopped; nothing written");
        return false;
    }
    if (!Parsed)
        ReportErrors(Errors, More);
    return Parsed;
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
    TSaveDocument Document;
    if (!LoadSave(Document, FileName, &Table))
        return ExitFailure;
    TQevFileDump& Image = Document.Image();
    WarnIfShort(Image, Table);
    for (int Index = 0; Index < Table.RecordCount; ++Index)
        std::cout << Index << '\t' << EscapeControls(DecodedName(Image, Table, Index)) << '\n';
    return ExitSuccess;
}

int ShowCommand(const TTableInfo& Table, const std::string& FileName, int Index) {
    if (!CheckIndex(Table, Index))
        return ExitFailure;
    TSaveDocument Document;
    if (!LoadSave(Document, FileName, &Table))
        return ExitFailure;
    TQevFileDump& Image = Document.Image();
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
    TSaveDocument Document;
    if (!LoadSave(Document, FileName))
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
        CheckAssignment(Document, Assignments.back(), Options.Raw, Changes, Errors);
    }
    return FinishChanges(Document, Changes, Errors, Options, true);
}

int ExportCommand(const std::string& FileName, TDataFormat Format, const TTableInfo* Table,
                  bool Bom) {
    TSaveDocument Document;
    if (!LoadSave(Document, FileName))
        return ExitFailure;
    TQevFileDump& Image = Document.Image();
    for (const TTableInfo* Each : AllTables)
        if (!Table || Table == Each)
            WarnIfShort(Image, *Each);
    if (Format == TDataFormat::Csv)
        std::cout << (Bom ? "\xEF\xBB\xBF" : "") << ExportCsv(Image, *Table);
    else
        std::cout << ExportJson(Image, Table);
    return ExitSuccess;
}

bool CheckAssignments(TSaveDocument& Document, const std::vector<TAssignment>& Assignments,
                      bool Raw, std::vector<TFieldEdit>& Edits, std::vector<std::string>& Errors) {
    std::vector<TChange> Changes;
    for (const TAssignment& Assignment : Assignments)
        CheckAssignment(Document, Assignment, Raw, Changes, Errors);
    if (!Errors.empty())
        return false;
    for (const TChange& Change : Changes) {
        const TAssignment& Assignment = *Change.Assignment;
        Edits.push_back({{Assignment.Table, Assignment.Index,
                          static_cast<int>(Assignment.Field - Assignment.Table->Fields)},
                         Change.Value});
    }
    return true;
}

int ImportCommand(const std::string& FileName, const std::string& DataName, TDataFormat Format,
                  const TTableInfo* Table, const TWriteOptions& Options) {
    std::vector<TAssignment> Assignments;
    if (!ParseData(DataName, Format, Table, Assignments))
        return ExitFailure;
    std::vector<std::string> Errors;
    TSaveLock Lock;
    if (!LockSave(Lock, FileName, Options))
        return ExitFailure;
    TSaveDocument Document;
    if (!LoadSave(Document, FileName))
        return ExitFailure;
    std::vector<TChange> Changes;
    for (const TAssignment& Assignment : Assignments)
        CheckAssignment(Document, Assignment, Options.Raw, Changes, Errors);
    return FinishChanges(Document, Changes, Errors, Options, false);
}

int DiffCommand(const std::string& NameA, const std::string& NameB) {
    TQevFileDump A;
    TQevFileDump B;
    A.FileName = NameA;
    B.FileName = NameB;
    TSaveDifferences Differences;
    std::string Error;
    int ErrCode = 0;
    if (!CompareSaveFiles(A, B, Differences, Error, ErrCode)) {
        ReportError(Error);
        ReportReason(ErrCode);
        return ExitUsage;
    }
    return PrintDifferences(A, Differences, "") ? ExitFailure : ExitSuccess;
}

namespace {

// The document's checked listing, the same as the windows' list.
int ReportVersions(TVersionList& List, const std::string& FileName) {
    for (std::size_t n = 0; n < List.Versions.size(); ++n) {
        const TCheckedVersion& Version = List.Versions[n];
        std::cout << n + 1 << '\t' << LocalTimeText(Version.Version.Time) << '\t'
                  << Version.Version.Size << " bytes";
        if (!Version.Restorable()) {
            std::cout << "\tcannot be restored: " << EscapeControls(Version.Error) << '\n';
            continue;
        }
        if (!Version.Differences.Any()) {
            std::cout << "\tsame as the current file\n";
            continue;
        }
        std::cout << '\n';
        PrintDifferences(List.Current, Version.Differences, "\t");
    }
    if (List.Versions.empty())
        ReportError("no versions of " + FileName + " in the history");
    return ExitSuccess;
}

int RestoreVersion(const std::string& FileName, const std::vector<THistory::TVersion>& Versions,
                   int Number, const TWriteOptions& Write) {
    if (Number < 1 || static_cast<std::size_t>(Number) > Versions.size()) {
        ReportError(FileName + " has no version " + std::to_string(Number) +
                    (Versions.empty() ? std::string(" (the history holds none)")
                                      : " (1 to " + std::to_string(Versions.size()) + ")"));
        return ExitFailure;
    }
    const THistory::TVersion& Version = Versions[static_cast<std::size_t>(Number - 1)];
    TRestore Restore;
    TQevBackUpFile BackUp;
    TRestore::TOptions Options;
    Options.Policy = Write.NoBackUp ? TBackUpPolicy::Skip : TBackUpPolicy::Required;
    Options.LockTimeoutMs = Write.LockTimeoutMs;
    Options.DryRun = Write.DryRun;
    switch (Restore.Run(FileName, Version, Options, BackUp)) {
    case TRestore::TStatus::Refused:
        ReportError("version " + std::to_string(Number) + " not restored: " + Restore.Message);
        ReportReason(Restore.ErrCode);
        ReportError("nothing written");
        return ExitFailure;
    case TRestore::TStatus::Same:
        std::cout << "version " << Number << " is the same as the current file; nothing written\n";
        return ExitSuccess;
    case TRestore::TStatus::Failed:
        ReportWarning(Restore.Result.HistoryWarning);
        ReportWriteFailure(Restore.Result, Write);
        return ExitFailure;
    case TRestore::TStatus::Restored:
        ReportWarning(Restore.Result.HistoryWarning);
        ReportDurability(Restore.Result, FileName);
        // Written, but the backup could not be put in place after it: said
        // as set and import say it.
        if (!Restore.Result.BackedUp && !Write.NoBackUp && !Restore.WasGone)
            ReportWarning(Restore.Result.BackUpError);
        Written = true;
        break;
    case TRestore::TStatus::Checked:
        break;
    }
    PrintDifferences(Restore.Current, Restore.Differences, "");
    if (Restore.Status == TRestore::TStatus::Restored)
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
                      << "younger than 30 days, at most " << HistoryKeep::MaxVersions
                      << " versions and " << (HistoryKeep::MaxBytes >> 20)
                      << " MiB per save; files up to " << (THistory::MaxCopySize >> 20) << " MiB\n";
        return ExitSuccess;
    }
    // The restore is the core's one step: it holds the save's lock from the
    // read of the current file to the write, as set and import do.
    if (Options.Restore > 0 || Options.RestoreGiven) {
        std::string Warning;
        const std::vector<THistory::TVersion> Versions = History.Versions(FileName, &Warning);
        ReportWarning(Warning);
        return RestoreVersion(FileName, Versions, Options.Restore, Write);
    }
    // A save that is gone can be listed from its history: it is compared as
    // an empty file. One that is there must be read.
    TVersionList List;
    const bool Listed = ListVersions(FileName, List);
    ReportWarning(List.Warning);
    if (!Listed) {
        ReportError(List.Error);
        ReportReason(List.ErrCode);
        return ExitFailure;
    }
    return ReportVersions(List, FileName);
}
