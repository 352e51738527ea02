// The page: one more view of the save, on the core compiled to WebAssembly
// (binding.cpp). The page keeps no value of its own: every text it shows
// comes from the core, and every edit goes to it.

const Title = "Tavrokan～Miredal～";
const RangeCaption = "入力確認";
const UnwrittenQuestion = "変更を書き込みますか？";
const ChangedOnDiskQuestion =
  "ファイルは読み込んだ後にほかのプログラムによって変更されています。上書きしますか？";
const UnwrittenMark = "（変更あり） ";
const SavePath = "/saves";

const $ = (Id) => document.getElementById(Id);

// --- the module ---------------------------------------------------------------

let Module = null;
let Call = null;

function Json(Text) {
  return JSON.parse(Text);
}

// Calls a function of the binding with strings and numbers; strings are
// passed as UTF-8 in the module's heap, results come back as JSON.
function Core(Name, ...Args) {
  const Heap = [];
  const Given = Args.map((Arg) => {
    if (typeof Arg === "number") return Arg;
    const Bytes = Arg instanceof Uint8Array ? Arg : new TextEncoder().encode(Arg);
    const At = Module._malloc(Bytes.length + 1);
    if (!At) throw new Error("ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました");
    Module.HEAPU8.set(Bytes, At);
    Module.HEAPU8[At + Bytes.length] = 0;
    Heap.push(At);
    return At;
  });
  try {
    const Result = Module["_" + Name](...Given);
    return typeof Result === "number" && Name === "MiredChangedOnDisk"
      ? Result !== 0
      : Json(Module.UTF8ToString(Result));
  } finally {
    for (const At of Heap) Module._free(At);
  }
}

// --- the message box ----------------------------------------------------------

// Shows Text under Caption with Buttons (their texts); resolves with the
// text of the button pressed (the first is the default).
function Ask(Caption, Text, Buttons = ["OK"], List = null) {
  const Box = $("box");
  $("box-caption").textContent = Caption;
  $("box-text").textContent = Text;
  $("box-list").replaceChildren(...(List || []));
  const Row = $("box-buttons");
  Row.replaceChildren();
  for (const Label of Buttons) {
    const Button = document.createElement("button");
    Button.value = Label;
    Button.textContent = Label;
    Row.append(Button);
  }
  return new Promise((Resolve) => {
    Box.onclose = () => Resolve(Box.returnValue || Buttons[Buttons.length - 1]);
    Box.returnValue = "";
    Box.showModal();
    Row.firstChild.focus();
  });
}

const Tell = (Text) => Ask(Title, Text);

// --- state --------------------------------------------------------------------

let Kind = 0;              // 0 countries, 1 warlords
let Save = null;           // the file the user gave (MiredDoor.Picked)
let Loaded = false;
let ShortWarnings = ["", ""];
let Table = null;          // MiredTable of Kind: names, fields, cells
let Rows = null;           // MiredRows of Kind: records in view order, heads
let Current = -1;          // the record the boxes show
let DiskBehind = false;    // a write reached the page's copy, not the user's file
let LeftOnDisk = null;     // then: the bytes the user's file kept
let StorageKept = false;   // the history survives the visit
const FromDisk = location.protocol === "file:";
let StorageReady = null;   // resolves once the page's storage is read in (Storage)
let Keeping = Promise.resolve(""); // the last load's version into the history (KeepLoaded)
let Busy = false;

function Status() {
  const Mark = Loaded && (Core("MiredState").unwritten || DiskBehind) ? UnwrittenMark : "";
  $("status").textContent = Loaded ? Mark + Save.name + "（" + Save.size + " バイト）" : $("status").textContent;
  $("undo").disabled = !Loaded || !Table.canUndo;
  $("redo").disabled = !Loaded || !Table.canRedo;
}

// --- the record and its boxes -------------------------------------------------

