// A save edited in both views of the page (the record's boxes and the
// table: a value typed, several cells set at once, a block pasted from a
// spreadsheet with Ctrl+V, an undo), then written: the bytes must be
// mired-cli's for the same edits, and the backup the file as it was.
// Chromium writes in place (the File System Access API): on a desktop of
// its own, the save on disk is picked in the system's file picker, its
// folder chosen in the folder picker and the prompt to edit files in it
// allowed, as a user does. Firefox offers the save and the backup as
// downloads.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {test} from "node:test";

import * as S from "./support.mjs";

const InPlace = S.Browser === "chromium";
const OpenTitle = "Select a file this site can read";
const FolderTitle = "Select where this site can save changes";

// The user's folder with the save in it, on disk.
function GameFolder() {
  const Folder = S.TempDir();
  fs.copyFileSync(S.Sample, path.join(Folder, "savedat.tvk"));
  return Folder;
}

// ファイル書き込み in Chromium: the folder picked (where the backup goes) and
// editing in it allowed.
async function WriteInto(Desk, Tab, Folder) {
  const Plain = await S.Undimmed(Desk);
  await Tab.click("#write");
  await S.Pick(Desk, FolderTitle, Folder);
  await S.AllowPrompt(Desk, Plain);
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
  const Folder = GameFolder();
  const Desk = InPlace ? await S.Desktop() : null;
  const Browser = InPlace ? await S.LaunchOnDesktop(Desk) : await S.Launch(Downloads);
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url, Downloads);
    if (InPlace) {
      await Tab.click("#open");
      await S.Pick(Desk, OpenTitle, path.join(Folder, "savedat.tvk"));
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

    // A block copied in a spreadsheet and pasted with Ctrl+V, undone, and
    // another pasted.
    const Paste = async (Record, Column, Text) => {
      await S.CopyFromSheet(Tab, Text);
      await Tab.click(Cell(Record, Column));
      await S.Chord(Tab, "KeyV");
    };
    await Paste(20, 0, "1\t2\r\n3\t4\r\n");
    await Tab.waitForFunction((At) => document.querySelector(At).textContent === "4", {}, Cell(21, 1));
    await Tab.click("#undo");
    assert.equal(await Tab.$eval(Cell(21, 1), (Td) => Td.textContent),
                 S.RunCli("show", "warlords", S.Sample, "21").split("\n")[2].split("\t")[1]);
    await Paste(30, 4, "11\t12");
    await Tab.waitForFunction((At) => document.querySelector(At).textContent === "12", {}, Cell(30, 5));
    // The edit of the table shows in the record's boxes, and back.
    await TypeOver(Tab, "#find", "");
    await Tab.keyboard.press("Backspace");
    await Tab.select("#names", "30");
    assert.equal(await Tab.$eval(Box(5), (Input) => Input.value), "12");

    if (InPlace) await WriteInto(Desk, Tab, Folder);
    else await Tab.click("#write");
    const Said = await S.Answer(Tab);
    assert.match(Said.text, /^データを書き換えました。/);
    if (!InPlace) assert.match(Said.text, /ダウンロードしました/);

    const Out = InPlace ? Folder : Downloads;
    const Written = await S.WaitForFile(path.join(Out, "savedat.tvk"));
    const BackUp = await S.WaitForFile(path.join(Out, "savedat.BAK"));
    if (InPlace) assert.deepEqual(fs.readdirSync(Folder).sort(), ["savedat.BAK", "savedat.tvk"]);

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
    if (Desk) await Desk.close();
  }
});

// Chromium: a folder the save is not in is refused before anything is
// written; the user's file and both folders stay as they were, and the next
// write, into the right folder, asks nothing more than the folder and
// writes.
test("a folder without the save is refused, nothing written", {skip: !InPlace}, async () => {
  const Old = fs.readFileSync(S.Sample);
  const Folder = GameFolder();
  const Other = S.TempDir();
  const Desk = await S.Desktop();
  const Browser = await S.LaunchOnDesktop(Desk);
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url);
    await Tab.click("#open");
    await S.Pick(Desk, OpenTitle, path.join(Folder, "savedat.tvk"));
    await Tab.waitForFunction(() => document.querySelectorAll("#names option").length === 38);
    await Tab.click(Cell(1, 0));
    await Tab.keyboard.type("4321");
    await Tab.keyboard.press("Enter");
    await WriteInto(Desk, Tab, Other);
    assert.equal((await S.Answer(Tab)).text,
                 "選んだフォルダーには savedat.tvk がありません。セーブデータのあるフォルダーを選んでください。何も書き込みませんでした。");
    assert.ok(fs.readFileSync(path.join(Folder, "savedat.tvk")).equals(Old));
    assert.deepEqual(fs.readdirSync(Folder), ["savedat.tvk"]);
    assert.deepEqual(fs.readdirSync(Other), []);
    assert.match(await Tab.$eval("#status", (F) => F.textContent), /^（変更あり）/);

    await WriteInto(Desk, Tab, Folder);
    assert.match((await S.Answer(Tab)).text, /^データを書き換えました。/);
    const Written = fs.readFileSync(path.join(Folder, "savedat.tvk"));
    assert.equal(Written.readUInt16LE(13372 + 64 + 12), 4321);
    assert.ok(fs.readFileSync(path.join(Folder, "savedat.BAK")).equals(Old));
  } finally {
    await Browser.close();
    await Server.close();
    await Desk.close();
  }
});

// A save dropped onto the page from the user's folder is written where it
// lies: Chromium's drop carries the file's handle, so the write goes in
// place with the backup beside it, as after ファイル読み込み. Firefox's drop
// gives the file only: the save and the backup are downloads.
test("a dropped save is written where the browser lets it", async () => {
  const Old = fs.readFileSync(S.Sample);
  const Folder = GameFolder();
  const Downloads = S.TempDir();
  const Desk = InPlace ? await S.Desktop() : null;
  const Browser = InPlace ? await S.LaunchOnDesktop(Desk) : await S.Launch(Downloads);
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url, Downloads);
    await S.DropFile(Tab, path.join(Folder, "savedat.tvk"));
    await Tab.waitForFunction(() => document.querySelectorAll("#names option").length === 38);
    await Tab.click(Cell(3, 1));
    await Tab.keyboard.type("2024");
    await Tab.keyboard.press("Enter");
    if (InPlace) await WriteInto(Desk, Tab, Folder);
    else await Tab.click("#write");
    const Said = (await S.Answer(Tab)).text;
    assert.match(Said, /^データを書き換えました。/);
    assert.equal(/ダウンロードしました/.test(Said), !InPlace);

    const Dir = S.TempDir();
    const Copy = path.join(Dir, "savedat.tvk");
    fs.copyFileSync(S.Sample, Copy);
    const Field = (await Tab.evaluate(() => window.Mired.Core("MiredTable", 0).fields[1].name));
    S.RunCli("set", "countries", Copy, "3", Field + "=2024");
    const Out = InPlace ? Folder : Downloads;
    assert.ok((await S.WaitForFile(path.join(Out, "savedat.tvk"))).equals(fs.readFileSync(Copy)));
    assert.ok((await S.WaitForFile(path.join(Out, "savedat.BAK"))).equals(Old));
    if (!InPlace) assert.ok(fs.readFileSync(path.join(Folder, "savedat.tvk")).equals(Old));
  } finally {
    await Browser.close();
    await Server.close();
    if (Desk) await Desk.close();
  }
});
