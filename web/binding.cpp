// The page's one way into the core: every step the page takes on a save is
// a function here, called from JavaScript with JSON in and JSON out. The
// page is one more view of the save document (core/save_document.h): its
// record boxes and its table are views of it as the windows' are, with its
// one undo history and its change signal. The save lives in the module's
// file system (the page puts the file the user picked there, and takes the
// written save and its backup out), so that the load, the range rule, the
// edits, the write with its backup and history, and the export and import
// are the very code of the programs.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/record_access.h"
#include "cli/records_io.h"
#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/exception.h"
#include "core/history.h"
#include "core/record_editor.h"
#include "core/record_table.h"
#include "core/restore.h"
#include "core/save_document.h"
#include "core/save_layout.h"
#include "text/name_match.h"
#include "text/sjis.h"
#include "views/record_view.h"

using nlohmann::json;

// A function the page calls: kept by the linker and exported under its name.
#define MIRED_EXPORT __attribute__((used))

namespace {

struct TSession {
    // The page's history lies in the browser's storage, which is read in
    // while the first save is already shown: a load's version goes into it
    // when the page says (MiredKeepLoaded), or before anything that writes
    // the save or lists or adds to its history.
    TSession() { Document.KeepsAtLoad = false; }

    TSaveDocument Document;
    TRecordTable Countries{CountryTable, Document};
    TRecordTable Warlords{WarlordTable, Document};
    TRecordView CountryView{Countries};
    TRecordView WarlordView{Warlords};
    std::string Reply;
    // The fields the document's last step changed, of either table.
    std::vector<TFieldPlace> Changed;
    int Subscription = Document.Subscribe([this](const TDocumentChange& Change) {
        if (Change.Kind == TDocumentChange::TKind::Edited)
            Changed.insert(Changed.end(), Change.Fields.begin(), Change.Fields.end());
        if (Change.Kind == TDocumentChange::TKind::Loaded) {
            CountryView.Reload();
            WarlordView.Reload();
        }
    });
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

json State() {
    const TSaveDocument& Document = Session().Document;
    return {{"canUndo", Document.CanUndo()},
            {"canRedo", Document.CanRedo()},
            {"unwritten", Document.HasUnwrittenChanges()}};
}

// Runs a step on the document and answers with the fields it changed, of
// either table: [kind, record, column, text].
template <typename TStep> const char* DocumentStep(int Kind, TStep&& Step) {
    TSession& S = Session();
    S.Changed.clear();
    json Out = Step(RecordTable(Kind));
    json Changed = json::array();
    for (const TFieldPlace& Place : S.Changed) {
        const int Of = Place.Table == &CountryTable ? 0 : 1;
        Changed.push_back(
            {Of, Place.Record, Place.Column, RecordTable(Of).Text({Place.Record, Place.Column})});
    }
    S.Changed.clear();
    Out["changed"] = Changed;
    Out.update(State());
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

/// Loads the file at Path of the module's file system as the save; its
/// version goes into the history with MiredKeepLoaded. The history's warning
/// is the one of the version loaded before, when that still waited.
MIRED_EXPORT const char* MiredLoad(const char* Path) {
    TSaveDocument& Document = Session().Document;
    if (!Document.Load(Path))
        return Reply({{"ok", false}, {"message", Document.Image().ErrMsg}});
    return Reply({{"ok", true},
                  {"size", Document.LoadedSize()},
                  {"historyWarning", Document.HistoryWarning()},
                  {"short",
                   {ShortFileMessage(CountryTable, Document.LoadedSize()),
                    ShortFileMessage(WarlordTable, Document.LoadedSize())}}});
}

/// Puts the version the last load read into the history, once the page's
/// storage is read in; the history's warning, "" when all went well.
MIRED_EXPORT const char* MiredKeepLoaded() {
    return Reply({{"historyWarning", Session().Document.KeepLoaded()}});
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
    Out.update(State());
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
    return DocumentStep(Kind, [&](TRecordTable&) {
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
    return DocumentStep(Kind, [&](TRecordTable&) {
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
MIRED_EXPORT const char* MiredState() {
    return Reply(State());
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
    return DocumentStep(Kind, [&](TRecordTable& Table) {
        for (const TCellText& Cell : Cells)
            if (!HasRecord(Table.Table(), Cell.Cell.Record) || Cell.Cell.Column < 0 ||
                Cell.Cell.Column >= Table.ColumnCount())
                return json{{"refused", json::array()}};
        return json{{"refused", Refusals(Table.Apply(Cells))}};
    });
}

MIRED_EXPORT const char* MiredUndo(int Kind) {
    return DocumentStep(Kind, [](TRecordTable& Table) { return json{{"done", Table.Undo()}}; });
}

MIRED_EXPORT const char* MiredRedo(int Kind) {
    return DocumentStep(Kind, [](TRecordTable& Table) { return json{{"done", Table.Redo()}}; });
}

/// Whether the file in the module's file system (the page put the file as
/// it is now there) was changed by another program since it was loaded or
/// last written, and holds something else than the image: the write's
/// question, asked by the page before the write.
MIRED_EXPORT int MiredChangedOnDisk() {
    TSaveDocument& Document = Session().Document;
    if (!Document.ChangedOnDisk())
        return 0;
    TQevFileDump OnDisk;
    OnDisk.FileName = Document.FileName();
    const TQevFileDump& Image = Document.Image();
    return !OnDisk.LoadFile() || OnDisk.GetSize() != Image.GetSize() ||
           !std::equal(OnDisk.Data(), OnDisk.Data() + OnDisk.GetSize(), Image.Data());
}

/// The windows' write, through the one write step: history, backup beside
/// the save, then the save. Overwrite answers the question about a file
/// changed since it was loaded.
MIRED_EXPORT const char* MiredWrite(int Overwrite) {
    TSaveDocument& Document = Session().Document;
    const TWriteResult Result = Document.Write([Overwrite] { return Overwrite != 0; });
    json Out = {{"saved", Result.Saved},
                {"declined", Result.Declined},
                {"message", Result.Message},
                {"backedUp", Result.BackedUp},
                {"backUpFile", Document.BackUpFile().BackUpFileName},
                {"backUpError", Result.BackUpError},
                {"historyWarning", Result.HistoryWarning}};
    Out.update(State());
    return Reply(Out);
}

/// The save as mired-cli export writes it: Format "json" (both tables when
/// Kind is -1) or "csv" (table Kind).
MIRED_EXPORT const char* MiredExport(const char* Format, int Kind) {
    TQevFileDump& Image = Session().Document.Image();
    if (std::string(Format) == "csv")
        return Reply(ExportCsv(Image, TableOf(Kind)));
    return Reply(ExportJson(Image, Kind < 0 ? nullptr : &TableOf(Kind)));
}

/// Reads Data as mired-cli import does, limited to table Kind, checks its
/// values as mired-cli import checks them, and stores them into the
/// document as one step, or none.
MIRED_EXPORT const char* MiredImport(const char* Data, int Size, int Kind) {
    std::vector<TAssignment> Assignments;
    std::vector<std::string> Errors;
    std::size_t More = 0;
    if (static_cast<std::size_t>(Size) > MaxImportData)
        return Reply({{"errors", {"the data is longer than 64 MiB"}}});
    if (!ParseImportData(std::string(Data, static_cast<std::size_t>(Size)), TDataFormat::Guess,
                         &TableOf(Kind), Assignments, Errors, &More))
        return Reply({{"errors", Errors}, {"more", More}});
    std::vector<TFieldEdit> Edits;
    if (!CheckAssignments(Session().Document, Assignments, false, Edits, Errors)) {
        if (Errors.size() > MaxReportedErrors) {
            More = Errors.size() - MaxReportedErrors;
            Errors.resize(MaxReportedErrors);
        }
        return Reply({{"errors", Errors}, {"more", More}});
    }
    return DocumentStep(Kind, [&](TRecordTable&) {
        Session().Document.Apply(Edits, &Session());
        return json{{"errors", json::array()}, {"count", Edits.size()}};
    });
}

/// The versions of the loaded save in the history, newest first, each read
/// and checked: one that cannot be restored says why.
MIRED_EXPORT const char* MiredVersions() {
    TSaveDocument& Document = Session().Document;
    TVersionList List;
    json Out = json::array();
    const bool Listed = Document.ListVersions(List);
    for (const TCheckedVersion& Checked : List.Versions)
        Out.push_back({{"name", Checked.Version.Name},
                       {"time", LocalTimeText(Checked.Version.Time)},
                       {"size", Checked.Version.Size},
                       {"error", Checked.Error},
                       {"differences", Checked.Differences.Fields.size()}});
    return Reply({{"versions", Out},
                  {"warning", Listed ? List.Warning : List.Error},
                  {"folder", Document.HistoryFolder()}});
}

/// Writes version Name of the history back over the save (the one restore
/// of the core, through the write step), then loads it again.
MIRED_EXPORT const char* MiredRestore(const char* Name) {
    TSaveDocument& Document = Session().Document;
    TVersionList List;
    Document.ListVersions(List);
    for (const TCheckedVersion& Checked : List.Versions) {
        if (Checked.Version.Name != Name)
            continue;
        TRestore Restore;
        TRestore::TOptions Options;
        Options.LockTimeoutMs = 0;
        bool Reloaded = false;
        const TRestore::TStatus Status =
            Document.Restore(Checked.Version, Options, Restore, Reloaded);
        // The history is read in by now (the page lists it first): the
        // version loaded again goes into it at once.
        std::string Warning = Restore.Result.HistoryWarning;
        const std::string Kept = Document.KeepLoaded();
        Warning += Warning.empty() || Kept.empty() ? Kept : "\n" + Kept;
        const bool Written = Status == TRestore::TStatus::Restored;
        std::string Message = Restore.Message;
        if (Status == TRestore::TStatus::Restored || Status == TRestore::TStatus::Failed)
            Message = Restore.Result.Message;
        if (Status == TRestore::TStatus::Same)
            Message = WrittenMessage;
        if ((Written || Status == TRestore::TStatus::Same) && !Reloaded)
            Message = Document.Image().ErrMsg;
        return Reply({{"saved", Written},
                      {"message", Message},
                      {"backUpFile", Document.BackUpFile().BackUpFileName},
                      {"backedUp", Written && Restore.Result.BackedUp},
                      {"historyWarning", Warning}});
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