function ShowNames(Typed) {
  const List = $("names");
  const Keep = Typed ? Core("MiredFilter", Kind, Typed) : Table.names.map((_, I) => I);
  List.replaceChildren(...Keep.map((Index) => new Option(Table.names[Index], String(Index))));
  // A name typed exactly as it is listed chooses it.
  const Exact = Typed ? Keep.find((Index) => Table.names[Index] === Typed) : undefined;
  if (Exact !== undefined) Choose(Exact);
  else if (Current >= 0) List.value = String(Current);
}

function BuildBoxes() {
  const Boxes = $("boxes");
  Boxes.replaceChildren(...Table.fields.map((Field, Column) => {
    const Label = document.createElement("label");
    const Input = document.createElement("input");
    Input.dataset.column = String(Column);
    Input.inputMode = "numeric";
    Input.disabled = true;
    Input.addEventListener("change", () => TakeBox(Input));
    Label.append(Field.label, Input);
    return Label;
  }));
}

function FillBoxes() {
  for (const Input of $("boxes").querySelectorAll("input")) {
    const Column = Number(Input.dataset.column);
    Input.disabled = Current < 0;
    Input.value = Current < 0 ? "" : Table.cells[Current][Column];
  }
}

function Choose(Record) {
  Current = Record;
  $("names").value = String(Record);
  FillBoxes();
}

// A box's text into its field (the same check as a table cell); a refused
// text stays in the box, with the message.
async function TakeBox(Input) {
  if (Current < 0) return true;
  const Column = Number(Input.dataset.column);
  const Text = Input.value;
  if (Text === Table.cells[Current][Column]) return true;
  const Result = Core("MiredApply", Kind, JSON.stringify([[Current, Column, Text]]));
  if (Result.refused.length) {
    await Ask(RangeCaption, Result.refused[0][2]);
    Input.focus();
    return false;
  }
  Changed(Result);
  return true;
}

// Every box whose text is not yet the field's, taken; false when one was refused.
async function TakeBoxes() {
  for (const Input of $("boxes").querySelectorAll("input"))
    if (!(await TakeBox(Input))) return false;
  return true;
}

// --- the table ------------------------------------------------------------------

let Selection = new Set(); // "row,column" of view cells
let Cursor = null;         // [row, column]
let Anchor = null;

function Key(Row, Column) {
  return Row + "," + Column;
}

function CellText(Row, Column) {
  const Record = Rows.records[Row];
  if (Column === 0) return String(Record);
  if (Column === 1) return Table.names[Record];
  return Table.cells[Record][Column - 2];
}

function BuildTable() {
  const Head = document.createElement("tr");
  Rows.heads.forEach((Text, Column) => {
    const Th = document.createElement("th");
    Th.textContent = Text;
    Th.dataset.column = String(Column);
    if (Rows.sort === Column) Th.className = Rows.descending ? "down" : "up";
    Head.append(Th);
  });
  $("table").tHead.replaceChildren(Head);
  const Body = document.createDocumentFragment();
  Rows.records.forEach((Record, Row) => {
    const Tr = document.createElement("tr");
    for (let Column = 0; Column < Rows.heads.length; ++Column) {
      const Td = document.createElement("td");
      Td.textContent = CellText(Row, Column);
      if (Column === 1) Td.className = "name";
      Tr.append(Td);
    }
    Body.append(Tr);
  });
  $("table").tBodies[0].replaceChildren(Body);
  Selection = new Set();
  Cursor = Anchor = null;
}

function Td(Row, Column) {
  const Tr = $("table").tBodies[0].rows[Row];
  return Tr ? Tr.cells[Column] : null;
}

function PaintSelection() {
  for (const Cell of $("table").querySelectorAll("td.sel, td.cur")) Cell.classList.remove("sel", "cur");
  for (const Item of Selection) {
    const [Row, Column] = Item.split(",").map(Number);
    const Cell = Td(Row, Column);
    if (Cell) Cell.classList.add("sel");
  }
  if (Cursor) {
    const Cell = Td(Cursor[0], Cursor[1]);
    if (Cell) {
      Cell.classList.add("cur");
      Cell.scrollIntoView({block: "nearest", inline: "nearest"});
    }
  }
}

