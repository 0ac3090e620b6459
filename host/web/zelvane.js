// Zelvane in a web page: an ES module served by zelvane-host at /zelvane.js.
//
//   import { Zelvane } from "http://127.0.0.1:PORT/zelvane.js";
//   const grid = await Zelvane.create(element, { wndtype: "2" }, { token });
//   await grid.StartRealPlay(1, 0);
//   element.addEventListener("GetSelectWndInfo", (e) => console.log(e.detail.args[0]));
//
// create() makes a canvas inside the element and a control of the canvas's size in the host; the
// control's methods (the host lists them from the control's dispatch table) become async methods
// of the object, each resolving with the method's result or rejecting with the host's error text.
// The control's picture is pushed by the host (JPEG, or PNG or raw pixels with `lossless`) and
// drawn as it comes; the canvas follows the element's size and the device pixel ratio, and the
// mouse, the wheel and the keys over the canvas go to the control in its own pixels.
//
// Controls of one page share one WebSocket per host (and token).

const EVENTS = ["GetSelectWndInfo", "GetAllWndInfo", "PluginEventHandler", "GetMovePlaybackTime",
  "ZoomInfoCallback", "SetZeroChanEnlarge"];
const FORMATS = { 1: "image/jpeg", 2: "image/png" };
const HEADER_BYTES = 4 + 10 * 4 + 8;
const KEEP_LATENCIES = 4096;

class ZelvaneError extends Error {
  constructor(message) { super(message); this.name = "ZelvaneError"; }
}

// Reads the header of a binary message ("ZVF2", see docs/host-protocol.md).
function readFrame(buffer) {
  if (buffer.byteLength < HEADER_BYTES) return null;
  const view = new DataView(buffer);
  const magic = String.fromCharCode(view.getUint8(0), view.getUint8(1), view.getUint8(2), view.getUint8(3));
  if (magic !== "ZVF2") return null;
  const word = (i) => view.getUint32(4 + 4 * i, true);
  return {
    control: word(0), width: word(1), height: word(2), x: word(3), y: word(4), partWidth: word(5),
    partHeight: word(6), format: word(7), kind: word(8), sequence: word(9),
    changedAt: view.getFloat64(44, true), data: new Uint8Array(buffer, HEADER_BYTES),
  };
}

class Connection {
  constructor(url) {
    this.url = url;
    this.nextId = 1;
    this.pending = new Map();
    this.controls = new Map();
    this.closed = null;
    this.frames = Promise.resolve();  // pushed frames are drawn one after the other
    this.socket = new WebSocket(url);
    this.socket.binaryType = "arraybuffer";
    this.opened = new Promise((resolve, reject) => {
      this.socket.addEventListener("open", () => resolve(), { once: true });
      this.socket.addEventListener("close", (e) => reject(new ZelvaneError(this.closeText(e))), { once: true });
    });
    this.socket.addEventListener("message", (e) => this.receive(e.data));
    this.socket.addEventListener("close", (e) => this.close(e));
    this.members = null;
  }

  closeText(e) {
    return "connection closed (" + e.code + (e.reason ? " " + e.reason : "") + ")" +
      (e.code === 1006 ? ": refused or lost (wrong token, another origin, or the host is gone)" : "");
  }

  async request(message) {
    await this.opened;
    if (this.closed) throw new ZelvaneError(this.closed);
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.send(JSON.stringify(Object.assign({ id }, message)));
    });
  }

  notice(message) {
    if (!this.closed && this.socket.readyState === WebSocket.OPEN) this.socket.send(JSON.stringify(message));
  }

  async memberList() {
    if (!this.members) {
      this.members = this.request({ op: "members" }).then((answer) => answer.members);
    }
    return this.members;
  }

  receive(data) {
    if (typeof data !== "string") {
      const frame = readFrame(data);
      if (!frame) return;
      const control = this.controls.get(frame.control);
      if (frame.kind === 1) {
        if (control) control.snapshots.push(new Blob([frame.data], { type: "image/png" }));
        return;
      }
      this.frames = this.frames.then(async () => {
        try {
          if (control) await control.draw(frame);
        } finally {
          this.notice({ op: "drawn", control: frame.control, sequence: frame.sequence });
        }
      });
      return;
    }
    let message;
    try { message = JSON.parse(data); } catch (e) { return; }
    if (message.event !== undefined) {
      const control = this.controls.get(message.control);
      if (control) control.fire(message.event, message.args || []);
      return;
    }
    if (message.cursor !== undefined) {
      const control = this.controls.get(message.control);
      if (control) control.canvas.style.cursor = message.cursor;
      return;
    }
    const waiting = this.pending.get(message.id);
    if (!waiting) {
      if (!message.ok) console.warn("zelvane:", message.error);
      return;
    }
    this.pending.delete(message.id);
    if (message.ok) waiting.resolve(message);
    else waiting.reject(new ZelvaneError(message.error));
  }

  close(e) {
    this.closed = this.closeText(e);
    connections.delete(this.url);
    for (const { reject } of this.pending.values()) reject(new ZelvaneError(this.closed));
    this.pending.clear();
    for (const control of this.controls.values()) control.lost(e);
  }
}

