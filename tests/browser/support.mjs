// What the browser tests stand on: the device simulator and zelvane-host on the GStreamer engine
// (real time, loopback only), two small origins of their own for pages (one the host allows, one it
// does not), and Debian's chromium driven by playwright-core. No browser is ever downloaded.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const top = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
const build = process.env.ZELVANE_BUILD ? resolve(process.env.ZELVANE_BUILD) : join(top, "build");

// The system's chromium: $CHROMIUM, else the first of these on PATH.
export function findChromium() {
  if (process.env.CHROMIUM && existsSync(process.env.CHROMIUM)) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      const found = execFileSync("sh", ["-c", "command -v " + name], { encoding: "utf8" }).trim();
      if (found) return found;
    } catch { /* not there */ }
  }
  throw new Error("no chromium on PATH: install Debian's chromium (./zelvane setup)");
}

// A server of its own for pages: serves html at /page.html on 127.0.0.1 (also reachable as
// localhost, which is another origin).
function pageServer(html) {
  const server = createServer((request, response) => {
    if (request.url.startsWith("/page.html")) {
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      response.end(html);
    } else {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

export async function startWorld({ channels = 4, simArgs = [] } = {}) {
  const home = mkdtempSync(join(tmpdir(), "zelvane-browser-"));
  const env = Object.assign({}, process.env, { HOME: home, USERPROFILE: home, XDG_CONFIG_HOME: join(home, ".config") });
  const children = [];
  const fail = (error) => {
    for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
    rmSync(home, { recursive: true, force: true });
    throw error;
  };
  try {
    return await startAll(home, env, channels, simArgs, children);
  } catch (error) {
    return fail(error);
  }
}

async function startAll(home, env, channels, simArgs, children) {
  const sim = spawn(join(build, "tools/device-sim/device-sim"), ["--channels", String(channels), ...simArgs], { env, stdio: ["ignore", "pipe", "inherit"] });
  children.push(sim);
  const simPorts = {};
  const simLines = createInterface({ input: sim.stdout });
  await new Promise((done, reject) => {
    // Many channels on a busy machine take a while to encode their first frames.
    const timer = setTimeout(() => reject(new Error("device-sim did not start")), 90000);
    simLines.on("line", (line) => {
      const m = line.match(/^(RTSP|HTTP)_PORT=(\d+)/);
      if (m) simPorts[m[1].toLowerCase()] = Number(m[2]);
      if (line === "READY") { clearTimeout(timer); done(); }
    });
    sim.on("exit", (code) => reject(new Error("device-sim ended with " + code)));
  });

  const pages = await pageServer("<!DOCTYPE html><html><head><meta charset=utf-8></head><body></body></html>");
  const pagePort = pages.address().port;
  const allowedOrigin = "http://127.0.0.1:" + pagePort;
  const host = spawn(join(build, "host/zelvane-host"),
    ["--listen", "0", "--origin", allowedOrigin, "--module-dir", join(build, "dist")],
    { env, stdio: ["ignore", "pipe", "inherit"] });
  children.push(host);
  const hostLines = createInterface({ input: host.stdout });
  const served = await new Promise((done, reject) => {
    const timer = setTimeout(() => reject(new Error("zelvane-host did not start")), 60000);
    hostLines.on("line", (line) => {
      const m = line.match(/serving (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/);
      if (m) { clearTimeout(timer); done({ url: m[1], port: Number(m[2]), token: m[3] }); }
    });
    host.on("exit", (code) => reject(new Error("zelvane-host ended with " + code)));
  });

  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // Chromium's sandbox cannot run as root; as any other user it stays on.
    chromiumSandbox: process.getuid?.() !== 0,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });

  return {
    sim, host, browser, home, simPorts, served, allowedOrigin,
    hostOrigin: "http://127.0.0.1:" + served.port,
    allowedPage: allowedOrigin + "/page.html",
    foreignPage: "http://localhost:" + pagePort + "/page.html",
    serverInfo: '<?xml version="1.0" encoding="utf-8"?><ServerInfo><IP>127.0.0.1</IP><RTSPPort>' + simPorts.rtsp +
      "</RTSPPort><TotalChannelNum>" + channels + "</TotalChannelNum><AnalogChannelNum>" + channels +
      "</AnalogChannelNum><Authorization></Authorization></ServerInfo>",
    async stop() {
      await browser.close().catch(() => {});
      for (const child of [host, sim]) {
        if (child.exitCode === null) {
          child.kill("SIGTERM");
          await new Promise((done) => { const t = setTimeout(() => { child.kill("SIGKILL"); done(); }, 5000); child.on("exit", () => { clearTimeout(t); done(); }); });
        }
      }
      pages.close();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// A page of the allowed origin with the library imported from the host as window.Zelvane.
export async function libraryPage(world, url = world.allowedPage) {
  const page = await world.browser.newPage();
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(url);
  await page.evaluate(async (origin) => {
    window.Zelvane = (await import(origin + "/zelvane.js")).Zelvane;
  }, world.hostOrigin);
  return page;
}