function Select(Row, Column, Extend, Toggle) {
  Row = Math.max(0, Math.min(Rows.records.length - 1, Row));
  Column = Math.max(0, Math.min(Rows.heads.length - 1, Column));
  if (Extend && Anchor) {
    Selection = new Set();
    for (let R = Math.min(Anchor[0], Row); R <= Math.max(Anchor[0], Row); ++R)
      for (let C = Math.min(Anchor[1], Column); C <= Math.max(Anchor[1], Column); ++C)
        Selection.add(Key(R, C));
  } else if (Toggle) {
    const Item = Key(Row, Column);
    if (Selection.has(Item)) Selection.delete(Item);
    else Selection.add(Item);
    Anchor = [Row, Column];
  } else {
    Selection = new Set([Key(Row, Column)]);
    Anchor = [Row, Column];
  }
  Cursor = [Row, Column];
  PaintSelection();
}

function SelectedCells() {
  return Array.from(Selection, (Item) => Item.split(",").map(Number));
}

let Editing = null; // the input of the cell being edited

function EditCell(Initial) {
  if (!Cursor || Cursor[1] < 2) return;
  const Cell = Td(Cursor[0], Cursor[1]);
  const Input = document.createElement("input");
  Input.value = Initial === undefined ? Cell.textContent : Initial;
  Cell.replaceChildren(Input);
  Editing = Input;
  Input.focus();
  if (Initial === undefined) Input.select();
  Input.addEventListener("keydown", async (Event) => {
    if (Event.key === "Enter") {
      Event.preventDefault();
      Event.stopPropagation();
      const All = Event.ctrlKey;
      if (await FinishEdit(All) && !All) Select(Cursor[0] + 1, Cursor[1]);
    } else if (Event.key === "Escape") {
      Event.preventDefault();
      Event.stopPropagation();
      EndEdit();
    }
  });
  Input.addEventListener("blur", () => {
    if (Editing === Input) EndEdit();
  });
}

function EndEdit() {
  if (!Editing) return;
  const Cell = Editing.parentNode;
  Editing = null;
  const Row = Cell.parentNode.rowIndex - 1;
  Cell.textContent = CellText(Row, Cell.cellIndex);
  $("table-wrap").focus();
}

// Takes the edited text into the cell, or with All into every selected
// cell; false when refused (the editor stays open).
async function FinishEdit(All) {
  const Text = Editing.value;
  const Cells = All ? SelectedCells() : [Cursor];
  const Input = Editing;
  Editing = null;
  const Result = Core("MiredSetAll", Kind, JSON.stringify(Cells), Text);
  if (Result.report) {
    Editing = Input;
    await Ask(RangeCaption, Result.report);
    Input.focus();
    return false;
  }
  Editing = Input;
  EndEdit();
  Changed(Result);
  return true;
}

// What a step of the document changed, shown in both views; a field of the
// other table is shown when that table is chosen (read anew then).
function Changed(Result) {
  for (const [Of, Record, Column, Text] of Result.changed || []) {
    if (Of !== Kind) continue;
    Table.cells[Record][Column] = Text;
    const Row = Rows.records.indexOf(Record);
    const Cell = Row >= 0 ? Td(Row, Column + 2) : null;
    if (Cell && Cell.firstChild !== Editing) Cell.textContent = Text;
    if (Record === Current) {
      const Box = $("boxes").querySelector('input[data-column="' + Column + '"]');
      if (Box) Box.value = Text;
    }
  }
  Table.canUndo = Result.canUndo;
  Table.canRedo = Result.canRedo;
  Status();
}

function Undo() {
  if (Loaded) Changed(Core("MiredUndo", Kind));
}
function Redo() {
  if (Loaded) Changed(Core("MiredRedo", Kind));
}

async function Paste(Text) {
  if (!Loaded || !Selection.size) return;
  const Bytes = new TextEncoder().encode(Text);
  const Result = Core("MiredPaste", Kind, JSON.stringify(SelectedCells()), Bytes, Bytes.length);
  if (Result.report) {
    await Ask(RangeCaption, Result.report);
    return;
  }
  Changed(Result);
}

