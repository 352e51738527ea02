// What the page's tests share: the browsers (Debian's, headless, driven by
// puppeteer-core, which downloads none; Chromium also with its window on a
// desktop of its own, where its file pickers and prompts are answered), a
// static server on the loopback, the page opened from it or from disk, the
// clipboard as a spreadsheet fills and takes it, and mired-cli.
import {execFile, execFileSync, spawn} from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {createRequire} from "node:module";
import {promisify} from "node:util";

const require = createRequire(import.meta.url);
const puppeteer = require("puppeteer-core");

export const Page = process.env.MIRED_PAGE;
export const Cli = process.env.MIRED_CLI;
export const Sample = process.env.MIRED_SAMPLE;
export const Browser = process.env.MIRED_BROWSER || "chromium";

const Executables = {chromium: "/usr/bin/chromium", firefox: "/usr/bin/firefox-esr"};

// Every folder a test made goes when its test file ends, pass or fail.
const TempDirs = [];
process.on("exit", () => {
  for (const Dir of TempDirs) fs.rmSync(Dir, {recursive: true, force: true});
});

export function TempDir() {
  const Dir = fs.mkdtempSync(path.join(os.tmpdir(), "mired-web-"));
  TempDirs.push(Dir);
  return Dir;
}

// The browser, headless, with its own profile and downloads into Downloads.
export async function Launch(Downloads) {
  if (Browser === "firefox") {
    return puppeteer.launch({
      browser: "firefox",
      executablePath: Executables.firefox,
      headless: true,
      userDataDir: TempDir(),
      extraPrefsFirefox: {
        "browser.download.dir": Downloads || os.tmpdir(),
        "browser.download.folderList": 2,
        "browser.download.useDownloadDir": true,
        "browser.download.always_ask_before_handling_new_types": false,
        "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream,application/json,text/csv",
        "browser.download.manager.showWhenStarting": false,
        "network.captive-portal-service.enabled": false,
        "app.update.enabled": false,
      },
    });
  }
  const Args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.geteuid && process.geteuid() === 0) Args.push("--no-sandbox");
  const Launched = await puppeteer.launch({
    executablePath: Executables.chromium, headless: true, args: Args, userDataDir: TempDir(),
  });
  return Launched;
}

// A desktop for the browser's own dialogs, which a headless browser never
// shows: Xvfb on a display of its own, with openbox to give the dialogs
// the focus.
export async function Desktop() {
  const Server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                       {stdio: ["ignore", "ignore", "ignore", "pipe"]});
  const Display = await new Promise((Resolve, Reject) => {
    let Said = "";
    Server.stdio[3].on("data", (Chunk) => {
      Said += Chunk;
      if (Said.includes("\n")) Resolve(Said.trim());
    });
    Server.on("exit", () => Reject(new Error("Xvfb did not start")));
  });
  // The dialogs keep their recent files and bookmarks in a home of the
  // desktop's own, not the user's.
  const Home = TempDir();
  const Env = {...process.env, DISPLAY: ":" + Display, LANGUAGE: "en", LC_ALL: "C.UTF-8",
               XDG_CONFIG_HOME: path.join(Home, "config"), XDG_DATA_HOME: path.join(Home, "data"),
               XDG_CACHE_HOME: path.join(Home, "cache")};
  const Manager = spawn("openbox", [], {env: Env, stdio: "ignore"});
  return {
    env: Env,
    close: async () => {
      Manager.kill();
      Server.kill();
      await new Promise((Resolve) => Server.exitCode !== null ? Resolve() : Server.on("exit", Resolve));
    },
  };
}

// Chromium on the desktop, with its windows and dialogs: the system's file
// pickers and its permission prompts, answered as a user answers them.
export async function LaunchOnDesktop(Desk) {
  const Args = ["--no-first-run", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--lang=en-US", "--window-size=1200,850",
                "--window-position=0,0", "--password-store=basic"];
  if (process.geteuid && process.geteuid() === 0) Args.push("--no-sandbox");
  return puppeteer.launch({executablePath: Executables.chromium, headless: false, args: Args,
                           userDataDir: TempDir(), env: Desk.env});
}

const Run = promisify(execFile);
const OnDesktop = async (Desk, Command, ...Args) =>
  (await Run(Command, Args, {env: Desk.env, encoding: "utf8", timeout: 60000})).stdout;
const Sleep = (Ms) => new Promise((Resolve) => setTimeout(Resolve, Ms));

