// The device page zelvane-host serves at "/": what a recorder's web page shows, on the script
// library. Its address carries the token and, from `./zelvane serve`, the simulated device's
// ports: /?token=T&rtsp=PORT&http=PORT&channels=N (device=ADDRESS for another device).
import { Zelvane } from "/zelvane.js";

const query = new URLSearchParams(location.search);
const device = {
  address: query.get("device") || "127.0.0.1",
  rtsp: Number(query.get("rtsp")) || 554,
  http: Number(query.get("http")) || 80,
  channels: Math.max(1, Math.min(64, Number(query.get("channels")) || 4)),
  auth: query.get("auth") || "",
};
const $ = (id) => document.getElementById(id);
const logList = $("log");
let selected = 0;
const live = new Set();  // channels shown live

function log(text, error = false) {
  const item = document.createElement("li");
  item.textContent = new Date().toLocaleTimeString() + "  " + text;
  if (error) item.className = "error";
  logList.appendChild(item);
  while (logList.children.length > 500) logList.firstChild.remove();
  logList.scrollTop = logList.scrollHeight;
}

function status(text, bad = false) {
  $("status").textContent = text;
  $("status").classList.toggle("bad", bad);
}

function xmlValue(xml, name) {
  const found = new DOMParser().parseFromString(xml, "application/xml").getElementsByTagName(name)[0];
  return found ? found.textContent : "";
}

function timeText(date) {
  const two = (n) => String(n).padStart(2, "0");
  return date.getFullYear() + two(date.getMonth() + 1) + two(date.getDate()) + "-" + two(date.getHours()) +
    two(date.getMinutes()) + two(date.getSeconds());
}

let grid;
try {
  grid = await Zelvane.create($("grid"), { activextype: "1", wndtype: "2", playmode: "normal", needborder: "1" });
} catch (error) {
  status(error.message, true);
  throw error;
}
status("connected");
$("device").textContent = device.address + " · RTSP " + device.rtsp + " · HTTP " + device.http;
$("grid").addEventListener("zelvaneclose", (e) => status("connection closed (" + e.detail.code + ")", true));

// Runs a method; a failure value is logged with the control's last error.
async function run(label, method, ...args) {
  try {
    const result = await grid[method](...args);
    if (result === -1 || result === false) {
      const code = await grid.ZVA_GetLastError();
      log(label + ": failed, last error " + code, true);
    } else {
      log(label + (result === null || result === undefined ? "" : " → " + JSON.stringify(result)));
    }
    return result;
  } catch (error) {
    log(label + ": " + error.message, true);
    return undefined;
  }
}

for (const name of Zelvane.events) {
  grid.on(name, (...args) => log(name + " " + args.map((a) => (typeof a === "string" && a.length > 160 ? a.slice(0, 160) + "…" : JSON.stringify(a))).join(" ")));
}
grid.on("GetSelectWndInfo", (xml) => {
  selected = Number(xmlValue(xml, "SelectWnd")) || 0;
  $("selected").textContent = String(selected);
  const channel = xmlValue(xml, "ChannelNumber");
  $("pane-info").textContent = "channel " + (channel && channel !== "0" ? channel : "–") +
    (xmlValue(xml, "RealPlaying") === "1" ? " · live" : "") + (xmlValue(xml, "Recording") === "1" ? " · recording" : "");
});

const serverInfo = '<?xml version="1.0" encoding="utf-8"?><ServerInfo><IP>' + device.address + "</IP><RTSPPort>" +
  device.rtsp + "</RTSPPort><TotalChannelNum>" + device.channels + "</TotalChannelNum><AnalogChannelNum>" +
  device.channels + "</AnalogChannelNum><Authorization>" + device.auth + "</Authorization></ServerInfo>";
await run("SetServerInfo", "SetServerInfo", serverInfo);