function Copy() {
  const Cells = SelectedCells();
  if (!Cells.length) return "";
  const Top = Math.min(...Cells.map((C) => C[0])), Bottom = Math.max(...Cells.map((C) => C[0]));
  const Left = Math.min(...Cells.map((C) => C[1])), Right = Math.max(...Cells.map((C) => C[1]));
  return Core("MiredCopy", Kind, Top, Left, Bottom, Right);
}

// --- loading ------------------------------------------------------------------

function ShowKind() {
  Table = Core("MiredTable", Kind);
  Rows = Core("MiredSetFilter", Kind, $("filter").value);
  Current = -1;
  BuildBoxes();
  ShowNames("");
  FillBoxes();
  BuildTable();
  Status();
}

// Asks about unwritten changes before they would be lost; false: stay.
async function MayDrop() {
  if (!Loaded || !(await TakeBoxes())) return Loaded ? false : true;
  if (!Core("MiredState").unwritten && !DiskBehind) return true;
  const Answer = await Ask(Title, UnwrittenQuestion, ["はい", "いいえ", "キャンセル"]);
  if (Answer === "はい") return Write();
  return Answer === "いいえ";
}

async function Load(Given) {
  if (!Given || !(await MayDrop())) return;
  const Large = Core("MiredTooLarge", Given.name, Given.size);
  if (Large) {
    await Tell(Large);
    return;
  }
  let Bytes;
  try {
    Bytes = await MiredDoor.Bytes(Given.file);
    performance.mark("mired-read");
  } catch (Error) {
    await Tell("ﾌｧｲﾙ " + Given.name + " は開けません");
    return;
  }
  const Path = SavePath + "/" + Given.name;
  // A version loaded before that still waits goes into the history first.
  await Keeping;
  try {
    Module.FS.mkdirTree(SavePath);
    Module.FS.writeFile(Path, Bytes);
  } catch (Error) {
    await Tell("ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました");
    return;
  }
  const Result = Core("MiredLoad", Path);
  performance.mark("mired-loaded");
  if (!Result.ok) {
    await Tell(Result.message);
    return;
  }
  if (Loaded && Save && Save.name !== Given.name) {
    try {
      Module.FS.unlink(SavePath + "/" + Save.name);
    } catch (Error) {
      // Already gone.
    }
  }
  Save = Given;
  Loaded = true;
  DiskBehind = false;
  ShortWarnings = Result.short;
  for (const Id of ["write", "history", "export-json", "export-csv", "import", "find", "names", "filter"])
    $(Id).disabled = false;
  ShowKind();
  performance.mark("mired-listed");
  // The list is shown first; the version loaded goes into the history after
  // (the write and the history's list wait for that).
  Keeping = KeepLoaded();
  const Warning = await Keeping;
  $("names").focus();
  if (ShortWarnings[Kind]) await Ask(Title, ShortWarnings[Kind]);
  for (const Text of [Result.historyWarning, Warning]) if (Text) await Tell(Text);
}

// Resolves once what was just put into the page is drawn: after the next
// frame, or soon when none comes (a page in the background draws none).
function Drawn() {
  return new Promise((Resolve) => {
    const Late = setTimeout(Resolve, 100);
    requestAnimationFrame(() => setTimeout(() => {
      clearTimeout(Late);
      Resolve();
    }, 0));
  });
}

// The version the last load read into the history, once the list is drawn
// and the page's storage is read in, and the storage written; resolves with
// the history's warning ("" when all went well).
async function KeepLoaded() {
  await Drawn();
  await Storage();
  const Kept = Core("MiredKeepLoaded");
  performance.mark("mired-kept");
  await Persist();
  performance.mark("mired-persisted");
  return Kept.historyWarning;
}

// The page's storage (the history of versions) read in, when first needed:
// after the first load's list is shown, so that nothing of the load waits
// for the browser's storage or shares the page's thread with its reading.
//
// Opened from disk, the page would share that storage with every other HTML
// file opened from disk (the browsers give file: pages one storage), any of
// which could read the saves kept there or plant a version: the history then
// lasts for the visit only.
function Storage() {
  if (!StorageReady)
    StorageReady = (FromDisk ? Promise.resolve(false) : MiredDoor.MountStorage(Module)).then((Kept) => {
      StorageKept = Kept;
      performance.mark("mired-storage");
    });
  return StorageReady;
}

