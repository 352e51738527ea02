// A save edited in both views of the page (the record's boxes and the
// table: a value typed, several cells set at once, a block pasted, an
// undo), then written: the bytes must be mired-cli's for the same edits, and
// the backup the file as it was. Chromium writes in place (the File System
// Access API, on handles of the page's private file system standing in for
// the user's folder); Firefox offers the save and the backup as downloads.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {test} from "node:test";

import * as S from "./support.mjs";

const InPlace = S.Browser === "chromium";

// The user's folder, for Chromium: a folder of the origin's private file
// system, handed out by the pickers the page calls.
async function PlantFolder(Tab, Bytes) {
  await Tab.evaluate(async (Data) => {
    const Root = await navigator.storage.getDirectory();
    const Folder = await Root.getDirectoryHandle("game", {create: true});
    const File = await Folder.getFileHandle("savedat.tvk", {create: true});
    const Stream = await File.createWritable();
    await Stream.write(new Uint8Array(Data));
    await Stream.close();
    window.showOpenFilePicker = async () => [await Folder.getFileHandle("savedat.tvk")];
    window.showDirectoryPicker = async () => Folder;
  }, Array.from(Bytes));
}

async function FolderFile(Tab, Name) {
  return Buffer.from(await Tab.evaluate(async (Wanted) => {
    const Root = await navigator.storage.getDirectory();
    const Folder = await Root.getDirectoryHandle("game");
    const File = await (await Folder.getFileHandle(Wanted)).getFile();
    return Array.from(new Uint8Array(await File.arrayBuffer()));
  }, Name));
}

// Types Text over what the box holds, as a user selecting it all first.
async function TypeOver(Tab, Selector, Text) {
  await Tab.focus(Selector);
  await Tab.$eval(Selector, (Input) => Input.select());
  await Tab.keyboard.type(Text);
}

function Cell(Record, Column) {
  return "#table tbody tr:nth-child(" + (Record + 1) + ") td:nth-child(" + (Column + 3) + ")";
}

test("edits in both views, pasted and undone, write mired-cli's bytes and the backup", async () => {
  const Old = fs.readFileSync(S.Sample);
  const Downloads = S.TempDir();
  const Browser = await S.Launch(Downloads);
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url, Downloads);
    if (InPlace) {
      await PlantFolder(Tab, Old);
      await Tab.click("#open");
    } else {
      await S.LoadFile(Tab, S.Sample);
    }
    await Tab.waitForFunction(() => document.querySelectorAll("#names option").length === 38);
    await Tab.click('input[name="kind"][value="1"]');
    await Tab.waitForFunction(() => document.querySelectorAll("#names option").length === 255);
    const Fields = await Tab.evaluate(() => window.Mired.Core("MiredTable", 1).fields.map((F) => F.name));

    // The record by its name, typed; a value into its box; a refused one.
    await Tab.type("#find", "東西");
    await Tab.waitForFunction(() => document.getElementById("names").value === "5");
    const Box = (Column) => '#boxes input[data-column="' + Column + '"]';
    await TypeOver(Tab, Box(0), "30");
    await TypeOver(Tab, Box(1), "256");
    assert.equal(await Tab.$eval(Cell(5, 0), (Td) => Td.textContent), "30");
    await Tab.click(Box(2));
    assert.deepEqual(await S.Answer(Tab), {caption: "入力確認", text: "値が無効です。有効値は（0～255）です。"});
    await TypeOver(Tab, Box(1), "99");
    await Tab.click(Box(2));

    // A cell of the table typed into; three cells set at once.
    await Tab.click(Cell(7, 2));
    await Tab.keyboard.type("77");
    await Tab.keyboard.press("Enter");
    assert.equal(await Tab.$eval(Cell(7, 2), (Td) => Td.textContent), "77");
    await Tab.click(Cell(10, 3));
    await Tab.keyboard.down("Shift");
    await Tab.click(Cell(12, 3));
    await Tab.keyboard.up("Shift");
    await Tab.keyboard.type("50");
    await Tab.keyboard.down("Control");
    await Tab.keyboard.press("Enter");
    await Tab.keyboard.up("Control");
    for (const Record of [10, 11, 12])
      assert.equal(await Tab.$eval(Cell(Record, 3), (Td) => Td.textContent), "50");

    // A block pasted from a spreadsheet, undone, and another pasted.
    // Firefox gives a paste event made by a script no data: there the
    // page's paste step is called as its handler calls it.
    const Paste = (Text) => Tab.evaluate((Block, Event) => {
      if (!Event) return window.Mired.Paste(Block);
      const Data = new DataTransfer();
      Data.setData("text/plain", Block);
      document.getElementById("table-wrap").dispatchEvent(
        new ClipboardEvent("paste", {clipboardData: Data, bubbles: true, cancelable: true}));
    }, Text, S.Browser === "chromium");
    await Tab.click(Cell(20, 0));
    await Paste("1\t2\r\n3\t4\r\n");
    assert.equal(await Tab.$eval(Cell(21, 1), (Td) => Td.textContent), "4");
    await Tab.click("#undo");
    assert.equal(await Tab.$eval(Cell(21, 1), (Td) => Td.textContent),
                 S.RunCli("show", "warlords", S.Sample, "21").split("\n")[2].split("\t")[1]);
    await Tab.click(Cell(30, 4));
    await Paste("11\t12");
    assert.equal(await Tab.$eval(Cell(30, 5), (Td) => Td.textContent), "12");
    // The edit of the table shows in the record's boxes, and back.
    await TypeOver(Tab, "#find", "");
    await Tab.keyboard.press("Backspace");
    await Tab.select("#names", "30");
    assert.equal(await Tab.$eval(Box(5), (Input) => Input.value), "12");

    await Tab.click("#write");
    const Said = await S.Answer(Tab);
    assert.match(Said.text, /^データを書き換えました。/);
    if (!InPlace) assert.match(Said.text, /ダウンロードしました/);

    const Written = InPlace ? await FolderFile(Tab, "savedat.tvk")
                            : await S.WaitForFile(path.join(Downloads, "savedat.tvk"));
    const BackUp = InPlace ? await FolderFile(Tab, "savedat.BAK")
                           : await S.WaitForFile(path.join(Downloads, "savedat.BAK"));

    // The same edits through mired-cli.
    const Dir = S.TempDir();
    const Copy = path.join(Dir, "savedat.tvk");
    fs.copyFileSync(S.Sample, Copy);
    const Set = (Record, ...Pairs) =>
      S.RunCli("set", "warlords", Copy, String(Record), ...Pairs.map(([F, V]) => Fields[F] + "=" + V));
    Set(5, [0, 30], [1, 99]);
    Set(7, [2, 77]);
    for (const Record of [10, 11, 12]) Set(Record, [3, 50]);
    Set(30, [4, 11], [5, 12]);
    assert.ok(Written.equals(fs.readFileSync(Copy)), "the page wrote other bytes than mired-cli");
    assert.ok(BackUp.equals(Old), "the backup is not the file as it was");
  } finally {
    await Browser.close();
    await Server.close();
  }
});

