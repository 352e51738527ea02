// The history of versions in the page's own storage (kept over a reload),
// restored and cleared; export and import as mired-cli writes and reads.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {test} from "node:test";

import * as S from "./support.mjs";

const Cells = (Tab) => Tab.evaluate(() => window.Mired.Core("MiredTable", 0).cells);

async function Edit(Tab, Record, Column, Text) {
  await Tab.click("#table tbody tr:nth-child(" + (Record + 1) + ") td:nth-child(" + (Column + 3) + ")");
  await Tab.keyboard.type(Text);
  await Tab.keyboard.press("Enter");
}

test("versions are kept over a reload, restored and cleared", async () => {
  const Downloads = S.TempDir();
  const Browser = await S.Launch(Downloads);
  const Server = await S.Serve();
  try {
    let Tab = await S.Open(Browser, Server.url, Downloads);
    await S.LoadFile(Tab, S.Sample);
    const Original = await Cells(Tab);
    await Edit(Tab, 1, 0, "4321");
    await Tab.click("#write");
    assert.match((await S.Answer(Tab)).text, /^データを書き換えました。/);

    // The version the write came after survives a reload of the page.
    await Tab.close();
    Tab = await S.Open(Browser, Server.url, Downloads);
    await S.LoadFile(Tab, S.Sample);
    await Edit(Tab, 2, 0, "1111");
    await Tab.click("#write");
    await S.Answer(Tab);
    await Tab.click("#history");
    await Tab.waitForSelector("#box[open] #box-list button");
    const Listed = await Tab.$$eval("#box-list button", (Buttons) => Buttons.map((B) => B.value));
    assert.ok(Listed.length >= 1, "no version listed");
    // The oldest is the sample as it was: written back, and loaded again.
    await Tab.evaluate((Value) => document.getElementById("box").close(Value), Listed[Listed.length - 1]);
    assert.match((await S.Answer(Tab)).text, /^データを書き換えました。/);
    assert.deepEqual(await Cells(Tab), Original);

    await Tab.click("#history");
    await Tab.waitForSelector("#box[open]");
    await Tab.evaluate(() => document.getElementById("box").close("履歴を消す"));
    assert.equal((await S.Answer(Tab, "はい")).text, "この保存データの履歴をすべて消しますか？");
    assert.equal((await S.Answer(Tab)).text, "履歴を消しました。");
    await Tab.click("#history");
    await Tab.waitForSelector("#box[open]");
    assert.match(await Tab.$eval("#box-text", (P) => P.textContent), /^この保存データの履歴はまだありません。/);
    await S.Answer(Tab, "キャンセル");
  } finally {
    await Browser.close();
    await Server.close();
  }
});

test("export and import as mired-cli writes and reads them", async () => {
  const Downloads = S.TempDir();
  const Browser = await S.Launch(Downloads);
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url, Downloads);
    await S.LoadFile(Tab, S.Sample);
    await Tab.click('input[name="kind"][value="1"]');
    await Tab.click("#export-json");
    await Tab.click("#export-csv");
    const Json = await S.WaitForFile(path.join(Downloads, "savedat.json"));
    const Csv = await S.WaitForFile(path.join(Downloads, "savedat-warlords.csv"));
    assert.equal(Json.toString(), S.RunCli("export", "--format", "json", S.Sample));
    const CliCsv = path.join(S.TempDir(), "out.csv");
    fs.writeFileSync(CliCsv, S.RunCli("export", "--format", "csv", "--table", "warlords", S.Sample));
    assert.equal(Csv.toString(), "\uFEFF" + fs.readFileSync(CliCsv, "utf8").replace(/^\uFEFF/, ""));

    const Data = path.join(S.TempDir(), "data.csv");
    const Import = async (Text) => {
      fs.writeFileSync(Data, Text);
      const [Chooser] = await Promise.all([Tab.waitForFileChooser(), Tab.click("#import")]);
      await Chooser.accept([Data]);
      return S.Answer(Tab);
    };
    // Refused data: the page says what mired-cli import says, fault by fault.
    const Faulty = "index,Age,Politics\n3,300,x\n4,40,\n";
    const Refused = await Import(Faulty);
    let CliSaid = "";
    try {
      S.RunCli("import", "--dry-run", "--table", "warlords", S.Sample, Data);
    } catch (Error) {
      CliSaid = String(Error.stderr);
    }
    assert.equal(Refused.caption, "入力確認");
    assert.equal(Refused.text, CliSaid.trim().split("\n").map((Line) => Line.replace(/^mired-cli: /, "")).join("\n"));
    assert.match(Refused.text, /^warlords\[3\]\.Age: 値が無効です。有効値は（0～255）です。\n/);
    assert.equal((await Import("\uFEFFindex,name,Age,Politics\n3,x,40,41\n")).text,
                 "2 個の値を取り込みました。ファイル書き込みで保存されます。");
    const Record = (await Tab.evaluate(() => window.Mired.Core("MiredTable", 1).cells))[3];
    assert.deepEqual(Record.slice(0, 2), ["40", "41"]);
  } finally {
    await Browser.close();
    await Server.close();
  }
});
