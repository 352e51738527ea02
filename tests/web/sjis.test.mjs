// Every one- and two-byte input, as a warlord's name, decodes in the page
// exactly as mired-cli decodes it (the page's own decoder, never the
// browser's): 258 saves of 255 names each, one input a name.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {test} from "node:test";

import * as S from "./support.mjs";

const First = 2150, Size = 44, Count = 255;

function Inputs() {
  const All = [];
  for (let B = 0; B < 256; ++B) All.push([B]);
  for (let A = 0; A < 256; ++A) for (let B = 0; B < 256; ++B) All.push([A, B]);
  return All;
}

test("all 65,792 one- and two-byte names decode as mired-cli decodes them", async () => {
  const Sample = fs.readFileSync(S.Sample);
  const All = Inputs();
  assert.equal(All.length, 65792);
  const Dir = S.TempDir();
  const Saves = [];
  for (let At = 0; At < All.length; At += Count) {
    const Save = Buffer.from(Sample);
    All.slice(At, At + Count).forEach((Input, Record) => {
      Save.fill(0, First + Record * Size, First + Record * Size + 14);
      Buffer.from(Input).copy(Save, First + Record * Size);
    });
    const File = path.join(Dir, "save" + Saves.length + ".tvk");
    fs.writeFileSync(File, Save);
    Saves.push(File);
  }
  const Expected = Saves.map((File) =>
    JSON.parse(S.RunCli("export", "--format", "json", "--table", "warlords", File))
      .warlords.map((Record) => Record.name));

  const Browser = await S.Launch();
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url);
    const Got = [];
    for (const File of Saves) {
      const Bytes = Array.from(fs.readFileSync(File));
      Got.push(await Tab.evaluate(async (Data) => {
        await window.Mired.Load(new File([new Uint8Array(Data)], "savedat.tvk"));
        return window.Mired.Core("MiredTable", 1).names;
      }, Bytes));
    }
    let Differ = 0;
    Got.forEach((Names, Save) => Names.forEach((Name, Record) => {
      if (Name !== Expected[Save][Record] && Differ++ < 10)
        console.error("input", All[Save * Count + Record], JSON.stringify(Name),
                      "mired-cli:", JSON.stringify(Expected[Save][Record]));
    }));
    assert.equal(Differ, 0);
    // And the browser's own decoder would not do: it differs on some of them.
    const Browsers = await Tab.evaluate(() => new TextDecoder("shift_jis").decode(new Uint8Array([0x80])));
    assert.notEqual(Browsers, Got[0][0x80]);
  } finally {
    await Browser.close();
    await Server.close();
  }
});
