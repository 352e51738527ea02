// What the page's tests share: the browsers (Debian's, headless, driven by
// puppeteer-core, which downloads none), a static server on the loopback,
// the page opened from it or from disk, and mired-cli.
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import {createRequire} from "node:module";

const require = createRequire(import.meta.url);
const puppeteer = require("puppeteer-core");

export const Page = process.env.MIRED_PAGE;
export const Cli = process.env.MIRED_CLI;
export const Sample = process.env.MIRED_SAMPLE;
export const Browser = process.env.MIRED_BROWSER || "chromium";

const Executables = {chromium: "/usr/bin/chromium", firefox: "/usr/bin/firefox-esr"};

export function TempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), "mired-web-"));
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
// System Access API), which no driver answers, so there the file goes
// through the input to the page's load step.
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
