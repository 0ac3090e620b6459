// Frame delivery to a browser page, measured in Chromium in one run: a 1920x1080 control with 16
// live 704x576 panes from the device simulator (25 frames a second each), pushed as JPEG to the
// canvas through the script library. Prints:
//   - host CPU per second of video, with frames pushed and without (the difference is what
//     composing and encoding cost), in cores;
//   - frames drawn in the canvas per picture composed, and canvas frames a second;
//   - the delay from the drawing in the control's windows (where the engine's frame lands) to the
//     canvas: median and 95th percentile, which is the delay the delivery adds;
//   - with the page throttled to a slow consumer (CPU slowed 20 times), frames drawn and the
//     host's memory every ten seconds over a minute.
// Asserts nothing. ZELVANE_BENCH_SECONDS sets the length of each measured phase (default 20);
// ZELVANE_BENCH_SLOW_SECONDS the slow phase (default 60).
import { startWorld, libraryPage } from "../../tests/browser/support.mjs";
import { readFileSync } from "node:fs";

const seconds = Number(process.env.ZELVANE_BENCH_SECONDS) || 20;
const slowSeconds = Number(process.env.ZELVANE_BENCH_SLOW_SECONDS) || 60;
const ticksPerSecond = 100;  // Linux's USER_HZ for /proc/PID/stat

function cpuSeconds(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
}

function rssMb(pid) {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const percentile = (sorted, p) => sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN;

const world = await startWorld({ channels: 16, simArgs: ["--width", "704", "--height", "576", "--fps", "25"] });
try {
  const page = await libraryPage(world);
  await page.setViewportSize({ width: 1920, height: 1080 });
  await page.evaluate(async ({ token, info }) => {
    document.body.style.margin = "0";
    const element = document.createElement("div");
    element.style.cssText = "width:1920px;height:1080px";
    document.body.appendChild(element);
    window.grid = await Zelvane.create(element, { wndtype: "4" }, { token });
    await grid.SetServerInfo(info);
    for (let channel = 1; channel <= 16; ++channel) await grid.StartRealPlay(channel, channel - 1);
  }, { token: world.served.token, info: world.serverInfo });
  const pid = world.host.pid;
  const stats = () => page.evaluate(async () => {
    const host = await grid.connection.request({ op: "framestats", control: grid.id });
    return { drawn: grid.stats.framesDrawn, bytes: grid.stats.bytes, composed: host.composed, sent: host.sent, busyMs: host.busyMs,
      latencies: grid.stats.latencies.splice(0) };
  });
  await sleep(5000);  // every stream plays

  // Without frames: the control and its engine alone.
  await page.evaluate(() => grid.connection.request({ op: "frames", control: grid.id, format: "none" }));
  await sleep(1000);
  let cpu = cpuSeconds(pid);
  await sleep(seconds * 1000);
  const idleCores = (cpuSeconds(pid) - cpu) / seconds;

  // With frames pushed.
  await page.evaluate(() => grid.connection.request({ op: "frames", control: grid.id, format: "jpeg" }));
  await sleep(1000);
  let before = await stats();
  cpu = cpuSeconds(pid);
  await sleep(seconds * 1000);
  const pushCores = (cpuSeconds(pid) - cpu) / seconds;
  let after = await stats();
  const drawn = after.drawn - before.drawn;
  const composed = after.composed - before.composed;
  const latencies = after.latencies.sort((a, b) => a - b);

  console.log("load average " + readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ") + " on " +
    (await import("node:os")).cpus().length + " cores");
  console.log("Browser frame delivery: 1920x1080 control, 16 live 704x576 panes at 25 fps, JPEG, Chromium " +
    (await world.browser.version()));
  console.log(`  host CPU without frames      ${idleCores.toFixed(2)} cores (engine: 16 decodes into windows)`);
  console.log(`  host CPU with frames pushed  ${pushCores.toFixed(2)} cores`);
  const busyPerFrame = (after.busyMs - before.busyMs) / Math.max(1, after.sent - before.sent);
  console.log(`  composing and encoding       ${(pushCores - idleCores).toFixed(2)} cores by the difference; ` +
    `${busyPerFrame.toFixed(1)} ms of CPU a frame, ${(busyPerFrame * 25 / 1000).toFixed(2)} cores at 25 frames a second (goal <= 1)`);
  console.log(`  canvas frames a second       ${(drawn / seconds).toFixed(1)} (cap 25)`);
  console.log(`  frames drawn per composed    ${(100 * drawn / Math.max(1, composed)).toFixed(1)} % (goal >= 95 %)`);
  console.log(`  mean frame size              ${((after.bytes - before.bytes) / Math.max(1, drawn) / 1024).toFixed(0)} KiB`);
  console.log(`  window-to-canvas delay       median ${percentile(latencies, 0.5).toFixed(1)} ms, p95 ${percentile(latencies, 0.95).toFixed(1)} ms (goal <= 60 ms added)`);

  // A slow consumer: the page's CPU slowed 20 times.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 20 });
  before = await stats();
  const memory = [rssMb(pid)];
  for (let t = 0; t < slowSeconds; t += 10) {
    await sleep(Math.min(10, slowSeconds - t) * 1000);
    memory.push(rssMb(pid));
  }
  after = await stats();
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  console.log(`  slow page: canvas frames a second ${((after.drawn - before.drawn) / slowSeconds).toFixed(1)}, ` +
    `host memory every 10 s: ${memory.map((m) => m.toFixed(0)).join(" ")} MB`);
  await page.close();
} finally {
  await world.stop();
}