// Channels.
for (let channel = 1; channel <= device.channels; ++channel) {
  const item = document.createElement("li");
  item.textContent = "Channel " + channel;
  item.dataset.channel = String(channel);
  item.title = "show live in the selected pane";
  item.addEventListener("click", async () => {
    if ((await run("StartRealPlay " + channel, "StartRealPlay", channel, selected)) === 0) {
      live.add(channel);
      item.classList.add("live");
    }
  });
  $("channels").appendChild(item);
}
$("play-all").onclick = async () => {
  await run("StartRealPlayAll", "StartRealPlayAll");
  for (const item of $("channels").children) item.classList.add("live");
};
$("stop-all").onclick = async () => {
  await run("StopRealPlayAll", "StopRealPlayAll");
  for (const item of $("channels").children) item.classList.remove("live");
};
$("prev-page").onclick = () => run("Frontpage", "Frontpage");
$("next-page").onclick = () => run("Nextpage", "Nextpage");

// Layout and full screen.
function markLayout(type) {
  for (const button of $("layouts").children) button.classList.toggle("active", button.dataset.layout === String(type));
}
for (const button of $("layouts").children) {
  button.onclick = async () => {
    await run("ArrangeWindow " + button.dataset.layout, "ArrangeWindow", Number(button.dataset.layout));
    markLayout(button.dataset.layout);
  };
}
markLayout(2);
$("fullscreen").onclick = () => $("grid").requestFullscreen().catch((error) => log("full screen: " + error.message, true));

// The selected pane.
$("sound").onclick = () => run("ZVA_OpenSound", "ZVA_OpenSound", selected);
$("mute").onclick = () => run("ZVA_CloseSound", "ZVA_CloseSound");
$("volume").onchange = () => run("ZVA_SetVolume " + $("volume").value, "ZVA_SetVolume", selected, Number($("volume").value));
$("record").onclick = () => run("ZVA_StartSave", "ZVA_StartSave", selected, "pane" + selected + "-" + timeText(new Date()));
$("stop-record").onclick = () => run("ZVA_StopSave", "ZVA_StopSave", selected);
$("capture").onclick = () => run("ZVA_CapturePicture", "ZVA_CapturePicture", selected, "pane" + selected + "-" + timeText(new Date()));
$("picture").onclick = async () => {
  try {
    const url = URL.createObjectURL(await grid.snapshot());
    $("picture-view").src = url;
    $("picture-link").href = url;
    $("picture-link").classList.remove("hidden");
    log("picture of the control");
  } catch (error) {
    log("picture: " + error.message, true);
  }
};

// Playback of a recorded track in the selected pane.
const trackUrl = () => "rtsp://" + device.address + ":" + device.rtsp + "/PSIA/streaming/tracks/" +
  (Number($("pb-channel").value) * 100 + 1);
$("pb-play").onclick = () => run("ZVA_Play", "ZVA_Play", trackUrl(), device.auth, selected, $("pb-start").value, $("pb-stop").value);
$("pb-reverse").onclick = () => run("ZVA_ReversePlay", "ZVA_ReversePlay", trackUrl(), device.auth, selected, $("pb-start").value, $("pb-stop").value);
$("pb-stop-btn").onclick = () => run("ZVA_Stop", "ZVA_Stop", selected);
$("pb-pause").onclick = () => run("ZVA_Pause", "ZVA_Pause", selected);
$("pb-resume").onclick = () => run("ZVA_Resume", "ZVA_Resume", selected);
$("pb-slow").onclick = () => run("ZVA_Slow", "ZVA_Slow", selected);
$("pb-fast").onclick = () => run("ZVA_Fast", "ZVA_Fast", selected);
$("pb-step").onclick = () => run("ZVA_FrameForward", "ZVA_FrameForward", selected);

