// Who else can read the page's storage: opened from disk, the page shares
// the browser's storage with every other local HTML file (Chromium gives
// all file: URLs one origin), so the page keeps no history there.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {test} from "node:test";
import {pathToFileURL} from "node:url";

import * as S from "./support.mjs";

// What another HTML file, opened from another folder of the disk, finds in
// the page's database of saved files: the names of the files in it.
const Snoop = `<!doctype html><meta charset="utf-8"><title>other</title><script>
window.Found = new Promise((Resolve) => {
  const Open = indexedDB.open("/home/web_user/.local");
  Open.onerror = () => Resolve({error: String(Open.error)});
  Open.onupgradeneeded = () => {};
  Open.onsuccess = () => {
    const Db = Open.result;
    if (!Db.objectStoreNames.contains("FILE_DATA")) return Resolve({names: []});
    const Keys = Db.transaction("FILE_DATA").objectStore("FILE_DATA").getAllKeys();
    Keys.onsuccess = () => Resolve({names: Keys.result.map(String)});
    Keys.onerror = () => Resolve({error: String(Keys.error)});
  };
});
</script>`;

async function Found(Browser, Url) {
  const Tab = await Browser.newPage();
  await Tab.goto(Url);
  const Result = await Tab.evaluate(() => window.Found);
  await Tab.close();
  return Result;
}

test("another local HTML file finds no saves in the page's storage", async () => {
  const PageFolder = S.TempDir();
  const OtherFolder = S.TempDir();
  const Page = path.join(PageFolder, "mired.html");
  fs.copyFileSync(S.Page, Page);
  const Other = path.join(OtherFolder, "other.html");
  fs.writeFileSync(Other, Snoop);
  const Browser = await S.Launch();
  const Server = await S.Serve();
  try {
    // From disk: the load keeps its version of the day for this visit only,
    // and the history says why.
    const Tab = await S.Open(Browser, pathToFileURL(Page).href);
    await S.LoadFile(Tab, S.Sample);
    await Tab.click("#history");
    await Tab.waitForSelector("#box[open]");
    assert.match(await Tab.$eval("#box-text", (P) => P.textContent),
                 /ファイルから開いたページの履歴は、このページを閉じるまでです。/);
    assert.ok((await Tab.$$("#box-list button")).length >= 1, "the visit's version is listed");
    await S.Answer(Tab, "キャンセル");
    const FromDisk = await Found(Browser, pathToFileURL(Other).href);
    assert.ok(!FromDisk.names || !FromDisk.names.some((Name) => Name.includes("history")),
              "another file read " + JSON.stringify(FromDisk));

    // Served, the page keeps its history in its own origin's storage.
    const Served = await S.Open(Browser, Server.url);
    await S.LoadFile(Served, S.Sample);
    await Served.click("#history");
    await Served.waitForSelector("#box[open] #box-list button");
    await S.Answer(Served, "キャンセル");
    const Again = await Found(Browser, pathToFileURL(Other).href);
    assert.ok(!Again.names || !Again.names.some((Name) => Name.includes("history")),
              "another file read " + JSON.stringify(Again));
  } finally {
    await Browser.close();
    await Server.close();
  }
});
