// mired-cli: the records of a savedat.tvk save from the command line, on the
// same core as the editor windows.

#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/record_access.h"
#include "components/broken_pipe.h"
#include "components/console.h"
#ifdef _WIN32
#include "components/utf16.h"
#endif
#include "core/exception.h"
#include "core/history.h"
#include "core/value_text.h"

namespace {

// "  countries: Gold 0-9999, ...", from the save layout, wrapped before 80
// columns.
std::string FieldRanges() {
    std::string Text;
    for (const TTableInfo* Table : AllTables) {
        std::string Line = std::string("  ") + Table->Name + ":";
        for (std::size_t f = 0; f < Table->FieldCount; ++f) {
            const std::string Item = std::string(Table->Fields[f].Name) + " 0-" +
                                     std::to_string(Table->Fields[f].MaxValue);
            if (Line.size() + Item.size() + 2 > 78) {
                Text += Line + ",\n";
                Line = "    " + Item;
            } else {
                Line += (f == 0 ? " " : ", ") + Item;
            }
        }
        Text += Line + "\n";
    }
    return Text;
}

struct TArguments {
    std::string TableName;
    std::string FileName;
    std::string OtherName; // DATA of import, FILE_B of diff
    std::string IndexText;
    std::vector<std::string> Assignments;
    std::string FormatName; // empty: guessed from the data
    TWriteOptions Write;
    THistoryOptions History;
    double LockTimeout = 10;
    std::string RestoreText; // --restore N, decimal
    std::string KeepText;    // --keep N, decimal
    bool NoBom = false;
};

// The names TABLE and --table take: those of the save layout's tables.
CLI::Validator TableNameCheck() {
    std::vector<std::string> Names;
    for (const TTableInfo* Table : AllTables)
        Names.push_back(Table->Name);
    return CLI::IsMember(Names);
}

CLI::Option* AddTable(CLI::App& Command, TArguments& Arguments) {
    return Command.add_option("TABLE", Arguments.TableName, "countries or warlords")
        ->required()
        ->check(TableNameCheck());
}

CLI::Option* AddFile(CLI::App& Command, TArguments& Arguments) {
    return Command.add_option("FILE", Arguments.FileName, "the save file (savedat.tvk)")
        ->required();
}

// Seconds in decimal, as every number of mired-cli is read: digits with an
// optional fraction ("2", "0.5"), from 0 to a day. No blank, no hex ("0x2",
// "0x1p1"), no exponent ("2e0"), no NaN or infinity, which a C conversion
// would all take.
std::string LockTimeoutCheck(const std::string& Text) {
    const std::size_t Start = !Text.empty() && Text[0] == '-' ? 1 : 0;
    const std::size_t Point = Text.find('.', Start);
    const auto Digits = [&Text](std::size_t From, std::size_t To) {
        return To > From && To - From <= 9 && Text.find_first_not_of("0123456789", From) >= To;
    };
    const bool Decimal = Point == std::string::npos
                             ? Digits(Start, Text.size())
                             : Digits(Start, Point) && Digits(Point + 1, Text.size());
    if (!Decimal)
        return "'" + QuotedText(Text) + "' is not a number of seconds";
    // Read without the C library, whose reading of the point is the locale's.
    double Value = 0;
    for (std::size_t i = Start; i < Text.size() && i != Point; ++i)
        Value = Value * 10 + (Text[i] - '0');
    double Scale = 1;
    for (std::size_t i = Point == std::string::npos ? Text.size() : Point + 1; i < Text.size(); ++i)
        Value += (Text[i] - '0') * (Scale /= 10);
    if (Start == 1 || Value > 86400)
        return "'" + QuotedText(Text) + "' is not between 0 and 86400 seconds";
    return {};
}

void AddLockTimeout(CLI::App& Command, TArguments& Arguments) {
    Command
        .add_option("--lock-timeout", Arguments.LockTimeout,
                    "seconds to wait while another program holds the save's lock, 0 to 86400 "
                    "(default 10)")
        ->check(LockTimeoutCheck);
}

// A count of the history: plain decimal digits ("010" is 10, "08" is 8), as
// every number of mired-cli is read in decimal; no sign, no hex.
std::string DecimalCheck(const std::string& Text, long Least, long Most, const char* What) {
    long Value = 0;
    const bool Digits = !Text.empty() && Text.size() <= 9 &&
                        Text.find_first_not_of("0123456789") == std::string::npos;
    if (Digits)
        Value = std::stol(Text);
    if (!Digits || Value < Least || Value > Most)
        return "'" + QuotedText(Text) + "' is not " + What + " (" + std::to_string(Least) + " to " +
               std::to_string(Most) + ", decimal)";
    return {};
}

void AddWriteFlags(CLI::App& Command, TArguments& Arguments) {
    Command.add_flag("--raw", Arguments.Write.Raw,
                     "no range check: store the low 8 or 16 bits, as the editors store a typed "
                     "value; may lengthen a short file");
    Command.add_flag("--dry-run", Arguments.Write.DryRun,
                     "check everything and print the changes, write nothing");
    Command.add_flag("--no-backup", Arguments.Write.NoBackUp,
                     "write without copying the file to its .BAK first (without it, a backup "
                     "that cannot be made stops the write)");
    AddLockTimeout(Command, Arguments);
}

// An index is read as a value text, as every number of mired-cli is: leading
// zeros are decimal ("010" is 10, not the octal 8 that a C conversion makes).
std::string IndexCheck(const std::string& Text) {
    try {
        TextToValue(Text);
    } catch (const EConvertError& Error) {
        return Error.Message();
    }
    return {};
}

CLI::Option* AddIndex(CLI::App& Command, TArguments& Arguments) {
    return Command
        .add_option("INDEX", Arguments.IndexText,
                    "the record's index (countries 0-37, warlords 0-254)")
        ->required()
        ->check(IndexCheck);
}

// --format and --table of export and import.
void AddFormatAndTable(CLI::App& Command, TArguments& Arguments, const std::string& FormatHelp) {
    Command.add_option("--format", Arguments.FormatName, FormatHelp)
        ->check(CLI::IsMember({"json", "csv"}));
    Command.add_option("--table", Arguments.TableName, "countries or warlords only")
        ->check(TableNameCheck());
}

std::string AssignmentCheck(const std::string& Argument) {
    if (Argument.find('=') == std::string::npos)
        return "'" + QuotedText(Argument) + "' is not FIELD=TEXT";
    return {};
}

// Output that did not arrive (a full disk, a closed pipe) must not pass for a
// listing, an export or a help text that did. After a write of the save it
// has a status of its own: the file changed, only the list of changes is lost.
int CheckOutput(int Status, int FailureStatus) {
    std::cout.flush();
    if (std::cout)
        return Status;
    ReportError("cannot write the output");
    if (SaveWritten()) {
        ReportError("the file was written; only the list of changes is lost");
        return ExitWrittenNoOutput;
    }
    return FailureStatus;
}

// A standard stream that is closed must stay closed for the program's own
// use: the next file opened (the save, its temporary) would take its number,
// and the output meant for stdout would land in the save. /dev/null opened
// the wrong way round takes the place, so that reading stdin or writing
// stdout fails as it would on the closed stream.
void GuardStandardStreams() {
#ifndef _WIN32
    for (int Fd = 0; Fd <= 2; ++Fd) {
        if (::fcntl(Fd, F_GETFD) != -1)
            continue;
        const int Null = ::open("/dev/null", (Fd == 0 ? O_WRONLY : O_RDONLY));
        if (Null >= 0 && Null != Fd) {
            ::dup2(Null, Fd);
            ::close(Null);
        }
    }
#endif
}

// The program, given its arguments as UTF-8, argv[0] first.
int Main(const std::vector<std::string>& Utf8) {
    CLI::App App{"List, show, set, export, import and compare the country and warlord records "
                 "of a savedat.tvk save, and restore them from its history.\nExit status: 0 done, "
                 "1 the file or the data failed "
                 "(nothing written), 2 wrong arguments, 3 set or import wrote the file but\n"
                 "could not print its changes (stdout full or closed).\n",
                 "mired-cli"};
    // Only - and -- begin an option, on Windows too: /cli/savedat.tvk and
    // \saves\savedat.tvk are paths. Set before the commands are added, which
    // take it over.
    App.allow_windows_style_options(false);
    App.require_subcommand(1);
    App.set_version_flag("--version", "mired-cli " MIRED_VERSION, "print the version and exit");
    TArguments Arguments;

    CLI::App* List = App.add_subcommand("list", "print INDEX<TAB>NAME for every record of a table");
    AddTable(*List, Arguments);
    AddFile(*List, Arguments);

    CLI::App* Show = App.add_subcommand(
        "show", "print the record's Name, then FIELD<TAB>VALUE for every field in screen order");
    AddTable(*Show, Arguments);
    AddFile(*Show, Arguments);
    AddIndex(*Show, Arguments);

    CLI::App* Set = App.add_subcommand(
        "set", "change fields of one record, after a backup of the file to its .BAK name");
    Set->footer("FIELD is a field name (Gold, Age, ...) or its label (金, 年齢, ...).\n"
                "TEXT is a value as the editors take it: decimal with an optional sign, or\n"
                "hex after $, x or 0x; INDEX is read the same way.\n"
                "Every assignment is checked before anything is written: a value that changes\n"
                "a field must lie in the editors' range and inside the file; a value equal to\n"
                "the stored one is kept as it is. On any fault nothing is written. Then the\n"
                "file is copied to its .BAK name and written whole; when no backup can be\n"
                "made, nothing is written (unless --no-backup). Another mired-cli writing\n"
                "the same file is waited for (--lock-timeout). Prints FIELD: OLD -> NEW\n"
                "per assignment.\nThe ranges:\n" +
                FieldRanges());
    AddTable(*Set, Arguments);
    AddFile(*Set, Arguments);
    AddIndex(*Set, Arguments);
    Set->add_option("FIELD=TEXT", Arguments.Assignments, "one or more assignments")
        ->required()
        ->check(AssignmentCheck);
    AddWriteFlags(*Set, Arguments);

    CLI::App* Export =
        App.add_subcommand("export", "print every field of every record as JSON or CSV");
    Export->footer("JSON: {\"countries\":[{\"index\":0,\"name\":\"...\",\"Gold\":1200,...},...],\n"
                   "       \"warlords\":[...]}, keys in screen order.\n"
                   "CSV: a header row index,name,FIELD... and one row per record; needs --table.\n"
                   "Names are decoded to UTF-8 and carried whole. In CSV every name is quoted,\n"
                   "and a name beginning with = + - @, a tab or a carriage return is led by '\n"
                   "so that a spreadsheet does not run it as a formula. CSV begins with a UTF-8\n"
                   "byte-order mark unless stdout is a terminal or --no-bom is given.\n"
                   "A field past the end of a short file has no value: null, an empty cell.\n");
    AddFile(*Export, Arguments);
    AddFormatAndTable(*Export, Arguments, "json (the default) or csv");
    Export->add_flag("--no-bom", Arguments.NoBom, "CSV without the UTF-8 byte-order mark");

    CLI::App* Import = App.add_subcommand(
        "import", "set fields of many records from JSON or CSV, after a backup; one write");
    Import->footer("DATA has the shape of export's output; - reads stdin, and a pipe will do\n"
                   "(at most 64 MiB). The format is JSON when DATA begins with { or [, else CSV,\n"
                   "unless --format says. A null or an empty cell sets nothing.\n"
                   "JSON: a record needs \"index\" and may carry any of its fields, each a number\n"
                   "or a value text in a string (\"$1F\"); \"name\" is ignored.\n"
                   "CSV: the header names index, optionally name (ignored), and fields of one\n"
                   "table: the fields tell the table. Each cell is a value text.\n"
                   "--table imports only that table's records (for CSV it must match the header).\n"
                   "Every value is checked as set checks it before anything is written; then one\n"
                   "backup and one write. Prints TABLE[INDEX].FIELD: OLD -> NEW per change.\n");
    AddFile(*Import, Arguments);
    Import->add_option("DATA", Arguments.OtherName, "the JSON or CSV to import, or - for stdin")
        ->required();
    AddFormatAndTable(*Import, Arguments, "json or csv (default: from the content)");
    AddWriteFlags(*Import, Arguments);

    CLI::App* Diff = App.add_subcommand(
        "diff", "print TABLE[INDEX] NAME FIELD: A -> B for every field that differs");
    Diff->footer("Then the count of the other bytes that differ; bytes beyond the shorter file\n"
                 "count too. Exit status: 0 nothing differs, 1 something differs, 2 a file\n"
                 "cannot be read.\n");
    Diff->add_option("FILE_A", Arguments.FileName, "the first save")->required();
    Diff->add_option("FILE_B", Arguments.OtherName, "the second save")->required();

    CLI::App* History = App.add_subcommand(
        "history", "list the versions of a save kept in the history, or write one back");
    History->footer(
        "Before every write, and at the first load of a save in a day, the save goes into\n"
        "a history folder of the user's (identical contents once). Kept: the last 50\n"
        "versions of each save and every version younger than 30 days.\n"
        "With FILE: one line per version, newest first: N, time, size, then the fields\n"
        "that differ, as 'diff FILE VERSION' prints them (the current value first).\n"
        "--restore N checks version N against its name (length and content hash) and\n"
        "writes it back as set writes (the current file goes into the history and to\n"
        "the .BAK first; --no-backup skips the .BAK). Without FILE: the folder in use and\n"
        "the keep setting. --keep N (0 to 10000, stored in the folder's settings file)\n"
        "keeps N versions instead of 50; 0 turns the history off. The environment\n"
        "variable " +
        std::string(THistory::KeepVariable) +
        " overrides it. Whatever it says, each save keeps\n"
        "at most 500 versions and 64 MiB, and files larger than 1 MiB are not copied.\n"
        "N is decimal: 010 is 10.\n");
    CLI::Option* HistoryFile =
        History->add_option("FILE", Arguments.FileName, "the save file (savedat.tvk)");
    CLI::Option* Restore =
        History->add_option("--restore", Arguments.RestoreText, "write version N back")
            ->type_name("N")
            ->check([](const std::string& Text) {
                return DecimalCheck(Text, 1, 1000000, "a version number");
            });
    History
        ->add_flag("--dry-run", Arguments.History.DryRun,
                   "with --restore: print what would change, write nothing")
        ->needs(Restore);
    History
        ->add_flag("--no-backup", Arguments.Write.NoBackUp,
                   "with --restore: write without copying the file to its .BAK first")
        ->needs(Restore);
    AddLockTimeout(*History, Arguments);
    History
        ->add_option("--keep", Arguments.KeepText,
                     "keep N versions of each save (0: no history; at most " +
                         std::to_string(THistory::MaxKeep) + ")")
        ->type_name("N")
        ->check([](const std::string& Text) {
            return DecimalCheck(Text, 0, THistory::MaxKeep, "a number of versions");
        });

    std::vector<const char*> Pointers;
    for (const std::string& Argument : Utf8)
        Pointers.push_back(Argument.c_str());
    try {
        App.parse(static_cast<int>(Pointers.size()), Pointers.data());
    } catch (const CLI::ParseError& Error) {
        if (Error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return CheckOutput(App.exit(Error), ExitFailure);
        ReportError(Error.what());
        ReportError("see 'mired-cli --help' or 'mired-cli COMMAND --help'");
        return ExitUsage;
    }

    const TTableInfo* Table = FindTable(Arguments.TableName);
    const TDataFormat Format = Arguments.FormatName == "json"  ? TDataFormat::Json
                               : Arguments.FormatName == "csv" ? TDataFormat::Csv
                                                               : TDataFormat::Guess;
    if (Export->parsed() && Format == TDataFormat::Csv && !Table) {
        ReportError("export --format csv needs --table countries or --table warlords");
        return ExitUsage;
    }
    if (History->parsed() && Restore->count() > 0 && Arguments.FileName.empty()) {
        ReportError("history --restore needs FILE");
        return ExitUsage;
    }
    // An empty FILE names no save: it must not pass for no FILE at all, which
    // shows (or, with --keep, changes) the settings.
    if (History->parsed() && HistoryFile->count() > 0 && Arguments.FileName.empty()) {
        ReportError("history: FILE is empty; nothing done");
        return ExitUsage;
    }
    Arguments.History.RestoreGiven = Restore->count() > 0;
    if (!Arguments.RestoreText.empty())
        Arguments.History.Restore = std::stoi(Arguments.RestoreText);
    if (!Arguments.KeepText.empty())
        Arguments.History.Keep = std::stoi(Arguments.KeepText);
    const int Index = Arguments.IndexText.empty() ? 0 : TextToValue(Arguments.IndexText);
    Arguments.Write.LockTimeoutMs = static_cast<int>(Arguments.LockTimeout * 1000);
    const auto RunCommand = [&]() {
        if (List->parsed())
            return ListCommand(*Table, Arguments.FileName);
        if (Show->parsed())
            return ShowCommand(*Table, Arguments.FileName, Index);
        if (Set->parsed())
            return SetCommand(*Table, Arguments.FileName, Index, Arguments.Assignments,
                              Arguments.Write);
        if (Export->parsed())
            return ExportCommand(Arguments.FileName, Format, Table,
                                 !Arguments.NoBom && !IsTerminal(TStandardStream::Output));
        if (Import->parsed())
            return ImportCommand(Arguments.FileName, Arguments.OtherName, Format, Table,
                                 Arguments.Write);
        if (History->parsed())
            return HistoryCommand(Arguments.FileName, Arguments.History, [&] {
                TWriteOptions Write = Arguments.Write;
                Write.DryRun = Arguments.History.DryRun;
                return Write;
            }());
        return DiffCommand(Arguments.FileName, Arguments.OtherName);
    };
    // For diff, 1 means the files differ: trouble is 2 there.
    const int Trouble = Diff->parsed() ? ExitUsage : ExitFailure;
    // No exception ends the program as an abort: memory that runs out while
    // reading data, or a fault of a library, is a failure with its message.
    int Status = Trouble;
    try {
        Status = RunCommand();
    } catch (const std::bad_alloc&) {
        ReportError("out of memory");
        Status = SaveWritten() ? ExitWrittenNoOutput : Trouble;
    } catch (const std::exception& Error) {
        ReportError(Error.what());
        Status = SaveWritten() ? ExitWrittenNoOutput : Trouble;
    }
    return CheckOutput(Status, Trouble);
}

} // namespace

#ifdef _WIN32
// The wide command line, as the C runtime splits it; an argument that cannot
// be carried as UTF-8 (an unpaired surrogate) is refused, as a replacement
// character in its place would name another file.
int wmain(int argc, wchar_t** argv) {
    GuardStandardStreams();
    SetUpStandardStreams();
    // The C runtime leaves a standard output that is a character device but
    // no console (NUL, a serial line) unbuffered and writes it a byte at a
    // time: the help was a thousand calls into the system, most of the
    // program's start under Wine. Buffered as the runtime buffers a file or
    // a pipe (and as Linux buffers all but a terminal); a console has its
    // own line buffer, and every command flushes before it ends.
    if (!IsTerminal(TStandardStream::Output))
        std::setvbuf(stdout, nullptr, _IOFBF, 4096);
    std::vector<std::string> Utf8;
    for (int I = 0; I < argc; ++I) {
        std::string Argument;
        if (!Narrow(argv[I], Argument)) {
            ReportError("argument " + std::to_string(I) + " is no Unicode text");
            return ExitUsage;
        }
        Utf8.push_back(Argument);
    }
    return Main(Utf8);
}
#else
int main(int argc, char** argv) {
    GuardStandardStreams();
    // A reader that goes away after the save is written must not end the
    // program before it can say so (exit status 3).
    IgnoreBrokenPipe();
    SetUpStandardStreams();
    return Main(std::vector<std::string>(argv, argv + argc));
}
#endif
