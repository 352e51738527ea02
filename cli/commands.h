#pragma once

#include <string>
#include <vector>

#include "cli/records_io.h"
#include "core/save_diff.h"
#include "core/save_document.h"

// The commands of mired-cli on the core. Each writes its results to stdout and
// its messages to stderr ("mired-cli: …"), and returns the exit status.

constexpr int ExitSuccess = 0; ///< done; for diff: nothing differs
constexpr int ExitFailure =
    1; ///< the file or the data failed, nothing written; for diff: something differs
constexpr int ExitUsage = 2; ///< wrong arguments; for diff: a file could not be read
/// set, import: the save was written, but its list of changes could not be
/// (stdout full or closed)
constexpr int ExitWrittenNoOutput = 3;

/// Whether set or import has written the save in this run.
bool SaveWritten();

struct TWriteOptions {
    /// No range check and no length check: the low 8 or 16 bits of every value
    /// are stored, as the editors' commit step does, and a field past the end
    /// of a short file lengthens it.
    bool Raw = false;
    /// Check and print the changes, write nothing.
    bool DryRun = false;
    /// Write without copying the file to its .BAK first. Without it, a backup
    /// that cannot be made stops the write: nothing is written.
    bool NoBackUp = false;
    /// How long to wait for another writer's lock on the save.
    int LockTimeoutMs = 10000;
};

/// The checks of set and import, for a view that stores the edits itself
/// (the page): every assignment's value text converted and checked against
/// Document (no NUL byte; the range rule MayStore; no field past the end of
/// a short file), unless Raw only converted. True with the edits in Edits
/// when all pass, else false with one message per fault in Errors, each
/// naming its assignment ("warlords[3].Age: ...").
bool CheckAssignments(TSaveDocument& Document, const std::vector<TAssignment>& Assignments,
                      bool Raw, std::vector<TFieldEdit>& Edits, std::vector<std::string>& Errors);

/// Writes "mired-cli: Message" and a line break to stderr, control characters
/// escaped as EscapeControls does.
void ReportError(const std::string& Message);

/// "mired-cli: reason: TEXT" with the cause a component's ErrCode names (an
/// errno value: "No space left on device"); nothing for 0.
void ReportReason(int ErrCode);

/// "INDEX<TAB>NAME" for every record of Table in table order.
int ListCommand(const TTableInfo& Table, const std::string& FileName);

/// "Name<TAB>NAME", then "FIELD<TAB>VALUE" for every field in screen order.
int ShowCommand(const TTableInfo& Table, const std::string& FileName, int Index);

/// Assigns "FIELD=TEXT" (FIELD a name or a label, TEXT a value text) to record
/// Index. Every assignment is checked first, and on any fault nothing is
/// written: the text must convert; a value that differs from the field's must
/// lie in the editors' range and inside the file (neither unless Raw); a value
/// equal to it is taken as it is, as the editors store back an untouched box.
/// When a value changes: backup, then the whole file is written once. Prints
/// "FIELD: OLD -> NEW" for every assignment, after the write.
int SetCommand(const TTableInfo& Table, const std::string& FileName, int Index,
               const std::vector<std::string>& Assignments, const TWriteOptions& Options);

/// JSON (both tables, or Table only) or CSV (Table, which must be given),
/// CSV led by a UTF-8 byte-order mark when Bom. A field past the end of a
/// short file has no value (null, an empty cell), and a file shorter than a
/// table it prints gets a warning on stderr.
int ExportCommand(const std::string& FileName, TDataFormat Format, const TTableInfo* Table,
                  bool Bom);

/// Reads DataName ("-": stdin; any file, a pipe too, at most MaxImportData
/// bytes) as ParseImportData does, checks every value as
/// `set` does, then backs up and writes once, when anything changes. Prints
/// "TABLE[INDEX].FIELD: OLD -> NEW" for every field that changes.
int ImportCommand(const std::string& FileName, const std::string& DataName, TDataFormat Format,
                  const TTableInfo* Table, const TWriteOptions& Options);

/// "TABLE[INDEX] NAME FIELD: A -> B" for every field that differs, then the count
/// of the other bytes that differ. ExitSuccess when nothing differs,
/// ExitFailure when something does, ExitUsage when a file cannot be read.
int DiffCommand(const std::string& NameA, const std::string& NameB);

/// Prints "INDENTTABLE[INDEX] NAME FIELD: A -> B" for every field of
/// Differences (NAME from A), then "INDENTN other bytes differ" when there are
/// any: the lines of diff. Returns whether anything differs.
bool PrintDifferences(TQevFileDump& A, const TSaveDifferences& Differences,
                      const std::string& Indent);

struct THistoryOptions {
    int Restore = 0;           ///< the version to write back, 1 the newest
    bool RestoreGiven = false; ///< --restore was given (so 0 is refused)
    bool DryRun = false;       ///< with Restore: print what would change, write nothing
    int Keep = -1;             ///< 0 or more: store it as the number of versions kept
};

/// Without FileName: stores Options.Keep when given, then prints the history
/// folder and what it keeps. With FileName: lists its versions, newest first,
/// as "N<TAB>TIME<TAB>SIZE bytes", followed by "<TAB>same as the current file"
/// or by the lines of `diff FILE VERSION`, indented by a tab; or, with
/// Restore, writes version N back through the write of set (history, backup,
/// then the file) and prints what changed, as diff prints it. A FILE that
/// does not exist is compared as an empty file, so that a save deleted by
/// mistake can be restored from its history.
int HistoryCommand(const std::string& FileName, const THistoryOptions& Options,
                   const TWriteOptions& Write);