// The timeline bar under the grid: the recording of the chosen range, its midline following the
// picture's time, and a drag on it plays from the time it names.
const localText = (date) => {
  const two = (n) => String(n).padStart(2, "0");
  return date.getFullYear() + "-" + two(date.getMonth() + 1) + "-" + two(date.getDate()) + " " + two(date.getHours()) +
    ":" + two(date.getMinutes()) + ":" + two(date.getSeconds());
};
const asDate = (text) => new Date(/[zZ]$|[+-]\d\d:?\d\d$/.test(text) ? text : text.replace(" ", "T"));
let timeline = null;
try {
  timeline = await Zelvane.create($("timeline"), { activextype: "3" });
  timeline.on("GetMovePlaybackTime", (time) => {
    log("GetMovePlaybackTime " + time + " (timeline)");
    run("ZVA_Play from " + time, "ZVA_Play", trackUrl(), device.auth, selected, time, $("pb-stop").value);
  });
} catch (error) {
  log("timeline: " + error.message, true);
  $("timeline").remove();
}
$("pb-search").onclick = async () => {
  if (!timeline) return;
  const start = asDate($("pb-start").value), stop = asDate($("pb-stop").value);
  if (isNaN(start) || isNaN(stop)) { log("the playback times cannot be read", true); return; }
  const result = '<?xml version="1.0" encoding="utf-8"?><CMSearchResult><matchList><searchMatchItem><timeSpan><startTime>' +
    localText(start) + "</startTime><endTime>" + localText(stop) + "</endTime></timeSpan><metadataMatches>" +
    "<metadataDescriptor>recordType.meta.std-cgi.com/timing</metadataDescriptor></metadataMatches></searchMatchItem>" +
    "</matchList></CMSearchResult>";
  await timeline.clearWndFileList(0);
  if ((await timeline.AddFileList(result, 0)) === false) log("AddFileList refused the recording", true);
  await timeline.repaint();
  await timeline.setMidLineTime(localText(start));
};
setInterval(async () => {
  try {
    const seconds = await grid.ZVA_GetOSDTime(selected);
    $("pb-time").textContent = seconds > 0 ? "picture time " + localText(new Date(seconds * 1000)) : "";
    if (seconds > 0 && timeline && !(await timeline.GetMouseDown())) await timeline.setMidLineTime(localText(new Date(seconds * 1000)));
  } catch (error) { /* the connection is gone: the status says so */ }
}, 1000);

// Transfers, with their progress.
function follow(progressBar, stateText, poll) {
  const timer = setInterval(async () => {
    try {
      const { progress, state, done } = await poll();
      $(progressBar).value = Math.max(0, Math.min(100, progress));
      $(stateText).textContent = state;
      if (done) clearInterval(timer);
    } catch (error) {
      $(stateText).textContent = error.message;
      clearInterval(timer);
    }
  }, 500);
}
$("download").onclick = async () => {
  const url = "http://" + device.address + ":" + device.http + "/files/archive.mp4";
  const id = await run("ZVA_StartDownloadEx", "ZVA_StartDownloadEx", url, device.auth, "download-" + timeText(new Date()) + ".mp4", "", "");
  if (id === undefined || id < 0) return;
  follow("download-progress", "download-state", async () => {
    const progress = await grid.ZVA_GetDownloadProgress(id);
    const state = await grid.ZVA_GetDownloadStatus(id);
    // Status 0: running or finished (progress 100); any other value: failed or unknown.
    const done = progress >= 100 || state !== 0;
    const text = state !== 0 ? "failed (status " + state + ")" : progress >= 100 ? "done" : progress + "%";
    if (done) log("download " + id + ": " + text, state !== 0);
    return { progress, state: text, done };
  });
};
$("upgrade").onclick = async () => {
  const base = "http://" + device.address + ":" + device.http;
  const result = await run("ZVA_StartUpgrade", "ZVA_StartUpgrade", base + "/upgrade", base + "/upgrade/status", device.auth, $("firmware").value);
  if (result === undefined || result < 0) return;
  follow("upgrade-progress", "upgrade-state", async () => {
    const progress = await grid.ZVA_UpgradeProgress();
    const state = await grid.ZVA_UpgradeStatus();
    const done = progress >= 100 || state !== 0;
    const text = state !== 0 ? "failed (status " + state + ")" : progress >= 100 ? "done" : progress + "%";
    if (done) log("upgrade: " + text, state !== 0);
    return { progress, state: text, done };
  });
};
$("stop-upgrade").onclick = () => run("ZVA_StopUpgrade", "ZVA_StopUpgrade");

// For scripts that drive the page (the browser tests).
window.zelvaneDevice = { grid, timeline, device, log };
