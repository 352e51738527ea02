// The page's one way into the core: every step the page takes on a save is
// a function here, called from JavaScript with JSON in and JSON out. The
// save lives in the module's file system (the page puts the file the user
// picked there, and takes the written save and its backup out), so that the
// load, the range rule, the edits with their undo, the write with its backup
// and history, and the export and import are the very code of the programs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/record_access.h"
#include "cli/records_io.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/exception.h"
#include "core/history.h"
#include "core/record_editor.h"
#include "core/record_table.h"
#include "core/restore.h"
#include "core/save_layout.h"
#include "text/name_match.h"
#include "text/record_view.h"
#include "text/sjis.h"

using nlohmann::json;

// A function the page calls: kept by the linker and exported under its name.
#define MIRED_EXPORT __attribute__((used))

namespace {

struct TSession {
    TQevFileDump Image;
    TQevBackUpFile BackUp;
    TRecordEditor Editor{CountryTable, Image, BackUp};
    TRecordTable Countries{CountryTable, Image};
    TRecordTable Warlords{WarlordTable, Image};
    TRecordView CountryView{Countries};
    TRecordView WarlordView{Warlords};
    std::string Reply;
};

TSession& Session() {
    static TSession Instance;
    return Instance;
}

const TTableInfo& TableOf(int Kind) {
    return Kind == 0 ? CountryTable : WarlordTable;
}
TRecordTable& RecordTable(int Kind) {
    return Kind == 0 ? Session().Countries : Session().Warlords;
}

TRecordView& View(int Kind) {
    return Kind == 0 ? Session().CountryView : Session().WarlordView;
}

const char* Reply(const json& Value) {
    // Invalid UTF-8 cannot reach the page: a name is decoded before it is
    // sent, and anything else is replaced rather than thrown on.
    Session().Reply = Value.dump(-1, ' ', false, json::error_handler_t::replace);
    return Session().Reply.c_str();
}

json Names(int Kind) {
    const TRecordTable& Table = RecordTable(Kind);
    json Out = json::array();
    for (int Index = 0; Index < Table.RecordCount(); ++Index)
        Out.push_back(DecodeSjis(Table.Name(Index)));
    return Out;
}

json Fields(int Kind) {
    const TTableInfo& Table = TableOf(Kind);
    json Out = json::array();
    for (std::size_t i = 0; i < Table.FieldCount; ++i)
        Out.push_back({{"name", Table.Fields[i].Name},
                       {"label", Table.Fields[i].Label},
                       {"max", Table.Fields[i].MaxValue}});
    return Out;
}

json Cells(int Kind) {
    const TRecordTable& Table = RecordTable(Kind);
    json Out = json::array();
    for (int Record = 0; Record < Table.RecordCount(); ++Record) {
        json Row = json::array();
        for (int Column = 0; Column < Table.ColumnCount(); ++Column)
            Row.push_back(Table.Text({Record, Column}));
        Out.push_back(std::move(Row));
    }
    return Out;
}

json State(int Kind) {
    const TRecordTable& Table = RecordTable(Kind);
    return {{"canUndo", Table.CanUndo()},
            {"canRedo", Table.CanRedo()},
            {"unwritten", Session().Editor.HasUnwrittenChanges({})}};
}

json Changed(int Kind, const std::vector<TCell>& Cells) {
    const TRecordTable& Table = RecordTable(Kind);
    json Out = json::array();
    for (const TCell& Cell : Cells)
        Out.push_back({Cell.Record, Cell.Column, Table.Text(Cell)});
    return Out;
}

// Runs a step of a table and answers with the cells it changed.
template <typename TStep> const char* TableStep(int Kind, TStep&& Step) {
    TRecordTable& Table = RecordTable(Kind);
    std::vector<TCell> Touched;
    Table.OnChange = [&](const std::vector<TCell>& Cells) { Touched = Cells; };
    json Out = Step(Table);
    Table.OnChange = nullptr;
    Out["changed"] = Changed(Kind, Touched);
    Out.update(State(Kind));
    return Reply(Out);
}

json Refusals(const std::vector<TCellRefusal>& Refused) {
    json Out = json::array();
    for (const TCellRefusal& Refusal : Refused)
        Out.push_back({Refusal.Cell.Record, Refusal.Cell.Column, Refusal.Message});
    return Out;
}

/// Cells of the view given as [[row, column], ...].
std::vector<TViewCell> ViewCells(const char* Given) {
    const json Cells = json::parse(Given, nullptr, false);
    std::vector<TViewCell> Out;
    if (Cells.is_array())
        for (const json& Item : Cells)
            if (Item.is_array() && Item.size() == 2 && Item[0].is_number_integer() &&
                Item[1].is_number_integer())
                Out.push_back({Item[0].get<int>(), Item[1].get<int>()});
    return Out;
}

bool InView(const TRecordView& Rows, const std::vector<TViewCell>& Cells) {
    for (const TViewCell& Cell : Cells)
        if (Cell.Row < 0 || Cell.Row >= Rows.RowCount() || Cell.Column < 0 ||
            Cell.Column >= Rows.ColumnCount())
            return false;
    return true;
}

} // namespace

