import { Zelvane } from "/zelvane.js";

const log = document.getElementById("log");
const grid = await Zelvane.create(document.getElementById("grid"), { wndtype: "2" });
for (const name of Zelvane.events) grid.on(name, (...args) => { log.textContent += name + " " + JSON.stringify(args) + "\n"; });
