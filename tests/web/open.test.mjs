// A save dropped onto the page loads as ファイル読み込み loads it; the table
// sorts by a column (numbers as numbers, again for the other way) and keeps
// the rows whose name contains what is typed (kana of either width alike).
import assert from "node:assert/strict";
import {test} from "node:test";

import * as S from "./support.mjs";

test("a dropped save loads; the table sorts and filters", async () => {
  const Browser = await S.Launch();
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url);
    await S.DropFile(Tab, S.Sample);
    await Tab.waitForFunction(() => document.querySelectorAll("#names option").length === 38);
    assert.match(await Tab.$eval("#status", (F) => F.textContent), /^savedat\.tvk/);

    const Column = (N) => Tab.$$eval("#table tbody tr", (Rows, At) => Rows.map((R) => R.cells[At].textContent), N);
    await Tab.click("#table thead th:nth-child(3)");
    const Up = (await Column(2)).map(Number);
    assert.deepEqual(Up, [...Up].sort((A, B) => A - B));
    await Tab.click("#table thead th:nth-child(3)");
    const Down = (await Column(2)).map(Number);
    assert.deepEqual(Down, [...Up].sort((A, B) => B - A));

    await Tab.type("#filter", "そら");
    assert.deepEqual(await Column(1), ["ソラ国"]);
    await Tab.$eval("#filter", (Input) => { Input.value = "ﾐﾚﾀﾞﾙ"; Input.dispatchEvent(new Event("input")); });
    assert.deepEqual(await Column(1), ["ﾐﾚﾀﾞﾙ"]);
  } finally {
    await Browser.close();
    await Server.close();
  }
});

// The page is a view of the one document: an edit of the countries and one
// of the warlords are two steps of one history, undone from either table.
test("one undo history across both tables", async () => {
  const Browser = await S.Launch();
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url);
    await S.LoadFile(Tab, S.Sample);
    const Cell = "#table tbody tr:nth-child(2) td:nth-child(3)";
    const Before = await Tab.$eval(Cell, (Td) => Td.textContent);
    await Tab.click(Cell);
    await Tab.keyboard.type("1234");
    await Tab.keyboard.press("Enter");
    await Tab.click('input[name="kind"][value="1"]');
    const WarlordBefore = await Tab.$eval(Cell, (Td) => Td.textContent);
    await Tab.click(Cell);
    await Tab.keyboard.type("77");
    await Tab.keyboard.press("Enter");
    assert.equal(await Tab.$eval(Cell, (Td) => Td.textContent), "77");
    await Tab.click("#undo");
    assert.equal(await Tab.$eval(Cell, (Td) => Td.textContent), WarlordBefore);
    await Tab.click("#undo");
    assert.equal(await Tab.$eval("#undo", (Button) => Button.disabled), true);
    await Tab.click('input[name="kind"][value="0"]');
    assert.equal(await Tab.$eval(Cell, (Td) => Td.textContent), Before);
    await Tab.click("#redo");
    assert.equal(await Tab.$eval(Cell, (Td) => Td.textContent), "1234");
    assert.match(await Tab.$eval("#status", (F) => F.textContent), /^（変更あり）/);
  } finally {
    await Browser.close();
    await Server.close();
  }
});
