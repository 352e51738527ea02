// The page's two speed goals, in headless Chromium and Firefox (Debian's):
//  - from opening mired.html to the record list of a loaded save, against
//    the same browser showing a bare page with one table of 255 rows: goal
//    at most 1.5 times;
//  - an edit round trip (a value typed into a box, the table's cell and
//    the box shown anew, layout included): goal under one frame, 16 ms.
//
// Both pages are served from one server on the loopback and opened side by
// side in one run, each round in a new tab of the same browser, the order
// of the two turned every round (A B, B A, ...), after one round that is
// not counted (the browser's first tab pays for its own start). Each time
// is taken in the page's own clock, from the start of the navigation to the
// moment the list (or the table) is there and laid out, by a script the
// driver puts into every new document before the page's own: it hands the
// save to the page as a picked file the moment the page can take one, so
// that neither page waits for the driver's round trips. Medians, with the
// quartiles for the spread; the page's own marks say where its time goes.
// Prints the figures; a goal missed is a finding, not a failure.
//   node bench/web_page.mjs PAGE SAVE [ROUNDS]
// MIRED_BROWSERS (e.g. "firefox") names the browsers, both unless set.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {createRequire} from "node:module";

const require = createRequire(import.meta.url);
const puppeteer = require("puppeteer-core");
const [Page, Save, RoundsText] = process.argv.slice(2);
const Rounds = Number(RoundsText || 21);

const Bare = "<!DOCTYPE html><html lang=ja><head><meta charset=utf-8><title>bare</title></head><body><table>" +
  Array.from({length: 255}, (_, I) => "<tr><td>" + I + "</td><td>名前" + I + "</td>" +
    "<td>1</td>".repeat(11) + "</tr>").join("") + "</table></body></html>";

// Runs in every new document before its own scripts: takes the time at
// which the document shows what it is for (the bare page: its 255 rows;
// mired.html: the 38 countries of the sample in the record list, after the
// save was given as soon as the page said it was ready).
function Watcher(Save) {
  const Rows = document.getElementsByTagName("tr");
  let Given = false;
  const Watch = new MutationObserver(() => {
    const Body = document.body;
    if (!Body) return;
    if (Body.dataset.ready === "1" && !Given) {
      Given = true;
      const Bytes = Uint8Array.from(atob(Save), (C) => C.charCodeAt(0));
      window.Mired.Load(new File([Bytes], "savedat.tvk"));
    }
    const Names = document.getElementById("names");
    const Shown = Names ? Names.options.length === 38 : Rows.length === 255;
    if (!Shown) return;
    Watch.disconnect();
    const Found = performance.now();
    void Body.offsetHeight; // style and layout of what is shown
    window.BenchShown = performance.now();
    performance.measure("layout", {start: Found, end: window.BenchShown});
  });
  Watch.observe(document, {childList: true, subtree: true, attributes: true, attributeFilter: ["data-ready"]});
}

function Quantile(List, Q) {
  const Sorted = [...List].sort((A, B) => A - B);
  return Sorted[Math.min(Sorted.length - 1, Math.floor(Q * Sorted.length))];
}
const Median = (List) => Quantile(List, 0.5);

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

// One opening of Url in a new tab: the time to shown, and the page's marks.
async function Open(Launched, Url, SaveBytes) {
  const Tab = await Launched.newPage();
  try {
    await Tab.evaluateOnNewDocument(Watcher, SaveBytes);
    await Tab.goto(Url, {waitUntil: "domcontentloaded"});
    await Tab.waitForFunction(() => window.BenchShown !== undefined, {polling: 5});
    return await Tab.evaluate(() => {
      const Navigation = performance.getEntriesByType("navigation")[0];
      return {
        shown: window.BenchShown,
        steps: {
          "response end": Navigation.responseEnd,
          "parsed": Navigation.domInteractive,
          ...Object.fromEntries(performance.getEntriesByType("mark").map((Mark) => [Mark.name, Mark.startTime])),
          "laid out (layout": performance.getEntriesByName("layout")[0].duration,
        },
      };
    });
  } finally {
    await Tab.close();
  }
}