async function Persist() {
  if (StorageKept) StorageKept = await MiredDoor.SyncStorage(Module, false);
}

// --- writing ------------------------------------------------------------------

function ReadOut(Name) {
  try {
    return Module.FS.readFile(SavePath + "/" + Name);
  } catch (Error) {
    return null;
  }
}

function Same(A, B) {
  if (A.length !== B.length) return false;
  for (let I = 0; I < A.length; ++I) if (A[I] !== B[I]) return false;
  return true;
}

// Puts the written save and its backup where the user's save is; the page's
// copy is put back as the user's file is when that fails.
async function PutOut(Result, Before) {
  const BackUpName = Result.backUpFile.split("/").pop();
  const BackUp = Result.backedUp ? ReadOut(BackUpName) : null;
  try {
    const Where = await MiredDoor.WriteOut(Save, BackUpName, BackUp, ReadOut(Save.name));
    DiskBehind = false;
    Save.size = ReadOut(Save.name).length;
    if (Where.inPlace) return Result.message;
    return Result.message + "\n\nこのブラウザーはファイルをその場で書き換えられないため、書き換えたセーブデータ（" +
           Save.name + "）" + (BackUp ? "とバックアップ（" + BackUpName + "）" : "") +
           "をダウンロードしました。ゲームのフォルダーの " + Save.name + " と置き換えてください。";
  } catch (Error) {
    if (Before) Module.FS.writeFile(SavePath + "/" + Save.name, Before);
    DiskBehind = true;
    LeftOnDisk = Before;
    const Why = Error instanceof MiredDoor.TRefusal ? Error.message
      : "ﾌｧｲﾙ " + Save.name + " を作成できません\n" + (Error && Error.message ? Error.message : "");
    return Why;
  }
}

// The write: the boxes taken, the file as it is now compared, then the one
// write step of the core (history, backup, save) and the files put out.
async function Write() {
  if (!Loaded || Busy) return false;
  Busy = true;
  try {
    // The version loaded is in the history before anything is written.
    await Keeping;
    if (!(await TakeBoxes())) return false;
    const Path = SavePath + "/" + Save.name;
    const Before = ReadOut(Save.name);
    let Now = null;
    try {
      Now = await MiredDoor.CurrentBytes(Save);
    } catch (Error) {
      Now = null;
    }
    if (Now && !Same(Now, Before)) Module.FS.writeFile(Path, Now);
    let Overwrite = 1;
    // After a write that did not reach the user's file, the file holding
    // what it held then is no change by another program.
    const Unchanged = DiskBehind && LeftOnDisk && Same(Now || Before, LeftOnDisk);
    if (!Unchanged && Core("MiredChangedOnDisk"))
      Overwrite = (await Ask(Title, ChangedOnDiskQuestion, ["いいえ", "はい"])) === "はい" ? 1 : 0;
    const Result = Core("MiredWrite", Overwrite);
    if (Result.declined) return false;
    if (!Result.saved) {
      await Tell(Result.message);
      return false;
    }
    const Message = Result.backedUp || !Before || !Same(ReadOut(Save.name), Now || Before)
      ? await PutOut(Result, Now || Before)
      : Result.message;
    Table = Core("MiredTable", Kind);
    Status();
    await Persist();
    await Tell(Message);
    if (Result.historyWarning) await Tell(Result.historyWarning);
    return !DiskBehind;
  } finally {
    Busy = false;
  }
}

// --- history ------------------------------------------------------------------

