#pragma once

#include <string>
#include <vector>

#include "cli/records_io.h"

// The commands of mired-cli on the core. Each writes its results to stdout and
// its messages to stderr ("mired-cli: …"), and returns the exit status.

constexpr int ExitSuccess = 0; ///< done; for diff: nothing differs
constexpr int ExitFailure =
    1; ///< the file or the data failed, nothing written; for diff: something differs
constexpr int ExitUsage = 2; ///< wrong arguments; for diff: a file could not be read

struct TWriteOptions {
    /// No range check and no length check: the low 8 or 16 bits of every value
    /// are stored, as the editors' commit step does, and a field past the end
    /// of a short file lengthens it.
    bool Raw = false;
    /// Check and print the changes, write nothing.
    bool DryRun = false;
};

/// Writes "mired-cli: Message" and a line break to stderr, control characters
/// escaped as EscapeControls does.
void ReportError(const std::string& Message);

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

/// JSON (both tables, or Table only) or CSV (Table, which must be given).
int ExportCommand(const std::string& FileName, TDataFormat Format, const TTableInfo* Table);

/// Reads DataName ("-": stdin) as ParseImportData does, checks every value as
/// `set` does, then backs up and writes once, when anything changes. Prints
/// "TABLE[INDEX].FIELD: OLD -> NEW" for every field that changes.
int ImportCommand(const std::string& FileName, const std::string& DataName, TDataFormat Format,
                  const TTableInfo* Table, const TWriteOptions& Options);

/// "TABLE[INDEX] NAME FIELD: A -> B" for every field that differs, then the count
/// of the other bytes that differ. ExitSuccess when nothing differs,
/// ExitFailure when something does, ExitUsage when a file cannot be read.
int DiffCommand(const std::string& NameA, const std::string& NameB);
