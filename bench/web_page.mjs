// The page's two speed goals, in headless Chromium and Firefox (Debian's):
//  - from opening mired.html to the record list of a loaded save, against
//    the same browser showing a bare page with one table of 255 rows,
//    side by side in turns (A B A B), medians: goal at most 1.5 times;
//  - an edit round trip (a value typed into a box, the table's cell and
//    the box shown anew, layout included): goal under one frame, 16 ms.
// Prints the figures; a goal missed is a finding, not a failure.
//   node bench/web_page.mjs PAGE SAVE [ROUNDS]
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {createRequire} from "node:module";

const require = createRequire(import.meta.url);
const puppeteer = require("puppeteer-core");
const [Page, Save, RoundsText] = process.argv.slice(2);
const Rounds = Number(RoundsText || 15);

const Bare = "<!DOCTYPE html><html lang=ja><head><meta charset=utf-8><title>bare</title></head><body><table>" +
  Array.from({length: 255}, (_, I) => "<tr><td>" + I + "</td><td>名前" + I + "</td>" +
    "<td>1</td>".repeat(11) + "</tr>").join("") + "</table></body></html>";

function Median(List) {
  const Sorted = [...List].sort((A, B) => A - B);
  return Sorted[Math.floor(Sorted.length / 2)];
}

async function Launch(Browser) {
  const Profile = fs.mkdtempSync(path.join(os.tmpdir(), "mired-bench-"));
  if (Browser === "firefox")
    return puppeteer.launch({browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true,
                             userDataDir: Profile});
  const Args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.geteuid() === 0) Args.push("--no-sandbox");
  return puppeteer.launch({executablePath: "/usr/bin/chromium", headless: true, args: Args, userDataDir: Profile});
}

async function Measure(Browser, Url) {
  const Launched = await Launch(Browser);
  const SaveBytes = fs.readFileSync(Save).toString("base64");
  const Open = [], Plain = [];
  try {
    for (let Round = 0; Round < Rounds; ++Round) {
      for (const Which of ["page", "bare"]) {
        const Tab = await Launched.newPage();
        const Started = Date.now();
        if (Which === "page") {
          await Tab.goto(Url.page);
          await Tab.waitForFunction(() => document.body.dataset.ready === "1", {polling: "mutation"});
          // The load starts as a picked file would; the list shown ends it.
          await Tab.evaluate((Data) => {
            const Bytes = Uint8Array.from(atob(Data), (C) => C.charCodeAt(0));
            window.Mired.Load(new File([Bytes], "savedat.tvk"));
          }, SaveBytes);
          await Tab.waitForFunction(() => document.getElementById("names").options.length === 38,
                                    {polling: "mutation"});
          Open.push(Date.now() - Started);
        } else {
          await Tab.goto(Url.bare);
          await Tab.waitForFunction(() => document.querySelectorAll("tr").length === 255,
                                    {polling: "mutation"});
          Plain.push(Date.now() - Started);
        }
        await Tab.close();
      }
    }
    // The round trip, in the page's own clock.
    const Tab = await Launched.newPage();
    await Tab.goto(Url.page);
    await Tab.waitForFunction(() => document.body.dataset.ready === "1");
    await Tab.evaluate(async (Data) => {
      const Bytes = Uint8Array.from(atob(Data), (C) => C.charCodeAt(0));
      await window.Mired.Load(new File([Bytes], "savedat.tvk"));
    }, SaveBytes);
    await Tab.select("#names", "3");
    const Trips = await Tab.evaluate(async (Count) => {
      const Box = document.querySelector('#boxes input[data-column="0"]');
      const Cell = document.querySelector("#table tbody tr:nth-child(4) td:nth-child(3)");
      const Times = [];
      for (let I = 0; I < Count; ++I) {
        const Text = String(100 + I);
        const Started = performance.now();
        Box.value = Text;
        Box.dispatchEvent(new Event("change"));
        while (Cell.textContent !== Text) await Promise.resolve();
        void document.body.offsetHeight; // style and layout of both views
        Times.push(performance.now() - Started);
      }
      return Times;
    }, 60);
    return {open: Median(Open), bare: Median(Plain), trip: Median(Trips), tripMax: Math.max(...Trips)};
  } finally {
    await Launched.close();
  }
}

const Server = http.createServer((Request, Response) => {
  Response.writeHead(200, {"Content-Type": "text/html; charset=utf-8"});
  Response.end(Request.url === "/bare.html" ? Bare : fs.readFileSync(Page));
});
await new Promise((Resolve) => Server.listen(0, "127.0.0.1", Resolve));
const Base = "http://127.0.0.1:" + Server.address().port;
try {
  for (const Browser of ["chromium", "firefox"]) {
    const R = await Measure(Browser, {page: Base + "/mired.html", bare: Base + "/bare.html"});
    const Ratio = R.open / R.bare;
    console.log(Browser + ": open to record list " + R.open + " ms, bare 255-row table " + R.bare +
                " ms: " + Ratio.toFixed(2) + "x (goal <= 1.5x) " + (Ratio <= 1.5 ? "met" : "MISSED"));
    console.log(Browser + ": edit round trip median " + R.trip.toFixed(2) + " ms, max " +
                R.tripMax.toFixed(2) + " ms (goal < 16 ms) " + (R.trip < 16 ? "met" : "MISSED"));
  }
} finally {
  Server.close();
}