async function History() {
  if (!Loaded || !(await MayDrop())) return;
  await Keeping;
  const Found = Core("MiredVersions");
  const List = Found.versions.map((Version) => {
    const Button = document.createElement("button");
    Button.type = "submit";
    Button.value = "version:" + Version.name;
    Button.textContent = Version.time + "　" + Version.size + " バイト　" +
      (Version.error ? "（戻せません: " + Version.error + "）" : Version.differences + " 項目が異なります");
    Button.disabled = Boolean(Version.error);
    return Button;
  });
  const Kept = StorageKept ? "" : FromDisk ?
    "\n（ファイルから開いたページの履歴は、このページを閉じるまでです。ブラウザーはディスクから開いたほかの HTML ファイルにも同じ保存領域を見せるため、保存データの版をそこには残しません。履歴を残すには、ページをサーバーから開いてください。）" :
    "\n（このブラウザーではページの保存領域が使えないため、履歴はこのページを閉じるまでです。）";
  const Text = (List.length ? "書き戻す版を選んでください。" : "この保存データの履歴はまだありません。") + Kept;
  const Answer = await Ask("履歴から戻す", Text, ["キャンセル", "履歴を消す"], List);
  if (Answer === "履歴を消す") {
    if ((await Ask(Title, "この保存データの履歴をすべて消しますか？", ["いいえ", "はい"])) !== "はい") return;
    MiredDoor.RemoveTree(Module.FS, Found.folder);
    await Persist();
    await Tell("履歴を消しました。");
    return;
  }
  if (!Answer.startsWith("version:")) return;
  const Before = ReadOut(Save.name);
  const Result = Core("MiredRestore", Answer.slice(8));
  let Message = Result.message;
  if (Result.saved) Message = await PutOut(Result, Before);
  ShowKind();
  await Persist();
  await Tell(Message);
  if (Result.historyWarning) await Tell(Result.historyWarning);
}

// --- export and import --------------------------------------------------------

function BaseName() {
  return Save.name.replace(/\.[^.]*$/, "");
}

function Export(Format) {
  if (!Loaded) return;
  const Text = Core("MiredExport", Format, Format === "csv" ? Kind : -1);
  const Tables = ["countries", "warlords"];
  if (Format === "csv")
    MiredDoor.Download(BaseName() + "-" + Tables[Kind] + ".csv", "\uFEFF" + Text);
  else MiredDoor.Download(BaseName() + ".json", Text);
}

async function Import() {
  if (!Loaded) return;
  const Given = await MiredDoor.PickFile($("import-file"));
  if (!Given) return;
  if (Given.size > 64 * 1024 * 1024) {
    await Tell(Given.name + ": the data is longer than 64 MiB");
    return;
  }
  const Bytes = await MiredDoor.Bytes(Given.file);
  const Result = Core("MiredImport", Bytes, Bytes.length, Kind);
  if (Result.errors.length) {
    const More = Result.more ? "\n... and " + Result.more + " more" : "";
    await Ask(RangeCaption, Result.errors.join("\n") + More);
    return;
  }
  Changed(Result);
  await Tell(Result.count + " 個の値を取り込みました。ファイル書き込みで保存されます。");
}

// --- events -------------------------------------------------------------------