// Chromium: a folder the save is not in is refused before anything is
// written; the user's file and folder stay as they were, and the next
// write, into the right folder, asks nothing and writes.
test("a folder without the save is refused, nothing written", {skip: !InPlace}, async () => {
  const Old = fs.readFileSync(S.Sample);
  const Browser = await S.Launch();
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url);
    await PlantFolder(Tab, Old);
    await Tab.evaluate(async () => {
      const Root = await navigator.storage.getDirectory();
      const Other = await Root.getDirectoryHandle("other", {create: true});
      const Right = window.showDirectoryPicker;
      window.showDirectoryPicker = async () => {
        window.showDirectoryPicker = Right;
        return Other;
      };
    });
    await Tab.click("#open");
    await Tab.waitForFunction(() => document.querySelectorAll("#names option").length === 38);
    await Tab.click(Cell(1, 0));
    await Tab.keyboard.type("4321");
    await Tab.keyboard.press("Enter");
    await Tab.click("#write");
    assert.equal((await S.Answer(Tab)).text,
                 "選んだフォルダーには savedat.tvk がありません。セーブデータのあるフォルダーを選んでください。何も書き込みませんでした。");
    assert.ok((await FolderFile(Tab, "savedat.tvk")).equals(Old));
    assert.equal(await Tab.evaluate(async () => {
      const Root = await navigator.storage.getDirectory();
      const Names = [];
      for await (const Name of (await Root.getDirectoryHandle("game")).keys()) Names.push(Name);
      for await (const Name of (await Root.getDirectoryHandle("other")).keys()) Names.push(Name);
      return Names.join(",");
    }), "savedat.tvk");
    assert.match(await Tab.$eval("#status", (F) => F.textContent), /^（変更あり）/);

    await Tab.click("#write");
    assert.match((await S.Answer(Tab)).text, /^データを書き換えました。/);
    const Written = await FolderFile(Tab, "savedat.tvk");
    assert.equal(Written.readUInt16LE(13372 + 64 + 12), 4321);
    assert.ok((await FolderFile(Tab, "savedat.BAK")).equals(Old));
  } finally {
    await Browser.close();
    await Server.close();
  }
});