extern "C" {

/// Loads the file at Path of the module's file system as the save.
MIRED_EXPORT const char* MiredLoad(const char* Path) {
    TSession& S = Session();
    if (!S.Editor.Load(Path))
        return Reply({{"ok", false}, {"message", S.Image.ErrMsg}});
    S.Countries.ClearHistory();
    S.Warlords.ClearHistory();
    S.CountryView.Reload();
    S.WarlordView.Reload();
    return Reply({{"ok", true},
                  {"size", S.Image.GetSize()},
                  {"historyWarning", S.Editor.HistoryWarning()},
                  {"short",
                   {ShortFileMessage(CountryTable, S.Image.GetSize()),
                    ShortFileMessage(WarlordTable, S.Image.GetSize())}}});
}

/// The message of a file too long to load, or "" when Size may be loaded.
MIRED_EXPORT const char* MiredTooLarge(const char* Name, double Size) {
    if (Size <= static_cast<double>(TQevFileDump::MaxSize))
        return Reply("");
    return Reply(TQevFileDump::TooLargeMessage(Name));
}

/// The names, fields and cells of table Kind (0 countries, 1 warlords).
MIRED_EXPORT const char* MiredTable(int Kind) {
    json Out = {{"names", Names(Kind)}, {"fields", Fields(Kind)}, {"cells", Cells(Kind)}};
    Out.update(State(Kind));
    return Reply(Out);
}

/// The table window's rows of Kind: the records in the order shown (sort and
/// filter as set), and the column heads.
MIRED_EXPORT const char* MiredRows(int Kind) {
    const TRecordView& Rows = View(Kind);
    json Records = json::array();
    for (int Row = 0; Row < Rows.RowCount(); ++Row)
        Records.push_back(Rows.RecordAt(Row));
    json Heads = json::array();
    for (int Column = 0; Column < Rows.ColumnCount(); ++Column)
        Heads.push_back(Rows.HeaderText(Column));
    return Reply({{"records", Records},
                  {"heads", Heads},
                  {"sort", Rows.SortColumn()},
                  {"descending", Rows.SortDescending()}});
}

MIRED_EXPORT const char* MiredSort(int Kind, int Column, int Descending) {
    View(Kind).SetSort(Column, Descending != 0);
    return MiredRows(Kind);
}

MIRED_EXPORT const char* MiredSetFilter(int Kind, const char* Typed) {
    View(Kind).SetFilter(Typed);
    return MiredRows(Kind);
}

/// Sets every cell of Cells (view cells) to Text as one step (one cell:
/// typed into it), or none; a refusal comes back as the window's report.
MIRED_EXPORT const char* MiredSetAll(int Kind, const char* Cells, const char* Text) {
    const std::vector<TViewCell> Given = ViewCells(Cells);
    return TableStep(Kind, [&](TRecordTable&) {
        TRecordView& Rows = View(Kind);
        if (Given.empty() || !InView(Rows, Given))
            return json{{"report", ""}};
        const auto Refused =
            Given.size() == 1 ? Rows.SetText(Given[0], Text) : Rows.SetAll(Given, Text);
        return json{{"report", Refused.empty() ? std::string() : Rows.RefusalReport(Refused)}};
    });
}

/// Pastes a block from a spreadsheet into the selection (view cells).
MIRED_EXPORT const char* MiredPaste(int Kind, const char* Cells, const char* Clipboard, int Size) {
    const std::vector<TViewCell> Given = ViewCells(Cells);
    const std::string Text(Clipboard, static_cast<std::size_t>(Size));
    return TableStep(Kind, [&](TRecordTable&) {
        TRecordView& Rows = View(Kind);
        if (!InView(Rows, Given))
            return json{{"report", ""}};
        const auto Refused = Rows.PasteInto(Given, Text);
        return json{{"report", Refused.empty() ? std::string() : Rows.RefusalReport(Refused)}};
    });
}

/// The rectangle of view cells as tab-separated text, for the clipboard.
MIRED_EXPORT const char* MiredCopy(int Kind, int Top, int Left, int Bottom, int Right) {
    return Reply(View(Kind).Copy(Top, Left, Bottom, Right));
}

/// Whether undo and redo have a step, and whether anything is unwritten.
MIRED_EXPORT const char* MiredState(int Kind) {
    return Reply(State(Kind));
}

/// The records of Kind whose names contain Typed (the list's and the
/// table's filter), as indexes.
MIRED_EXPORT const char* MiredFilter(int Kind, const char* Typed) {
    const TRecordTable& Table = RecordTable(Kind);
    json Out = json::array();
    for (int Index = 0; Index < Table.RecordCount(); ++Index)
        if (NameContains(DecodeSjis(Table.Name(Index)), Typed))
            Out.push_back(Index);
    return Reply(Out);
}

/// Why Text would be refused in a cell, "" when it is taken.
MIRED_EXPORT const char* MiredCheck(int Kind, int Record, int Column, const char* Text) {
    return Reply(RecordTable(Kind).Check({Record, Column}, Text));
}

/// Takes [[record, column, text], ...] into the cells as one step, or none.
MIRED_EXPORT const char* MiredApply(int Kind, const char* Texts) {
    const json Given = json::parse(Texts, nullptr, false);
    std::vector<TCellText> Cells;
    if (Given.is_array())
        for (const json& Item : Given)
            if (Item.is_array() && Item.size() == 3 && Item[0].is_number_integer() &&
                Item[1].is_number_integer() && Item[2].is_string())
                Cells.push_back(
                    {{Item[0].get<int>(), Item[1].get<int>()}, Item[2].get<std::string>()});
    return TableStep(Kind, [&](TRecordTable& Table) {
        for (const TCellText& Cell : Cells)
            if (!HasRecord(Table.Table(), Cell.Cell.Record) || Cell.Cell.Column < 0 ||
                Cell.Cell.Column >= Table.ColumnCount())
                return json{{"refused", json::array()}};
        return json{{"refused", Refusals(Table.Apply(Cells))}};
    });
}

MIRED_EXPORT const char* MiredUndo(int Kind) {
    return TableStep(Kind, [](TRecordTable& Table) { return json{{"done", Table.Undo()}}; });
}

MIRED_EXPORT const char* MiredRedo(int Kind) {
    return TableStep(Kind, [](TRecordTable& Table) { return json{{"done", Table.Redo()}}; });
}

/// Whether the file in the module's file system (the page put the file as
/// it is now there) is no longer the one loaded or last written.
MIRED_EXPORT int MiredChangedOnDisk() {
    return Session().Editor.ChangedOnDisk() && !Session().Editor.MatchesDisk();
}

/// The one write step: history, backup beside the save, then the save.
/// Overwrite answers the question about a file changed since it was loaded.
MIRED_EXPORT const char* MiredWrite(int Overwrite) {
    TSession& S = Session();
    const TWriteResult Result = S.Editor.Write({}, [Overwrite] { return Overwrite != 0; });
    if (Result.Saved) {
        S.Countries.ClearHistory();
        S.Warlords.ClearHistory();
    }
    return Reply({{"saved", Result.Saved},
                  {"declined", Result.Declined},
                  {"message", Result.Message},
                  {"backedUp", Result.BackedUp},
                  {"backUpFile", S.BackUp.BackUpFileName},
                  {"backUpError", Result.BackUpError},
                  {"historyWarning", Result.HistoryWarning}});
}

/// The save as mired-cli export writes it: Format "json" (both tables when
/// Kind is -1) or "csv" (table Kind).
MIRED_EXPORT const char* MiredExport(const char* Format, int Kind) {
    TSession& S = Session();
    if (std::string(Format) == "csv")
        return Reply(ExportCsv(S.Image, TableOf(Kind)));
    return Reply(ExportJson(S.Image, Kind < 0 ? nullptr : &TableOf(Kind)));
}

/// Reads Data as mired-cli import does, limited to table Kind, and takes its
/// values into the cells as one step, or none.
MIRED_EXPORT const char* MiredImport(const char* Data, int Size, int Kind) {
    std::vector<TAssignment> Assignments;
    std::vector<std::string> Errors;
    std::size_t More = 0;
    if (static_cast<std::size_t>(Size) > MaxImportData)
        return Reply({{"errors", {"the data is longer than 64 MiB"}}});
    if (!ParseImportData(std::string(Data, static_cast<std::size_t>(Size)), TDataFormat::Guess,
                         &TableOf(Kind), Assignments, Errors, &More))
        return Reply({{"errors", Errors}, {"more", More}});
    std::vector<TCellText> Cells;
    std::vector<std::string> Where;
    const TTableInfo& Table = TableOf(Kind);
    for (const TAssignment& Assignment : Assignments) {
        const auto Column = static_cast<int>(Assignment.Field - Table.Fields);
        Cells.push_back({{Assignment.Index, Column}, Assignment.Text});
        Where.push_back(Assignment.Where);
    }
    return TableStep(Kind, [&](TRecordTable& Records) {
        const std::vector<TCellRefusal> Refused = Records.Apply(Cells);
        json Messages = json::array();
        for (const TCellRefusal& Refusal : Refused)
            for (std::size_t i = 0; i < Cells.size(); ++i)
                if (Cells[i].Cell == Refusal.Cell) {
                    Messages.push_back(Where[i] + ": " + Refusal.Message);
                    break;
                }
        return json{{"errors", Messages}, {"count", Cells.size()}};
    });
}

/// The versions of the loaded save in the history, newest first.
MIRED_EXPORT const char* MiredVersions() {
    TSession& S = Session();
    std::string Warning;
    json Out = json::array();
    for (const THistory::TVersion& Version :
         THistory::Current().Versions(S.Editor.LoadedFileName(), &Warning))
        Out.push_back({{"name", Version.Name},
                       {"time", LocalTimeText(Version.Time)},
                       {"size", Version.Size}});
    return Reply({{"versions", Out},
                  {"warning", Warning},
                  {"folder", THistory::Current().SaveFolder(S.Editor.LoadedFileName())}});
}

/// Writes version Name of the history back over the save (the one write
/// step), then loads it again.
MIRED_EXPORT const char* MiredRestore(const char* Name) {
    TSession& S = Session();
    const std::string FileName = S.Editor.LoadedFileName();
    for (const THistory::TVersion& Version : THistory::Current().Versions(FileName)) {
        if (Version.Name != Name)
            continue;
        TRestore Restore;
        TRestore::TOptions Options;
        Options.LockTimeoutMs = 0;
        Restore.Run(FileName, Version, Options, S.BackUp);
        const bool Written = Restore.Status == TRestore::TStatus::Restored;
        std::string Message = Restore.Message;
        if (Restore.Status == TRestore::TStatus::Restored ||
            Restore.Status == TRestore::TStatus::Failed)
            Message = Restore.Result.Message;
        if (Restore.Status == TRestore::TStatus::Same)
            Message = WrittenMessage;
        if (Written && !S.Editor.Load(FileName))
            Message = S.Image.ErrMsg;
        S.CountryView.Reload();
        S.WarlordView.Reload();
        S.Countries.ClearHistory();
        S.Warlords.ClearHistory();
        return Reply({{"saved", Written},
                      {"message", Message},
                      {"backUpFile", S.BackUp.BackUpFileName},
                      {"backedUp", Written && Restore.Result.BackedUp}});
    }
    return Reply({{"saved", false}, {"message", std::string(Name) + ": no such version"}});
}

/// Every one- and two-byte input decoded, for the page's own check of its
/// decoder: Bytes holds Count inputs of Width bytes each.
MIRED_EXPORT const char* MiredDecode(const char* Bytes, int Count, int Width) {
    json Out = json::array();
    for (int i = 0; i < Count; ++i)
        Out.push_back(DecodeSjis(std::string(Bytes + i * Width, static_cast<std::size_t>(Width))));
    return Reply(Out);
}

} // extern "C"