function Wire() {
  $("open").addEventListener("click", async () => Load(await MiredDoor.PickSave($("open-file"))));
  $("write").addEventListener("click", Write);
  $("undo").addEventListener("click", Undo);
  $("redo").addEventListener("click", Redo);
  $("history").addEventListener("click", History);
  $("export-json").addEventListener("click", () => Export("json"));
  $("export-csv").addEventListener("click", () => Export("csv"));
  $("import").addEventListener("click", Import);
  for (const Radio of document.querySelectorAll('input[name="kind"]'))
    Radio.addEventListener("change", async () => {
      if (Loaded && !(await TakeBoxes())) {
        document.querySelector('input[name="kind"][value="' + Kind + '"]').checked = true;
        return;
      }
      Kind = Number(Radio.value);
      if (!Loaded) return;
      ShowKind();
      if (ShortWarnings[Kind]) await Ask(Title, ShortWarnings[Kind]);
    });
  $("find").addEventListener("input", () => ShowNames($("find").value));
  $("names").addEventListener("change", async () => {
    if ($("names").value === "") return;
    const Chosen = Number($("names").value);
    if (!(await TakeBoxes())) {
      $("names").value = String(Current);
      return;
    }
    Choose(Chosen);
  });
  $("filter").addEventListener("input", () => {
    Rows = Core("MiredSetFilter", Kind, $("filter").value);
    BuildTable();
  });
  $("table").tHead.addEventListener("click", (Event) => {
    const Th = Event.target.closest("th");
    if (!Th || !Loaded) return;
    const Column = Number(Th.dataset.column);
    Rows = Core("MiredSort", Kind, Column, Rows.sort === Column && !Rows.descending ? 1 : 0);
    BuildTable();
  });
  $("table").tBodies[0].addEventListener("mousedown", (Event) => {
    const Cell = Event.target.closest("td");
    if (!Cell || Cell.firstChild === Editing) return;
    Select(Cell.parentNode.rowIndex - 1, Cell.cellIndex, Event.shiftKey, Event.ctrlKey || Event.metaKey);
    $("table-wrap").focus();
    Event.preventDefault();
  });
  $("table").tBodies[0].addEventListener("dblclick", () => EditCell());
  $("table-wrap").addEventListener("keydown", (Event) => {
    if (!Loaded || Editing || !Cursor) return;
    const Moves = {ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1],
                   PageUp: [-20, 0], PageDown: [20, 0]};
    if (Moves[Event.key]) {
      Select(Cursor[0] + Moves[Event.key][0], Cursor[1] + Moves[Event.key][1], Event.shiftKey, false);
    } else if (Event.key === "Tab") {
      Select(Cursor[0], Cursor[1] + (Event.shiftKey ? -1 : 1), false, false);
    } else if (Event.key === "Home" || Event.key === "End") {
      Select(Cursor[0], Event.key === "Home" ? 0 : Rows.heads.length - 1, Event.shiftKey, false);
    } else if (Event.key === "F2" || Event.key === "Enter") {
      EditCell();
    } else if (Event.key.length === 1 && !Event.ctrlKey && !Event.metaKey && !Event.altKey) {
      EditCell(Event.key);
    } else {
      return;
    }
    Event.preventDefault();
  });
  // Copy and paste of the table while it has the focus. Firefox sends the
  // clipboard's events to the node of the text selection, not to the
  // focused element (the table takes no selection), so they are heard on
  // the document.
  const TableHasFocus = () => Loaded && !Editing && document.activeElement === $("table-wrap");
  document.addEventListener("copy", (Event) => {
    if (!TableHasFocus()) return;
    Event.clipboardData.setData("text/plain", Copy());
    Event.preventDefault();
  });
  document.addEventListener("paste", (Event) => {
    if (!TableHasFocus()) return;
    Event.preventDefault();
    Paste(Event.clipboardData.getData("text/plain"));
  });
  document.addEventListener("keydown", (Event) => {
    if (!(Event.ctrlKey || Event.metaKey) || Event.target.closest("#boxes, #find, #filter, td input")) return;
    if (Event.key === "z" || Event.key === "Z") Undo();
    else if (Event.key === "y" || Event.key === "Y") Redo();
    else if (Event.key === "s" || Event.key === "S") Write();
    else return;
    Event.preventDefault();
  });
  document.addEventListener("dragover", (Event) => {
    Event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", async (Event) => {
    Event.preventDefault();
    document.body.classList.remove("dragging");
    Load(await MiredDoor.Dropped(Event.dataTransfer));
  });
  window.addEventListener("beforeunload", (Event) => {
    if (Loaded && (Core("MiredState").unwritten || DiskBehind)) Event.preventDefault();
  });
}

async function Start() {
  // The module was started while the page was parsed (start.js).
  try {
    Module = await MiredStarted;
  } catch (Error) {
    $("status").textContent = "このブラウザーではこのページを動かせません（" + (Error && Error.message || Error) + "）";
    return;
  }
  Wire();
  performance.mark("mired-ready");
  document.body.dataset.ready = "1";
}

// For the page's tests and benchmarks: the same calls the page makes.
window.Mired = {
  Core: (...Args) => Core(...Args),
  Load: (File) => Load({file: File, name: File.name, size: File.size, handle: null, folder: null}),
  Write,
  Paste,
  Undo,
  Redo,
};

Start();
