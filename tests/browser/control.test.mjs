// The control in Chromium through the script library, against the device simulator: live video
// on the canvas that matches the control's own picture, a click that fires the page event, calls
// that resolve and reject, a resize that reaches the control, two controls side by side, and the
// refusals a page of another origin or with a wrong token meets.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startWorld, libraryPage } from "./support.mjs";

let world;
before(async () => { world = await startWorld(); });
after(async () => { if (world) await world.stop(); });

// Adds an element of the given CSS size and a control in it as window[name]; its page events are
// collected in window.events[name].
async function addControl(page, name, width, height, params, options = {}) {
  return page.evaluate(async ({ name, width, height, params, options, token }) => {
    document.body.style.margin = "0";
    const element = document.createElement("div");
    element.id = name;
    element.style.cssText = `width:${width}px;height:${height}px;display:inline-block;vertical-align:top`;
    document.body.appendChild(element);
    window.events = window.events || {};
    window.events[name] = [];
    const control = await Zelvane.create(element, params, Object.assign({ token }, options));
    for (const event of Zelvane.events) {
      element.addEventListener(event, (e) => window.events[name].push({ event, args: e.detail.args }));
    }
    window[name] = control;
    return control.id;
  }, { name, width, height, params, options, token: world.served.token });
}

// RGBA bytes of a rectangle of a control's canvas (in canvas pixels).
function canvasPixels(page, name, x, y, width, height) {
  return page.evaluate(({ name, x, y, width, height }) => {
    const canvas = window[name].canvas;
    return Array.from(canvas.getContext("2d").getImageData(x, y, width, height).data);
  }, { name, x, y, width, height });
}

async function waitFor(page, fn, arg, what, timeout = 20000) {
  try {
    await page.waitForFunction(fn, arg, { timeout, polling: 50 });
  } catch (error) {
    throw new Error("waiting for " + what + ": " + error.message);
  }
}

test("live video reaches the canvas and matches the control's own picture; a click fires GetSelectWndInfo", async () => {
  const page = await libraryPage(world);
  await addControl(page, "grid", 640, 480, { wndtype: "2" }, { lossless: "png" });
  assert.equal(await page.evaluate((info) => grid.SetServerInfo(info), world.serverInfo), null);
  assert.equal(await page.evaluate(() => grid.StartRealPlay(1, 0)), 0);
  // Pane 0 (the top-left quarter) shows the channel: its pixels stop being one colour.
  await waitFor(page, () => {
    const data = grid.canvas.getContext("2d").getImageData(0, 0, 320, 240).data;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4 * 97) colours.add(data[i] + "," + data[i + 1] + "," + data[i + 2]);
    return colours.size > 8;
  }, undefined, "video in pane 0");
  const first = await canvasPixels(page, "grid", 0, 0, 320, 240);
  await new Promise((done) => setTimeout(done, 1500));  // the picture's clock moves on
  const second = await canvasPixels(page, "grid", 0, 0, 320, 240);
  assert.notDeepEqual(first, second, "the canvas changes between two frames");

  // The control's snapshot and the canvas agree in the same place (moving parts aside).
  const agreement = await page.evaluate(async () => {
    const bitmap = await createImageBitmap(await grid.snapshot());
    const shown = grid.canvas.getContext("2d").getImageData(0, 0, 320, 240).data;
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const own = context.getImageData(0, 0, 320, 240).data;
    let same = 0;
    for (let i = 0; i < own.length; i += 4) {
      if (Math.abs(own[i] - shown[i]) <= 24 && Math.abs(own[i + 1] - shown[i + 1]) <= 24 &&
          Math.abs(own[i + 2] - shown[i + 2]) <= 24) same += 1;
    }
    return { same: same / (own.length / 4), width: bitmap.width, height: bitmap.height };
  });
  assert.equal(agreement.width, 640);
  assert.equal(agreement.height, 480);
  assert.ok(agreement.same > 0.9, "canvas and snapshot agree on " + agreement.same);

  // A click on pane 3 (the bottom-right quarter) selects it, and the page hears of it.
  await page.evaluate(() => { events.grid.length = 0; });
  await page.mouse.click(480, 360);
  await waitFor(page, () => events.grid.some((e) => e.event === "GetSelectWndInfo" && e.args[0].includes("<SelectWnd>3</SelectWnd>")),
    undefined, "GetSelectWndInfo for pane 3");
  assert.equal(await page.evaluate(() => grid.StopRealPlayAll()), null);
  await page.close();
});

test("methods resolve with their results and wrong calls reject with the host's error", async () => {
  const page = await libraryPage(world);
  await addControl(page, "grid", 320, 240, { wndtype: "1" });
  const results = await page.evaluate(async () => {
    const methods = Object.keys(grid).filter((key) => typeof grid[key] === "function");
    grid.m_iSelWnd = -3;
    return {
      methods: methods.length,
      snapLine: typeof grid.ZVA_SetSnapLineInfo,
      zeroChan: await grid.ZVA_SetZeroChanInfo(1, 1, 99),
      lastError: await grid.ZVA_GetLastError(),
      version: await grid.GetFileVersion("a", "b"),
      selWnd: await grid.m_iSelWnd,
      snapLineEmpty: await grid.ZVA_SetSnapLineInfo(""),
    };
  });
  assert.ok(results.methods >= 111, results.methods + " methods");
  assert.equal(results.snapLine, "function");
  assert.equal(results.zeroChan, 0);
  assert.equal(results.lastError, 5);
  assert.equal(results.version, "");
  assert.equal(results.selWnd, 0);
  assert.equal(results.snapLineEmpty, -1);
  const refusals = await page.evaluate(async () => {
    const reason = async (promise) => { try { await promise; return "resolved"; } catch (e) { return e.name + ": " + e.message; } };
    return [
      await reason(grid.call("NoSuchMethod")),
      await reason(grid.StartRealPlay("abc", 0)),
      await reason(grid.ArrangeWindow(1, 2, 3)),
    ];
  });
  assert.match(refusals[0], /^ZelvaneError: unknown method "NoSuchMethod"/);
  assert.match(refusals[1], /type mismatch/);
  assert.match(refusals[2], /bad parameter count/);
  await page.close();
});