// Answers the system's file picker titled Title (GTK's, as Chromium opens
// it): Path put into its location box and Open pressed.
export async function Pick(Desk, Title, Path) {
  const Window = await FindWindow(Desk, "^" + Title + "$");
  await OnDesktop(Desk, "xdotool", "windowactivate", "--sync", Window);
  // A "/" typed opens the location box (or goes into it); all of it is
  // then replaced by the path, pasted whole: typed, the box's completion
  // (of a folder as full as /tmp) swallows keys.
  const Clip = spawn("xclip", ["-selection", "clipboard", "-in"], {env: Desk.env, stdio: ["pipe", "ignore", "ignore"]});
  Clip.stdin.end(Path);
  await Sleep(200);
  await OnDesktop(Desk, "xdotool", "type", "/");
  await Sleep(200);
  await OnDesktop(Desk, "xdotool", "key", "ctrl+a", "ctrl+v");
  await Sleep(300);
  Clip.kill();
  await OnDesktop(Desk, "xdotool", "key", "alt+o");
  for (let Tries = 0; Tries < 100; ++Tries) {
    const Left = await OnDesktop(Desk, "xdotool", "search", "--onlyvisible", "--name", "^" + Title + "$")
      .catch(() => "");
    if (!Left.trim()) return;
    await Sleep(100);
  }
  throw new Error("the picker " + Title + " stayed open");
}

// The first window whose title matches Name (a pattern), waiting up to
// half a minute for one to show. The search also fails when a window goes
// while it looks (a tooltip, a dialog closing): then it looks again.
async function FindWindow(Desk, Name) {
  for (let Tries = 0; Tries < 300; ++Tries) {
    const Found = await OnDesktop(Desk, "xdotool", "search", "--onlyvisible", "--name", Name).catch(() => "");
    if (Found.trim()) return Found.split("\n")[0];
    await Sleep(100);
  }
  throw new Error("no window " + Name + " showed");
}

// The browser's window on the desktop.
const BrowserWindow = (Desk) => FindWindow(Desk, " - Chromium$");

// The colour of the browser window's bottom right corner, which Chromium
// dims while a prompt of the tab is shown (the prompt is drawn inside the
// window, not a window of its own).
async function Corner(Desk) {
  const Shape = Object.fromEntries(
    (await OnDesktop(Desk, "xdotool", "getwindowgeometry", "--shell", await BrowserWindow(Desk)))
      .trim().split("\n").map((Line) => Line.split("=")));
  const X = Number(Shape.X) + Number(Shape.WIDTH) - 20, Y = Number(Shape.Y) + Number(Shape.HEIGHT) - 20;
  return (await OnDesktop(Desk, "import", "-window", "root", "-crop", "1x1+" + X + "+" + Y, "txt:-"))
    .split("\n")[1];
}

// What the page's tab shows when no prompt is up: taken before a step that
// will prompt.
export const Undimmed = Corner;

// Waits for Chromium's prompt over the tab ("Allow this site to edit
// files?") and presses Allow (the focus is on Don't Allow, Allow is next);
// then the tab is no longer dimmed.
export async function AllowPrompt(Desk, Plain) {
  for (let Tries = 0; (await Corner(Desk)) === Plain; ++Tries) {
    if (Tries === 100) throw new Error("no prompt came");
    await Sleep(100);
  }
  await OnDesktop(Desk, "xdotool", "windowactivate", "--sync", await BrowserWindow(Desk));
  await Sleep(500); // the prompt takes the focus as it fades in
  await OnDesktop(Desk, "xdotool", "key", "Tab");
  await OnDesktop(Desk, "xdotool", "key", "Return");
  for (let Tries = 0; (await Corner(Desk)) !== Plain; ++Tries) {
    if (Tries === 50) throw new Error("the prompt stayed");
    await Sleep(100);
  }
}

// Serves the page (and nothing else) on 127.0.0.1; Requests counts every
// request the server sees.
export async function Serve() {
  const Requests = [];
  const Server = http.createServer((Request, Response) => {
    Requests.push(Request.url);
    if (Request.url === "/" || Request.url === "/mired.html") {
      Response.writeHead(200, {"Content-Type": "text/html; charset=utf-8"});
      Response.end(fs.readFileSync(Page));
    } else {
      Response.writeHead(404);
      Response.end();
    }
  });
  await new Promise((Resolve) => Server.listen(0, "127.0.0.1", Resolve));
  return {url: "http://127.0.0.1:" + Server.address().port + "/mired.html", requests: Requests,
          close: () => new Promise((Resolve) => Server.close(Resolve))};
}

export async function Open(TheBrowser, Url, Downloads) {
  const Tab = await TheBrowser.newPage();
  Tab.on("pageerror", (Error) => console.error("page error:", Error.message));
  await Tab.goto(Url);
  await Tab.waitForSelector("body[data-ready='1']", {timeout: 60000});
  if (Browser === "chromium") {
    const Session = await Tab.createCDPSession();
    await Session.send("Browser.setDownloadBehavior",
                       {behavior: "allow", downloadPath: Downloads || TempDir()});
  }
  return Tab;
}

