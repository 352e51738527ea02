// Bad input: a short file, a file too large to load (the same cap as
// mired-cli's), a file that is no save, a paste of 10 MB. Each gets a clear
// message, nothing is written, and the page answers at once afterwards.
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {test} from "node:test";

import * as S from "./support.mjs";

async function Responsive(Tab) {
  const Started = Date.now();
  assert.equal(await Tab.evaluate(() => 1 + 1), 2);
  return Date.now() - Started;
}

test("bad input gets a clear message, writes nothing, and leaves the page responsive", async () => {
  const Dir = S.TempDir();
  const Downloads = S.TempDir();
  const Short = path.join(Dir, "short.tvk");
  fs.writeFileSync(Short, fs.readFileSync(S.Sample).subarray(0, 100));
  const Text = path.join(Dir, "notes.txt");
  fs.writeFileSync(Text, "これはセーブデータではありません\n");
  const Huge = path.join(Dir, "huge.tvk");
  fs.closeSync(fs.openSync(Huge, "w"));
  fs.truncateSync(Huge, 2 ** 31); // one byte past the longest file an image holds

  // mired-cli refuses the same file with the same words.
  let CliSaid = "";
  try {
    S.RunCli("list", "countries", Huge);
  } catch (Error) {
    CliSaid = String(Error.stderr);
  }
  assert.match(CliSaid, /は大きすぎて読み込めません/);

  const Browser = await S.Launch(Downloads);
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url, Downloads);
    const Load = async (File) => {
      const Input = await Tab.$("#open-file");
      await Input.uploadFile(File);
      // Not awaited: the load waits for the message box the test answers.
      Tab.evaluate(() => window.Mired.Load(document.getElementById("open-file").files[0])).catch(() => {});
    };

    await Load(Huge);
    assert.deepEqual(await S.Answer(Tab),
                     {caption: "Tavrokan～Miredal～", text: "ﾌｧｲﾙ huge.tvk は大きすぎて読み込めません"});
    await Responsive(Tab);
    assert.equal(await Tab.$eval("#write", (Button) => Button.disabled), true);

    await Load(Short);
    assert.deepEqual(await S.Answer(Tab), {
      caption: "Tavrokan～Miredal～",
      text: "このファイルは 100 バイトです。セーブデータには 15804 バイトが必要です。セーブデータではないかもしれません。",
    });
    await Tab.click('input[name="kind"][value="1"]');
    assert.equal((await S.Answer(Tab)).text,
                 "このファイルは 100 バイトです。セーブデータには 13370 バイトが必要です。セーブデータではないかもしれません。");

    await Load(Text);
    assert.match((await S.Answer(Tab)).text, /^このファイルは 49 バイトです。/);

    // A text that is no number, typed into a cell, and a paste of 10 MB.
    await Load(S.Sample);
    await Tab.waitForFunction(() => document.querySelectorAll("#table tbody tr").length === 255);
    await Tab.click("#table tbody tr:nth-child(1) td:nth-child(3)");
    await Tab.keyboard.type("12a");
    await Tab.keyboard.press("Enter");
    assert.deepEqual(await S.Answer(Tab), {caption: "入力確認", text: "0 鳴海ソウ 年齢: '12a' は整数ではありません"});
    await Tab.keyboard.press("Escape");
    const Block = ("1\t".repeat(15) + "1\n").repeat(330000);
    assert.ok(Block.length >= 10 * 1024 * 1024);
    await S.CopyFromSheet(Tab, Block);
    await Tab.click("#table tbody tr:nth-child(1) td:nth-child(3)");
    await S.Chord(Tab, "KeyV");
    const Said = await S.Answer(Tab);
    assert.equal(Said.caption, "入力確認");
    assert.match(Said.text, /貼り付ける範囲が表からはみ出します。/);
    await Responsive(Tab);
    assert.deepEqual(await Tab.evaluate(() => window.Mired.Core("MiredState", 1)),
                     {canUndo: false, canRedo: false, unwritten: false});
  } finally {
    await Browser.close();
    await Server.close();
  }
  assert.deepEqual(fs.readdirSync(Downloads), []);
  fs.rmSync(Dir, {recursive: true});
});
