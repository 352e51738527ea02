// The page sends nothing anywhere: opened from a server or from disk, it
// loads, edits, writes and exports with no request but its own load, and
// its policy stops a request a script would make.
import assert from "node:assert/strict";
import {pathToFileURL} from "node:url";
import {test} from "node:test";

import * as S from "./support.mjs";

// Every request the browser makes for the tab, but those that never leave
// it (the page's own blobs and data).
function Watch(Tab) {
  const Seen = [];
  Tab.on("request", (Request) => {
    const Url = Request.url();
    if (!Url.startsWith("blob:") && !Url.startsWith("data:")) Seen.push(Url);
  });
  return Seen;
}

async function Use(Tab) {
  await S.LoadFile(Tab, S.Sample);
  await Tab.waitForFunction(() => document.querySelectorAll("#table tbody tr").length === 38);
  await Tab.click("#table tbody tr:nth-child(2) td:nth-child(3)");
  await Tab.keyboard.type("123");
  await Tab.keyboard.press("Enter");
  await Tab.click("#export-json");
  await Tab.click("#write");
  await S.Answer(Tab);
}

test("the page makes no request, served or opened from disk", async () => {
  const Browser = await S.Launch();
  const Server = await S.Serve();
  try {
    const Tab = await Browser.newPage();
    const Seen = Watch(Tab);
    await Tab.goto(Server.url);
    await Tab.waitForSelector("body[data-ready='1']");
    await Use(Tab);
    // A request made by a script is refused by the page's policy.
    const Refused = await Tab.evaluate((Url) => fetch(Url).then(() => false, () => true),
                                       Server.url.replace("mired.html", "leak"));
    assert.equal(Refused, true);
    await new Promise((Resolve) => setTimeout(Resolve, 500));
    assert.deepEqual(Seen, [Server.url]);
    assert.deepEqual(Server.requests, ["/mired.html"]);

    const FromDisk = await Browser.newPage();
    const SeenThere = Watch(FromDisk);
    const Url = pathToFileURL(S.Page).href;
    await FromDisk.goto(Url);
    await FromDisk.waitForSelector("body[data-ready='1']");
    await Use(FromDisk);
    assert.deepEqual(await FromDisk.$$eval("#names option", (Options) => Options.slice(0, 3).map((O) => O.textContent)),
                     ["表川", "能登丘", "ソラ国"]);
    await new Promise((Resolve) => setTimeout(Resolve, 500));
    // (Firefox does not report the load of a file: URL; Chromium does.)
    assert.deepEqual(SeenThere.filter((Seen) => Seen !== Url), []);
    assert.deepEqual(Server.requests, ["/mired.html"]);
  } finally {
    await Browser.close();
    await Server.close();
  }
});