// Loads the file at File into the page: in Firefox through ファイル読み込み
// and its file dialog; Chromium's button opens the system's picker (the File
// System Access API), which the DevTools protocol cannot answer (it aborts
// the call it intercepts), so headless the file goes through the input to
// the page's load step. The tests of the write in place answer the real
// picker on a desktop instead (Desktop, Pick).
export async function LoadFile(Tab, File) {
  if (Browser === "firefox") {
    const [Chooser] = await Promise.all([Tab.waitForFileChooser(), Tab.click("#open")]);
    await Chooser.accept([File]);
  } else {
    const Input = await Tab.$("#open-file");
    await Input.uploadFile(File);
    await Tab.evaluate(() => window.Mired.Load(document.getElementById("open-file").files[0]));
  }
  await Tab.waitForFunction(() => document.getElementById("names").options.length > 0 ||
                                  document.getElementById("box").open);
}

// Ctrl and Key, as a user presses them.
export async function Chord(Tab, Key) {
  await Tab.keyboard.down("Control");
  await Tab.keyboard.press(Key);
  await Tab.keyboard.up("Control");
}

// Puts Text on the clipboard as a spreadsheet does: Ctrl+C in a page of its
// own that answers the copy with the text; then Tab is in front again.
export async function CopyFromSheet(Tab, Text) {
  const Sheet = await Tab.browser().newPage();
  await Sheet.goto("data:text/html,<title>sheet</title><p id=cell tabindex=0>sheet</p>");
  await Sheet.evaluate((Block) => document.addEventListener("copy", (Event) => {
    Event.clipboardData.setData("text/plain", Block);
    Event.preventDefault();
  }), Text);
  await Sheet.click("#cell");
  await Chord(Sheet, "KeyC");
  await Sheet.close();
  await Tab.bringToFront();
}

// What the clipboard holds, as a spreadsheet takes it: Ctrl+V in a page of
// its own; then Tab is in front again.
export async function PasteIntoSheet(Tab) {
  const Sheet = await Tab.browser().newPage();
  await Sheet.goto("data:text/html,<title>sheet</title><p id=cell tabindex=0>sheet</p>");
  await Sheet.evaluate(() => {
    window.Pasted = new Promise((Resolve) => document.addEventListener("paste", (Event) => {
      Resolve(Event.clipboardData.getData("text/plain"));
      Event.preventDefault();
    }));
  });
  await Sheet.click("#cell");
  await Chord(Sheet, "KeyV");
  const Text = await Sheet.evaluate(() => window.Pasted);
  await Sheet.close();
  await Tab.bringToFront();
  return Text;
}

// Drops the file at File onto the page. Chromium takes it as the desktop
// drops it, through the DevTools protocol's drag, which carries the file's
// handle as a drag from a file manager does. Firefox's driver (WebDriver
// BiDi) drags no files: there the drop event is the page's own, carrying
// the file's bytes, which the page reads as any dropped file (Firefox gives
// a page no handle to write).
export async function DropFile(Tab, File) {
  if (Browser === "chromium") {
    const Session = await Tab.createCDPSession();
    const Data = {items: [], files: [File], dragOperationsMask: 1};
    for (const Type of ["dragEnter", "dragOver", "drop"])
      await Session.send("Input.dispatchDragEvent", {type: Type, x: 400, y: 300, data: Data});
    await Session.detach();
    return;
  }
  await Tab.evaluate((Bytes, Name) => {
    const Transfer = new DataTransfer();
    Transfer.items.add(new File([new Uint8Array(Bytes)], Name));
    document.body.dispatchEvent(new DragEvent("drop", {dataTransfer: Transfer, bubbles: true, cancelable: true}));
  }, Array.from(fs.readFileSync(File)), path.basename(File));
}

// The text of the message box once it is shown, and its button pressed.
export async function Answer(Tab, Button = "OK") {
  await Tab.waitForSelector("#box[open]", {timeout: 30000});
  const Text = await Tab.$eval("#box-text", (P) => P.textContent);
  const Caption = await Tab.$eval("#box-caption", (H) => H.textContent);
  await Tab.evaluate((Label) => {
    const Box = document.getElementById("box");
    Box.close(Label);
  }, Button);
  return {caption: Caption, text: Text};
}

export function RunCli(...Args) {
  return execFileSync(Cli, Args, {encoding: "utf8", env: {...process.env, XDG_DATA_HOME: TempDir()}});
}

// The download File once the browser has written it whole.
export async function WaitForFile(File) {
  for (let Tries = 0; Tries < 200; ++Tries) {
    if (fs.existsSync(File) && !fs.existsSync(File + ".part") && fs.statSync(File).size > 0) {
      const Size = fs.statSync(File).size;
      await new Promise((Resolve) => setTimeout(Resolve, 100));
      if (fs.statSync(File).size === Size) return fs.readFileSync(File);
    }
    await new Promise((Resolve) => setTimeout(Resolve, 100));
  }
  throw new Error("no download " + File);
}