const connections = new Map();

function connectionFor(options) {
  const base = options.host || new URL(import.meta.url).host;
  const token = options.token ?? new URLSearchParams(location.search).get("token") ?? "";
  const url = "ws://" + base + "/ws?token=" + encodeURIComponent(token);
  let connection = connections.get(url);
  if (!connection) {
    connection = new Connection(url);
    connections.set(url, connection);
  }
  return connection;
}

class Control {
  constructor(connection, element, id, format) {
    this.connection = connection;
    this.element = element;
    this.id = id;
    this.format = format;
    this.canvas = element.querySelector("canvas[data-zelvane]");
    this.context = this.canvas.getContext("2d");
    this.snapshots = [];
    this.listeners = new Map();
    this.size = { width: this.canvas.width, height: this.canvas.height };
    this.stats = { framesDrawn: 0, bytes: 0, latencies: [] };
    this.moving = null;  // a mouse move waiting for the previous one to be taken
    this.inputBusy = false;
    this.destroyed = false;
  }

  // Sends a method call; the method's result, or a rejection with the host's error text.
  async call(method, ...args) {
    const answer = await this.connection.request({ op: "call", control: this.id, method, args });
    return answer.result;
  }

  async getProperty(name) {
    return (await this.connection.request({ op: "get", control: this.id, property: name })).value;
  }

  async setProperty(name, value) {
    await this.connection.request({ op: "put", control: this.id, property: name, value });
  }

  get m_iSelWnd() { return this.getProperty("m_iSelWnd"); }
  set m_iSelWnd(value) {
    this.setProperty("m_iSelWnd", value).catch((error) => this.fire("error", [error.message]));
  }

  // The control's composed picture as a PNG Blob.
  async snapshot() {
    await this.connection.request({ op: "snapshot", control: this.id });
    const blob = this.snapshots.shift();
    if (!blob) throw new ZelvaneError("no picture came with the snapshot");
    return blob;
  }

  // fn(...args) for each event of that name; returns a function that removes it again.
  on(name, fn) {
    if (!this.listeners.has(name)) this.listeners.set(name, new Set());
    this.listeners.get(name).add(fn);
    return () => this.listeners.get(name).delete(fn);
  }

  fire(name, args) {
    this.element.dispatchEvent(new CustomEvent(name, { detail: { control: this, args } }));
    for (const fn of this.listeners.get(name) || []) {
      try { fn(...args); } catch (error) { console.error(error); }
    }
  }

  async draw(frame) {
    if (this.destroyed) return;
    if (this.canvas.width !== frame.width || this.canvas.height !== frame.height) {
      this.canvas.width = frame.width;
      this.canvas.height = frame.height;
    }
    if (frame.format === 3) {
      const pixels = new Uint8ClampedArray(frame.data.buffer, frame.data.byteOffset, frame.partWidth * frame.partHeight * 4);
      this.context.putImageData(new ImageData(pixels, frame.partWidth, frame.partHeight), frame.x, frame.y);
    } else {
      const bitmap = await createImageBitmap(new Blob([frame.data], { type: FORMATS[frame.format] }));
      this.context.drawImage(bitmap, frame.x, frame.y);
      bitmap.close();
    }
    this.stats.framesDrawn += 1;
    this.stats.bytes += frame.data.byteLength;
    this.stats.lastSequence = frame.sequence;
    if (frame.changedAt > 0) {
      const latency = performance.timeOrigin + performance.now() - frame.changedAt;
      this.stats.latencies.push(latency);
      if (this.stats.latencies.length > KEEP_LATENCIES) this.stats.latencies.shift();
    }
    this.element.dispatchEvent(new CustomEvent("zelvaneframe", { detail: { control: this, sequence: frame.sequence } }));
  }

  // The point of a mouse event in the control's pixels.
  point(e) {
    const box = this.canvas.getBoundingClientRect();
    const sx = box.width > 0 ? this.size.width / box.width : 1;
    const sy = box.height > 0 ? this.size.height / box.height : 1;
    return { x: Math.floor((e.clientX - box.left) * sx), y: Math.floor((e.clientY - box.top) * sy) };
  }

