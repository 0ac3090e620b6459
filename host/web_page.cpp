/*
 * Builds the HTML page through which a browser shows and drives one control over the host's
 * WebSocket protocol. When the socket opens, the page's script sends a "create" request carrying
 * the address's query parameters except the token, and the control number in the answer unlocks
 * input and starts the frame timer. Requests get increasing ids, and a map from id to callback
 * pairs each JSON answer with its request. Messages with an "event" member go to the log instead,
 * and binary messages are painted on the canvas.
 */
#include "web_page.h"

namespace {

// Only the closing delimiter with PAGE ends this raw string, so the script's quotes and
// backslashes stand unescaped. A binary message holds little-endian width and height at bytes 8
// and 12 and four bytes a pixel from byte 16: an 800 by 600 picture takes 16 + 1920000 bytes. The
// timer fires every 100 ms but skips its turn while framePending is set; the JSON answer clears
// that flag even when it reports a failure, so one refused frame doesn't stop the picture.
const char* const kPage = R"PAGE(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Zelvane</title>
<style>
body { font: 13px sans-serif; margin: 12px; background: #eee; }
canvas { background: #000; display: block; outline: none; }
#log { height: 180px; overflow: auto; background: #fff; border: 1px solid #aaa; font: 12px monospace;
       white-space: pre; margin-top: 8px; }
input { font: 12px monospace; }
</style></head>
<body>
<canvas id="view" width="800" height="600" tabindex="0"></canvas>
<div><input id="method" value="ArrangeWindow" size="28"> <input id="args" value="[4]" size="40">
<button id="call">call</button></div>
<div id="log"></div>
<script>
"use strict";
const token = "@TOKEN@";
const canvas = document.getElementById("view");
const context = canvas.getContext("2d");
const log = document.getElementById("log");
const socket = new WebSocket("ws://" + location.host + "/ws?token=" + token);
socket.binaryType = "arraybuffer";
let nextId = 1, control = 0, framePending = false;
const pending = new Map();

function write(text) { log.textContent += text + "\n"; log.scrollTop = log.scrollHeight; }
function send(request, done) {
  request.id = nextId++;
  if (done) pending.set(request.id, done);
  socket.send(JSON.stringify(request));
}
function point(event) {
  const box = canvas.getBoundingClientRect();
  return { x: Math.round(event.clientX - box.left), y: Math.round(event.clientY - box.top) };
}
function input(type, event, extra) {
  if (!control) return;
  send(Object.assign({ op: "input", control: control, type: type }, point(event), extra || {}));
}

socket.onopen = () => {
  const params = {};
  new URLSearchParams(location.search).forEach((value, key) => { if (key !== "token") params[key] = value; });
  send({ op: "create", params: params, width: canvas.width, height: canvas.height }, (answer) => {
    if (!answer.ok) { write("create failed: " + answer.error); return; }
    control = answer.control;
    setInterval(() => {
      if (framePending) return;
      framePending = true;
      send({ op: "frame", control: control }, () => { framePending = false; });
    }, 100);
  });
};
socket.onmessage = (message) => {
  if (typeof message.data !== "string") {
    const view = new DataView(message.data);
    const width = view.getUint32(8, true), height = view.getUint32(12, true);
    const pixels = new Uint8ClampedArray(message.data, 16, width * height * 4);
    if (width > 0 && height > 0) context.putImageData(new ImageData(pixels, width, height), 0, 0);
    return;
  }
  const answer = JSON.parse(message.data);
  if (answer.event) { write("event " + answer.event + " " + JSON.stringify(answer.args)); return; }
  const done = pending.get(answer.id);
  if (done) { pending.delete(answer.id); done(answer); }
  else if (!answer.ok) write("error: " + answer.error);
};
socket.onclose = () => write("connection closed");

canvas.addEventListener("mousemove", (e) => input("mousemove", e));
canvas.addEventListener("mousedown", (e) => { canvas.focus(); if (e.button === 0) input("lbuttondown", e); });
canvas.addEventListener("mouseup", (e) => input(e.button === 0 ? "lbuttonup" : "rbuttonup", e));
canvas.addEventListener("contextmenu", (e) => e.preventDefault());
canvas.addEventListener("wheel", (e) => { e.preventDefault(); input("wheel", e, { delta: e.deltaY > 0 ? -120 : 120 }); });
canvas.addEventListener("keydown", (e) => {
  if (!control || e.keyCode <= 0 || e.keyCode > 255) return;
  e.preventDefault();
  send({ op: "input", control: control, type: "keydown", key: e.keyCode });
});
document.getElementById("call").onclick = () => {
  let args;
  try { args = JSON.parse(document.getElementById("args").value || "[]"); } catch (e) { write("args: " + e); return; }
  const method = document.getElementById("method").value;
  send({ op: "call", control: control, method: method, args: args }, (answer) => {
    write(method + " -> " + (answer.ok ? JSON.stringify(answer.result) : "error: " + answer.error));
  });
};
</script></body></html>
)PAGE";

}  // namespace

// Puts the token into the script, which sends it back in the query of its WebSocket address.
std::string HostPageHtml(const std::string& token) {
    // Works on a fresh copy, so the template keeps its marker and every call can insert a
    // different token.
    std::string page = kPage;
    const std::string marker = "@TOKEN@";
    // Finds the first occurrence only, so the marker text must not appear earlier in the template
    // than the script's token constant.
    const std::size_t at = page.find(marker);
    // The token is hexadecimal: it needs no escaping inside the script's string.
    if (at != std::string::npos) page.replace(at, marker.size(), token);
    return page;
}
