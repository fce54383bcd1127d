// The interactive ordination page: the objects on two or three chosen axes,
// coloured by any metadata column, with hover, zoom, pan, rotation and the
// scree plot.  Everything it needs is in the page's data element.
"use strict";
(function () {
  const D = JSON.parse(document.getElementById("pcoa-data").textContent);
  const NS = "http://www.w3.org/2000/svg";
  const n = D.ids.length;
  const W = 560, H = 560, M = 56;  // the plot's size and its margin for ticks and titles
  const $ = (id) => document.getElementById(id);

  function el(name, attrs, parent) {
    const e = document.createElementNS(NS, name);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    if (parent) parent.appendChild(e);
    return e;
  }
  function text(name, attrs, content, parent) {
    const e = el(name, attrs, parent);
    e.textContent = content;
    return e;
  }
  function percent(share) { return (100 * share).toFixed(1) + " %"; }
  function axisTitle(a) { return "Axis " + a + " (" + percent(D.shares[a - 1]) + ")"; }
  function coord(i, a) { return D.coords[i * D.axes + a - 1]; }

  // The axis choices and the colour column.
  const view = { x: D.view.x, y: D.view.y, z: D.view.z, colour: D.view.colour };
  function fillAxisChoice(select, allowNone) {
    if (allowNone) select.appendChild(new Option("none (2-D)", "0"));
    for (let a = 1; a <= D.axes; a++) select.appendChild(new Option(axisTitle(a), String(a)));
  }
  fillAxisChoice($("axis-x"), false);
  fillAxisChoice($("axis-y"), false);
  fillAxisChoice($("axis-z"), true);
  $("axis-x").value = String(view.x);
  $("axis-y").value = String(view.y);
  $("axis-z").value = String(view.z);
  $("colour-by").appendChild(new Option("none", ""));
  for (const c of D.columns) $("colour-by").appendChild(new Option(c.name, c.name));
  $("colour-by").value = view.colour;
  if (D.axes < 3) $("axis-z").disabled = true;

  // Colours: the groups of a categorical column in the palette, or a
  // numeric column on the continuous scale.
  function gradient(t) {
    const s = D.gradient, last = s.length - 1;
    t = Math.min(Math.max(t, 0), 1) * last;
    const k = Math.min(Math.floor(t), last - 1), f = t - k;
    const c = [0, 1, 2].map((j) => Math.round(s[k][j] + (s[k + 1][j] - s[k][j]) * f));
    return "rgb(" + c.join(",") + ")";
  }
  function levelsOf(column) {
    const seen = Array.from(new Set(column.values.filter((v) => v !== null)));
    const numbers = seen.every((v) => v.trim() !== "" && isFinite(Number(v)));
    return seen.sort(numbers ? (a, b) => Number(a) - Number(b) : (a, b) => (a < b ? -1 : a > b ? 1 : 0));
  }
  let colours = [];
  function colourPoints() {
    const legend = $("legend");
    legend.textContent = "";
    const column = D.columns.find((c) => c.name === view.colour);
    if (!column) {
      colours = D.ids.map(() => "#1f4e79");
      return;
    }
    const heading = document.createElement("div");
    heading.className = "title";
    heading.textContent = column.name;
    legend.appendChild(heading);
    const entry = (colour, label) => {
      const row = document.createElement("div");
      row.className = "entry";
      const sw = document.createElement("span");
      sw.className = "swatch";
      sw.style.background = colour;
      const name = document.createElement("span");
      name.className = "level";
      name.textContent = label;
      row.append(sw, name);
      legend.appendChild(row);
    };
    const anyMissing = column.values.some((v) => v === null);
    if (column.numeric) {
      const present = column.values.filter((v) => v !== null);
      const lo = Math.min(...present), hi = Math.max(...present);
      colours = column.values.map((v) => v === null ? D.missing : gradient(hi > lo ? (v - lo) / (hi - lo) : 0.5));
      const bar = el("svg", { width: 120, height: 170, class: "colour-bar" });
      for (let k = 0; k < 32; k++) {
        el("rect", { x: 0, y: 5 + k * 5, width: 14, height: 5.5, fill: gradient(1 - (k + 0.5) / 32) }, bar);
      }
      for (let k = 0; k <= 4; k++) {
        const y = 5 + k * 40;
        el("line", { x1: 14, y1: y, x2: 18, y2: y, stroke: "#444" }, bar);
        text("text", { x: 21, y: y + 4, "font-size": 11, class: "colour-tick" },
             String(Number((hi - (hi - lo) * k / 4).toPrecision(4))), bar);
      }
      legend.appendChild(bar);
    } else {
      const levels = levelsOf(column);
      const index = new Map(levels.map((l, k) => [l, k]));
      const colourOf = (k) => D.palette[k % D.palette.length];
      colours = column.values.map((v) => v === null ? D.missing : colourOf(index.get(v)));
      levels.forEach((l, k) => entry(colourOf(k), l));
    }
    if (anyMissing) entry(D.missing, "(missing)");
  }

  // The plot: a window on the data (centre, pixels per unit) and, in 3-D,
  // a rotation; both the same scale across and up.
  const svg = $("plot");
  svg.setAttribute("width", W);
  svg.setAttribute("height", H);
  svg.setAttribute("viewBox", "0 0 " + W + " " + H);
  const frame = { left: M, top: 12, right: W - 12, bottom: H - M };
  let win = null;   // { cx, cy, scale }
  let rot = null;   // 3 x 3 rotation, rows the screen's x, y and depth
  function is3d() { return view.z > 0; }

  function resetView() {
    const axes = is3d() ? [view.x, view.y, view.z] : [view.x, view.y];
    let lo = [0, 0, 0], hi = [0, 0, 0], radius = 0;
    for (let i = 0; i < n; i++) {
      let r2 = 0;
      axes.forEach((a, k) => {
        const v = coord(i, a);
        lo[k] = Math.min(lo[k], v);
        hi[k] = Math.max(hi[k], v);
        r2 += v * v;
      });
      radius = Math.max(radius, Math.sqrt(r2));
    }
    const size = Math.min(frame.right - frame.left, frame.bottom - frame.top);
    if (is3d()) {
      // Turned so that all three axes show, centred on the origin.
      rot = multiply(rotation(1, -0.45), rotation(0, 0.35));
      win = { cx: 0, cy: 0, scale: size / (2.2 * (radius || 1)) };
    } else {
      const span = Math.max(hi[0] - lo[0], hi[1] - lo[1]) || 1;
      win = { cx: (lo[0] + hi[0]) / 2, cy: (lo[1] + hi[1]) / 2, scale: size / (1.1 * span) };
    }
    fitArrows();
  }
  function rotation(axis, angle) {  // about the screen's x (0) or y (1) axis
    const c = Math.cos(angle), s = Math.sin(angle);
    return axis === 0 ? [[1, 0, 0], [0, c, -s], [0, s, c]] : [[c, 0, s], [0, 1, 0], [-s, 0, c]];
  }
  function multiply(a, b) {
    return a.map((row) => [0, 1, 2].map((j) => row[0] * b[0][j] + row[1] * b[1][j] + row[2] * b[2][j]));
  }
  const midX = () => (frame.left + frame.right) / 2, midY = () => (frame.top + frame.bottom) / 2;
  // Data to pixels: [x, y, depth].
  function project(i) {
    if (!is3d()) {
      return [midX() + (coord(i, view.x) - win.cx) * win.scale, midY() - (coord(i, view.y) - win.cy) * win.scale, 0];
    }
    const v = [coord(i, view.x), coord(i, view.y), coord(i, view.z)];
    return projectVector(v);
  }
  function projectVector(v) {
    const p = rot.map((row) => row[0] * v[0] + row[1] * v[1] + row[2] * v[2]);
    return [midX() + (p[0] - win.cx) * win.scale, midY() - (p[1] - win.cy) * win.scale, p[2]];
  }

  const layers = {};
  function layer(name) {
    if (!layers[name]) layers[name] = el("g", { id: name }, svg);
    layers[name].textContent = "";
    return layers[name];
  }
  el("rect", { x: 0, y: 0, width: W, height: H, fill: "#fff" }, svg);
  const clipped = el("clipPath", { id: "frame-clip" }, el("defs", {}, svg));
  el("rect", { x: frame.left, y: frame.top, width: frame.right - frame.left, height: frame.bottom - frame.top }, clipped);
  let points = [];

  function niceStep(span) {
    const raw = span / 6, mag = Math.pow(10, Math.floor(Math.log10(raw))), r = raw / mag;
    return (r < 1.5 ? 1 : r < 3.5 ? 2 : r < 7.5 ? 5 : 10) * mag;
  }

  function drawGuides() {
    const g = layer("guides");
    el("rect", { class: "frame", x: frame.left, y: frame.top, width: frame.right - frame.left,
                 height: frame.bottom - frame.top, fill: "none", stroke: "#444" }, g);
    if (is3d()) {
      // The three axes through the origin, each to the data's reach.
      const reach = (frame.right - frame.left) / (2.4 * win.scale);
      [view.x, view.y, view.z].forEach((a, k) => {
        const v = [0, 0, 0];
        v[k] = reach;
        const o = projectVector([0, 0, 0]), e = projectVector(v);
        el("line", { class: "axis-3d", x1: o[0], y1: o[1], x2: e[0], y2: e[1], stroke: "#888", "stroke-dasharray": "4 3" }, g);
        // The title on the far side of the axis' end, kept inside the plot.
        const right = e[0] >= o[0];
        text("text", { class: "axis-title", x: e[0] + (right ? -4 : 4), y: e[1] + (e[1] >= o[1] ? 14 : -6),
                       "text-anchor": right ? "end" : "start", "font-size": 12 }, axisTitle(a), g);
      });
      return;
    }
    const step = niceStep((frame.right - frame.left) / win.scale);
    const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    const x0 = win.cx - (midX() - frame.left) / win.scale, x1 = win.cx + (frame.right - midX()) / win.scale;
    const y0 = win.cy - (frame.bottom - midY()) / win.scale, y1 = win.cy + (midY() - frame.top) / win.scale;
    for (let k = Math.ceil(x0 / step); k <= Math.floor(x1 / step); k++) {
      const x = midX() + (k * step - win.cx) * win.scale, t = el("g", { class: "x-tick" }, g);
      el("line", { x1: x, y1: frame.bottom, x2: x, y2: frame.bottom + 5, stroke: "#444" }, t);
      text("text", { x: x, y: frame.bottom + 18, "text-anchor": "middle", "font-size": 11 }, (k * step).toFixed(decimals), t);
    }
    for (let k = Math.ceil(y0 / step); k <= Math.floor(y1 / step); k++) {
      const y = midY() - (k * step - win.cy) * win.scale, t = el("g", { class: "y-tick" }, g);
      el("line", { x1: frame.left - 5, y1: y, x2: frame.left, y2: y, stroke: "#444" }, t);
      text("text", { x: frame.left - 8, y: y + 4, "text-anchor": "end", "font-size": 11 }, (k * step).toFixed(decimals), t);
    }
    const ox = midX() - win.cx * win.scale, oy = midY() + win.cy * win.scale;
    const origin = el("g", { "clip-path": "url(#frame-clip)" }, g);
    el("line", { class: "origin", x1: ox, y1: frame.top, x2: ox, y2: frame.bottom, stroke: "#999", "stroke-dasharray": "4 3" }, origin);
    el("line", { class: "origin", x1: frame.left, y1: oy, x2: frame.right, y2: oy, stroke: "#999", "stroke-dasharray": "4 3" }, origin);
    text("text", { class: "x-title", x: midX(), y: H - 14, "text-anchor": "middle", "font-size": 13 }, axisTitle(view.x), g);
    text("text", { class: "y-title", x: 16, y: midY(), "text-anchor": "middle", "font-size": 13,
                   transform: "rotate(-90 16 " + midY() + ")" }, axisTitle(view.y), g);
  }

  function drawPoints() {
    const g = layer("points");
    g.setAttribute("clip-path", "url(#frame-clip)");
    const placed = [];
    for (let i = 0; i < n; i++) placed.push([i, project(i)]);
    // Far points first, so near ones cover them.
    if (is3d()) placed.sort((a, b) => a[1][2] - b[1][2]);
    points = new Array(n);
    for (const [i, p] of placed) {
      points[i] = el("circle", { class: "point", cx: p[0].toFixed(2), cy: p[1].toFixed(2), r: 4.5,
                                 fill: colours[i], stroke: "#222", "stroke-width": 0.6, "data-index": i, "data-id": D.ids[i] }, g);
    }
  }

  // The biplot: the strongest variables on the axes shown, arrows from the
  // origin multiplied to reach a fixed share of the way to the nearest side
  // of the plot when the view was last reset, factors' centroids as crosses.
  const B = D.biplot;
  let arrowTimes = 1;
  function shownAxes() { return is3d() ? [view.x, view.y, view.z] : [view.x, view.y]; }
  function biplotChoice() {
    const axes = shownAxes();
    if (!B || axes.some((a) => a > B.axes)) return null;
    const strength = B.variables.map((v) => B.fitted ? v.r2 : Math.hypot(...axes.map((a) => v.x[a - 1])));
    const order = B.variables.map((v, i) => i).filter((i) => strength[i] !== null && !isNaN(strength[i]));
    order.sort((a, b) => strength[b] - strength[a] || a - b);
    const arrows = [], centroids = [];
    for (const i of order.slice(0, B.count)) {
      const v = B.variables[i];
      if (v.factor) {
        v.levels.forEach((l, k) => centroids.push({ label: v.name + "=" + l, at: axes.map((a) => v.x[k * B.axes + a - 1]) }));
      } else {
        const length = B.fitted ? Math.sqrt(v.r2) : 1;
        arrows.push({ name: v.name, end: axes.map((a) => length * v.x[a - 1]) });
      }
    }
    return { arrows: arrows, centroids: centroids };
  }
  function fitArrows() {
    const choice = biplotChoice();
    arrowTimes = 1;
    if (!choice || choice.arrows.length === 0) return;
    if (is3d()) {
      const reach = (frame.right - frame.left) / (2.4 * win.scale);
      const longest = Math.max(...choice.arrows.map((a) => Math.hypot(...a.end)));
      if (longest > 0) arrowTimes = B.fill * reach / longest;
      return;
    }
    // Each side's distance from the origin over the arrows' reach towards it.
    const side = [win.cx - (midX() - frame.left) / win.scale, win.cx + (frame.right - midX()) / win.scale,
                  win.cy - (frame.bottom - midY()) / win.scale, win.cy + (midY() - frame.top) / win.scale];
    const xs = choice.arrows.map((a) => a.end[0]), ys = choice.arrows.map((a) => a.end[1]);
    const reach = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
    const ratios = side.map((u, k) => u / reach[k]).filter((r) => isFinite(r) && r > 0);
    if (ratios.length) arrowTimes = B.fill * Math.min(...ratios);
  }
  function toScreen(v) {
    return is3d() ? projectVector(v) : [midX() + (v[0] - win.cx) * win.scale, midY() - (v[1] - win.cy) * win.scale, 0];
  }
  function drawBiplot() {
    const g = layer("biplot");
    g.setAttribute("clip-path", "url(#frame-clip)");
    const choice = biplotChoice();
    if (!choice) return;
    const o = toScreen([0, 0, 0]);
    const label = (p, d, content, cls, colour) => {
      // Beyond the mark, on the side it points to.
      const length = Math.hypot(d[0], d[1]) || 1, ux = d[0] / length, uy = d[1] / length;
      text("text", { class: cls, x: p[0] + 8 * ux, y: p[1] + 8 * uy + 4, "text-anchor": ux < -0.3 ? "end" : ux > 0.3 ? "start" : "middle",
                     "font-size": 12, fill: colour }, content, g);
    };
    for (const a of choice.arrows) {
      const t = toScreen(a.end.map((v) => v * arrowTimes)), dx = t[0] - o[0], dy = t[1] - o[1], length = Math.hypot(dx, dy);
      const arrow = el("g", { class: "arrow", "data-variable": a.name }, g);
      el("line", { x1: o[0], y1: o[1], x2: t[0], y2: t[1], stroke: "#9b1d42", "stroke-width": 1.6 }, arrow);
      if (length > 0) {
        const back = Math.min(8, length), ux = dx / length, uy = dy / length, bx = t[0] - back * ux, by = t[1] - back * uy;
        el("path", { d: "M" + t[0] + " " + t[1] + " L" + (bx - 3.5 * uy) + " " + (by + 3.5 * ux) + " L" + (bx + 3.5 * uy) + " " + (by - 3.5 * ux) + " Z",
                     fill: "#9b1d42" }, arrow);
      }
      label(t, [dx, dy], a.name, "arrow-label", "#9b1d42");
    }
    for (const c of choice.centroids) {
      const p = toScreen(c.at), r = 4.5;
      el("path", { class: "centroid", "data-level": c.label, d: "M" + (p[0] - r) + " " + (p[1] - r) + " L" + (p[0] + r) + " " + (p[1] + r) +
                   " M" + (p[0] - r) + " " + (p[1] + r) + " L" + (p[0] + r) + " " + (p[1] - r), stroke: "#4a2377", "stroke-width": 2 }, g);
      label(p, [p[0] - o[0], p[1] - o[1]], c.label, "centroid-label", "#4a2377");
    }
  }

  function draw() {
    drawGuides();
    drawPoints();
    drawBiplot();
  }

  // Hover: the object's id and its metadata row.
  const tip = $("tooltip");
  svg.addEventListener("mouseover", (e) => {
    const t = e.target;
    if (!t.classList || !t.classList.contains("point")) return;
    const i = Number(t.getAttribute("data-index"));
    tip.textContent = "";
    const id = document.createElement("div");
    id.className = "id";
    id.textContent = D.ids[i];
    tip.appendChild(id);
    const table = document.createElement("table");
    for (const c of D.columns) {
      const row = table.insertRow();
      row.insertCell().textContent = c.name;
      const v = c.values[i];
      row.insertCell().textContent = v === null ? "(missing)" : c.text ? c.text[i] : String(v);
    }
    const coords = table.insertRow();
    coords.insertCell().textContent = "Axes " + (is3d() ? [view.x, view.y, view.z] : [view.x, view.y]).join(", ");
    coords.insertCell().textContent = (is3d() ? [view.x, view.y, view.z] : [view.x, view.y])
      .map((a) => Number(coord(i, a).toPrecision(4))).join(", ");
    tip.appendChild(table);
    tip.style.display = "block";
    tip.style.left = (e.clientX + 14) + "px";
    tip.style.top = (e.clientY + 10) + "px";
    t.setAttribute("r", 6.5);
  });
  svg.addEventListener("mouseout", (e) => {
    if (e.target.classList && e.target.classList.contains("point")) {
      tip.style.display = "none";
      e.target.setAttribute("r", 4.5);
    }
  });

  // Drag: pan in 2-D, rotate in 3-D.  Wheel: zoom about the pointer.
  let drag = null;
  svg.addEventListener("pointerdown", (e) => {
    drag = { x: e.clientX, y: e.clientY };
    svg.classList.add("dragging");
    svg.setPointerCapture(e.pointerId);
  });
  svg.addEventListener("pointermove", (e) => {
    if (!drag) return;
    const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    drag = { x: e.clientX, y: e.clientY };
    if (is3d()) {
      rot = multiply(rotation(0, dy * 0.01), multiply(rotation(1, dx * 0.01), rot));
    } else {
      win.cx -= dx / win.scale;
      win.cy += dy / win.scale;
    }
    draw();
  });
  const endDrag = () => { drag = null; svg.classList.remove("dragging"); };
  svg.addEventListener("pointerup", endDrag);
  svg.addEventListener("pointercancel", endDrag);
  svg.addEventListener("wheel", (e) => {
    e.preventDefault();
    const box = svg.getBoundingClientRect();
    const px = (e.clientX - box.left) * W / box.width, py = (e.clientY - box.top) * H / box.height;
    const factor = Math.exp(-e.deltaY * 0.0015);
    // The data point under the pointer stays there.
    const ux = win.cx + (px - midX()) / win.scale, uy = win.cy - (py - midY()) / win.scale;
    win.scale *= factor;
    win.cx = ux - (px - midX()) / win.scale;
    win.cy = uy + (py - midY()) / win.scale;
    draw();
  }, { passive: false });

  // The scree plot: the first axes and one bar for the rest, the
  // cumulative share and the broken stick.
  function drawScree() {
    const s = $("scree"), w = 340, h = 230, left = 44, top = 10, bottom = h - 40, right = w - 10;
    s.setAttribute("width", w);
    s.setAttribute("height", h);
    const shown = D.axes > D.screeAxes + 1 ? D.screeAxes : D.axes;
    const share = D.shares.slice(0, shown), cumulative = D.cumulative.slice(0, shown), stick = D.brokenStick.slice(0, shown);
    const rest = D.axes > shown;
    if (rest) {
      share.push(D.shares.slice(shown).reduce((a, b) => a + b, 0));
      cumulative.push(D.cumulative[D.axes - 1]);
      stick.push(D.brokenStick.slice(shown).reduce((a, b) => a + b, 0));
    }
    const slots = share.length, slot = (right - left) / slots;
    const y = (v) => bottom - v * (bottom - top), x = (k) => left + (k + 0.5) * slot;
    for (let p = 0; p <= 100; p += 25) {
      el("line", { x1: left, y1: y(p / 100), x2: right, y2: y(p / 100), stroke: "#ddd" }, s);
      text("text", { x: left - 4, y: y(p / 100) + 4, "text-anchor": "end", "font-size": 10 }, p + " %", s);
    }
    share.forEach((v, k) => {
      const bar = el("rect", { class: "bar", x: x(k) - slot * 0.35, y: y(Math.max(v, 0)), width: slot * 0.7,
                               height: Math.abs(v) * (bottom - top), fill: rest && k === slots - 1 ? "#c9d7e6" : "#8fb3d9" }, s);
      text("title", {}, (rest && k === slots - 1 ? "Axes " + (shown + 1) + "\u2013" + D.axes : "Axis " + (k + 1)) + ": " + percent(v), bar);
    });
    // The lines join the axes shown one by one; the rest, a sum over many
    // axes, has its marker alone.
    const line = (values, colour, dash) => {
      const joined = rest ? values.slice(0, -1) : values;
      el("polyline", { points: joined.map((v, k) => x(k) + "," + y(v)).join(" "),
                       fill: "none", stroke: colour, "stroke-width": 1.6, "stroke-dasharray": dash }, s);
      if (rest) el("circle", { cx: x(slots - 1), cy: y(values[slots - 1]), r: 2.5, fill: colour }, s);
    };
    line(cumulative, "#b03a2e", "");
    line(stick, "#2e7d32", "5 3");
    const every = Math.max(1, Math.ceil(slots / 10));
    for (let k = 0; k < slots; k++) {
      const last = rest && k === slots - 1;
      if (!last && k % every !== 0) continue;
      text("text", { x: x(k), y: bottom + 13, "text-anchor": "middle", "font-size": 10 }, last ? "rest" : String(k + 1), s);
    }
    text("text", { x: (left + right) / 2, y: h - 12, "text-anchor": "middle", "font-size": 11 },
         "Share of each axis; cumulative (red), broken stick (green)", s);
  }

  function changed() {
    const x = Number($("axis-x").value), y = Number($("axis-y").value), z = Number($("axis-z").value);
    const chosen = [x, y].concat(z > 0 ? [z] : []);
    if (new Set(chosen).size !== chosen.length) {
      $("hint").textContent = "Choose different axes.";
      return;
    }
    const moved = x !== view.x || y !== view.y || z !== view.z;
    Object.assign(view, { x: x, y: y, z: z, colour: $("colour-by").value });
    $("hint").textContent = (is3d() ? "Drag to turn, scroll to zoom." : "Drag to pan, scroll to zoom.") +
      (B && shownAxes().some((a) => a > B.axes) ? " The biplot's variables are on axes 1 to " + B.axes + " only." : "");
    colourPoints();
    if (moved) resetView();
    draw();
  }
  for (const id of ["axis-x", "axis-y", "axis-z", "colour-by"]) $(id).addEventListener("change", changed);
  $("reset").addEventListener("click", () => { resetView(); draw(); });

  colourPoints();
  resetView();
  draw();
  drawScree();
  $("hint").textContent = is3d() ? "Drag to turn, scroll to zoom." : "Drag to pan, scroll to zoom.";
  document.body.setAttribute("data-ready", "true");
})();