  input(type, extra) {
    if (this.destroyed) return Promise.resolve();
    return this.connection.request(Object.assign({ op: "input", control: this.id, type }, extra))
      .catch((error) => this.fire("error", [error.message]));
  }

  // Mouse moves are many: only the newest waiting one is sent once the last is taken.
  move(point) {
    this.moving = point;
    if (this.inputBusy) return;
    const next = () => {
      if (!this.moving) { this.inputBusy = false; return; }
      const p = this.moving;
      this.moving = null;
      this.inputBusy = true;
      this.input("mousemove", p).then(next);
    };
    next();
  }

  listen() {
    const c = this.canvas;
    c.addEventListener("mousemove", (e) => this.move(this.point(e)));
    c.addEventListener("mousedown", (e) => {
      c.focus();
      if (e.button === 0) this.input("lbuttondown", this.point(e));
    });
    c.addEventListener("mouseup", (e) => {
      if (e.button === 0) this.input("lbuttonup", this.point(e));
      else if (e.button === 2) this.input("rbuttonup", this.point(e));
    });
    c.addEventListener("contextmenu", (e) => e.preventDefault());
    c.addEventListener("wheel", (e) => {
      e.preventDefault();
      if (e.deltaY !== 0) this.input("wheel", Object.assign(this.point(e), { delta: e.deltaY < 0 ? 120 : -120 }));
    }, { passive: false });
    c.addEventListener("keydown", (e) => {
      if (e.keyCode <= 0 || e.keyCode > 255 || e.key === "Tab") return;
      e.preventDefault();
      this.input("keydown", { key: e.keyCode });
    });
    this.observer = new ResizeObserver(() => this.follow());
    this.observer.observe(this.element);
  }

  // The control takes the element's size in device pixels.
  follow() {
    if (this.destroyed) return;
    const box = this.element.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(box.width * ratio));
    const height = Math.max(1, Math.round(box.height * ratio));
    if (width === this.size.width && height === this.size.height) return;
    this.size = { width, height };
    this.connection.request({ op: "resize", control: this.id, width, height })
      .then(() => this.element.dispatchEvent(new CustomEvent("zelvaneresize", { detail: { width, height } })))
      .catch((error) => this.fire("error", [error.message]));
  }

  lost(e) {
    if (this.destroyed) return;
    this.destroyed = true;
    if (this.observer) this.observer.disconnect();
    this.element.dispatchEvent(new CustomEvent("zelvaneclose", { detail: { code: e.code, reason: e.reason } }));
  }

  async destroy() {
    if (this.destroyed) return;
    this.destroyed = true;
    if (this.observer) this.observer.disconnect();
    this.connection.controls.delete(this.id);
    this.canvas.remove();
    await this.connection.request({ op: "destroy", control: this.id });
  }
}

export const Zelvane = {
  // A control in the element. params: the object parameters (activextype, wndtype, playmode,
  // needborder, colors). options: token (default: the page's own ?token=), host ("127.0.0.1:PORT",
  // default: where this module came from), lossless (true or "png": PNG frames; "raw": pixels).
  async create(element, params = {}, options = {}) {
    if (!(element instanceof Element)) throw new ZelvaneError("create needs an element");
    const connection = connectionFor(options);
    const members = await connection.memberList();
    const canvas = document.createElement("canvas");
    canvas.dataset.zelvane = "";
    canvas.tabIndex = 0;
    canvas.style.cssText = "display:block;width:100%;height:100%;outline:none;touch-action:none";
    element.appendChild(canvas);
    const box = element.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(box.width * ratio));
    canvas.height = Math.max(1, Math.round(box.height * ratio));
    const text = {};
    for (const [key, value] of Object.entries(params)) text[key] = String(value);
    let answer;
    try {
      answer = await connection.request({ op: "create", params: text, width: canvas.width, height: canvas.height });
    } catch (error) {
      canvas.remove();
      throw error;
    }
    const format = options.lossless === "raw" ? "raw" : options.lossless ? "png" : "jpeg";
    const control = new Control(connection, element, answer.control, format);
    for (const member of members) {
      if (member.property || member.id < 0 || member.name in control) continue;
      control[member.name] = (...args) => control.call(member.name, ...args);
    }
    connection.controls.set(control.id, control);
    control.listen();
    await connection.request({ op: "frames", control: control.id, format });
    return control;
  },
  events: EVENTS,
  Error: ZelvaneError,
};

export default Zelvane;