test("the element's new size reaches the control, and two controls in one page stay apart", async () => {
  const page = await libraryPage(world);
  await addControl(page, "grid", 400, 300, { wndtype: "2" });
  await addControl(page, "other", 200, 150, { wndtype: "2" });
  const ids = await page.evaluate(() => [grid.id, other.id]);
  assert.notEqual(ids[0], ids[1]);
  await waitFor(page, () => grid.stats.framesDrawn > 0 && other.stats.framesDrawn > 0, undefined, "first frames");

  await page.evaluate(() => {
    window.resized = null;
    document.getElementById("grid").addEventListener("zelvaneresize", (e) => { window.resized = e.detail; }, { once: true });
    document.getElementById("grid").style.width = "500px";
    document.getElementById("grid").style.height = "320px";
  });
  await waitFor(page, () => window.resized && grid.canvas.width === 500 && grid.canvas.height === 320,
    undefined, "the resize and a frame of the new size");
  const picture = await page.evaluate(async () => {
    const bitmap = await createImageBitmap(await grid.snapshot());
    return [bitmap.width, bitmap.height];
  });
  assert.deepEqual(picture, [500, 320], "the control itself has the new size");
  assert.deepEqual(await page.evaluate(() => [other.canvas.width, other.canvas.height]), [200, 150]);

  // A click in the second control reaches it alone.
  await page.evaluate(() => { events.grid.length = 0; events.other.length = 0; });
  const box = await page.evaluate(() => { const r = document.getElementById("other").getBoundingClientRect(); return [r.x, r.y]; });
  await page.mouse.click(box[0] + 150, box[1] + 40);  // its pane 1
  await waitFor(page, () => events.other.some((e) => e.args[0] && String(e.args[0]).includes("<SelectWnd>1</SelectWnd>")),
    undefined, "the second control's event");
  assert.equal(await page.evaluate(() => events.grid.filter((e) => e.event === "GetSelectWndInfo").length), 0);

  // Destroying one leaves the other working.
  await page.evaluate(() => other.destroy());
  assert.equal(await page.evaluate(() => grid.ZVA_SetZeroChanInfo(0, 0, 0)), 0);
  await page.close();
});

test("a page of another origin and a wrong token are refused from inside the browser", async () => {
  const foreign = await world.browser.newPage();
  await foreign.goto(world.foreignPage);
  const outcome = await foreign.evaluate(async ({ port, token, origin }) => {
    const socket = await new Promise((done) => {
      const ws = new WebSocket(`ws://127.0.0.1:${port}/ws?token=${token}`);
      ws.onopen = () => done("opened");
      ws.onclose = (e) => done("closed " + e.code);
    });
    let library;
    try { await import(origin + "/zelvane.js"); library = "imported"; } catch (e) { library = "refused"; }
    return { socket, library };
  }, { port: world.served.port, token: world.served.token, origin: world.hostOrigin });
  assert.equal(outcome.socket, "closed 1006");
  assert.equal(outcome.library, "refused", "the library carries no CORS header for other origins");
  await foreign.close();

  const page = await libraryPage(world);
  const wrong = await page.evaluate(async () => {
    try {
      await Zelvane.create(document.body, {}, { token: "0".repeat(32) });
      return "created";
    } catch (e) {
      return e.message;
    }
  });
  assert.match(wrong, /connection closed/);
  await addControl(page, "grid", 160, 120, {});  // the host still serves the right token
  await page.close();
});

test("the device page shows live video with its Content-Security-Policy", async () => {
  const page = await world.browser.newPage();
  const address = world.served.url + "&rtsp=" + world.simPorts.rtsp + "&http=" + world.simPorts.http + "&channels=4";
  const response = await page.goto(address);
  assert.match(response.headers()["content-security-policy"], /script-src 'self'/);
  await waitFor(page, () => document.getElementById("status").textContent === "connected", undefined, "the page's control");
  await page.click("#channels li[data-channel='2']");
  await waitFor(page, () => [...document.querySelectorAll("#log li")].some((li) => li.textContent.includes("StartRealPlay 2 → 0")),
    undefined, "StartRealPlay in the log");
  await waitFor(page, () => {
    const canvas = window.zelvaneDevice.grid.canvas;
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width / 2, canvas.height / 2).data;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4 * 101) colours.add(data[i] + "," + data[i + 1] + "," + data[i + 2]);
    return colours.size > 8;
  }, undefined, "video on the device page");
  await page.click("[data-layout='3']");
  await waitFor(page, () => [...document.querySelectorAll("#log li")].some((li) => li.textContent.includes("ArrangeWindow 3")),
    undefined, "the layout change");
  await page.close();
});