// The edit round trip, in the page's own clock.
async function RoundTrips(Launched, Url, SaveBytes) {
  const Tab = await Launched.newPage();
  try {
    await Tab.goto(Url);
    await Tab.waitForFunction(() => document.body.dataset.ready === "1");
    await Tab.evaluate(async (Data) => {
      const Bytes = Uint8Array.from(atob(Data), (C) => C.charCodeAt(0));
      await window.Mired.Load(new File([Bytes], "savedat.tvk"));
    }, SaveBytes);
    await Tab.select("#names", "3");
    return await Tab.evaluate(async (Count) => {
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
  } finally {
    await Tab.close();
  }
}

async function Measure(Browser, Url) {
  const Launched = await Launch(Browser);
  const SaveBytes = fs.readFileSync(Save).toString("base64");
  const Times = {page: [], bare: []};
  const Steps = {page: {}, bare: {}};
  try {
    for (let Round = -1; Round < Rounds; ++Round) {
      const Order = Round % 2 === 0 ? ["page", "bare"] : ["bare", "page"];
      for (const Which of Order) {
        const Result = await Open(Launched, Url[Which], SaveBytes);
        if (Round < 0) continue;
        Times[Which].push(Result.shown);
        for (const [Name, At] of Object.entries(Result.steps))
          (Steps[Which][Name] = Steps[Which][Name] || []).push(At);
      }
    }
    const Trips = await RoundTrips(Launched, Url.page, SaveBytes);
    return {Times, Steps, Trips};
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
const Ms = (Value) => Value.toFixed(0);
try {
  console.log("mired.html: " + fs.statSync(Page).size + " bytes; " + Rounds + " rounds; load average " +
              os.loadavg().map((Load) => Load.toFixed(1)).join(" "));
  for (const Browser of (process.env.MIRED_BROWSERS || "chromium firefox").split(/[ ,]+/).filter(Boolean)) {
    const {Times, Steps, Trips} = await Measure(Browser, {page: Base + "/mired.html", bare: Base + "/bare.html"});
    const Open = Median(Times.page), Plain = Median(Times.bare);
    // The ratio of each round's pair, for its spread.
    const Ratios = Times.page.map((Time, I) => Time / Times.bare[I]);
    const Ratio = Open / Plain;
    console.log(Browser + ": open to record list " + Ms(Open) + " ms (quartiles " + Ms(Quantile(Times.page, 0.25)) +
                "-" + Ms(Quantile(Times.page, 0.75)) + "), bare 255-row table " + Ms(Plain) + " ms (" +
                Ms(Quantile(Times.bare, 0.25)) + "-" + Ms(Quantile(Times.bare, 0.75)) + "): " + Ratio.toFixed(2) +
                "x (rounds " + Quantile(Ratios, 0.25).toFixed(2) + "-" + Quantile(Ratios, 0.75).toFixed(2) +
                ") (goal <= 1.5x) " + (Ratio <= 1.5 ? "met" : "MISSED"));
    // Where the time goes: the median of each step, from the navigation's start.
    for (const Which of ["page", "bare"])
      console.log(Browser + ":   " + (Which === "page" ? "mired.html" : "bare page") + ": " +
                  Object.entries(Steps[Which]).map(([Name, List]) => [Name, Median(List)])
                    .sort((A, B) => A[1] - B[1] + (A[0].startsWith("laid") ? 1e9 : 0) - (B[0].startsWith("laid") ? 1e9 : 0))
                    .map(([Name, At]) => Name + " " + Ms(At) + (Name.startsWith("laid") ? " ms)" : ""))
                    .join(", "));
    console.log(Browser + ": edit round trip median " + Median(Trips).toFixed(2) + " ms, max " +
                Math.max(...Trips).toFixed(2) + " ms (goal < 16 ms) " + (Median(Trips) < 16 ? "met" : "MISSED"));
  }
} finally {
  Server.close();
}
