// Ctrl+C of a block of the table puts it on the clipboard as a spreadsheet
// takes it (a tab between cells, a line end after each row), and Ctrl+V of
// that text elsewhere in the table sets the same values there, as one step
// that one undo takes back. The clipboard is the browser's own, reached only
// by the keys a user presses.
import assert from "node:assert/strict";
import {test} from "node:test";

import * as S from "./support.mjs";

const Cell = (Row, Column) => "#table tbody tr:nth-child(" + (Row + 1) + ") td:nth-child(" + (Column + 1) + ")";

async function Block(Tab, Top, Left, Bottom, Right) {
  const Rows = [];
  for (let Row = Top; Row <= Bottom; ++Row) {
    const Cells = [];
    for (let Column = Left; Column <= Right; ++Column)
      Cells.push(await Tab.$eval(Cell(Row, Column), (Td) => Td.textContent));
    Rows.push(Cells);
  }
  return Rows;
}

test("a block copied with Ctrl+C pastes back with Ctrl+V, one undo", async () => {
  const Browser = await S.Launch();
  const Server = await S.Serve();
  try {
    const Tab = await S.Open(Browser, Server.url);
    await S.LoadFile(Tab, S.Sample);
    await Tab.click('input[name="kind"][value="1"]');
    await Tab.waitForFunction(() => document.querySelectorAll("#table tbody tr").length === 255);

    // Three rows of two value columns, and with them the name column.
    const Copied = await Block(Tab, 2, 3, 4, 4);
    await Tab.click(Cell(2, 3));
    await Tab.keyboard.down("Shift");
    await Tab.click(Cell(4, 4));
    await Tab.keyboard.up("Shift");
    await S.Chord(Tab, "KeyC");
    assert.equal(await S.PasteIntoSheet(Tab), Copied.map((Row) => Row.join("\t") + "\n").join(""));
    await Tab.click(Cell(2, 1));
    await Tab.keyboard.down("Shift");
    await Tab.click(Cell(3, 2));
    await Tab.keyboard.up("Shift");
    await S.Chord(Tab, "KeyC");
    const Named = await Block(Tab, 2, 1, 3, 2);
    assert.equal(await S.PasteIntoSheet(Tab), Named.map((Row) => Row.join("\t") + "\n").join(""));

    // The value block again, pasted at row 40: the same texts there.
    await Tab.click(Cell(2, 3));
    await Tab.keyboard.down("Shift");
    await Tab.click(Cell(4, 4));
    await Tab.keyboard.up("Shift");
    await S.Chord(Tab, "KeyC");
    const Before = await Block(Tab, 40, 3, 42, 4);
    assert.notDeepEqual(Before, Copied);
    await Tab.click(Cell(40, 3));
    await S.Chord(Tab, "KeyV");
    await Tab.waitForFunction((At, Text) => document.querySelector(At).textContent === Text, {}, Cell(42, 4),
                             Copied[2][1]);
    assert.deepEqual(await Block(Tab, 40, 3, 42, 4), Copied);
    await Tab.select("#names", "41");
    assert.equal(await Tab.$eval('#boxes input[data-column="1"]', (Input) => Input.value), Copied[1][0]);

    // The paste is one step.
    await S.Chord(Tab, "KeyZ");
    assert.deepEqual(await Block(Tab, 40, 3, 42, 4), Before);
    assert.equal(await Tab.$eval("#undo", (Button) => Button.disabled), true);
  } finally {
    await Browser.close();
    await Server.close();
  }
});
