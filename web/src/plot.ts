// The spectrum plot: sticks for centroided peaks, a trace for profile data broken where the data
// leave a gap, both reduced to one stroke per pixel column so that a million points draw quickly;
// the engine's peak labels over their peaks (precursor labels marked); zoom and pan by mouse; m/z and
// intensity under the pointer.
import uPlot from "uplot";
import { PeakLabel, SpectrumDocument, isPrecursorLabel } from "./api";
import { traceGaps } from "./traceGaps";

const STICK = "#1f5fa8";
const TRACE = "#1f5fa8";
const LABEL = "#222";
const PRECURSOR = "#c0392b";

// Index of the first value >= x in the sorted array.
function lowerBound(values: ArrayLike<number>, x: number): number {
  let lo = 0,
    hi = values.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (values[mid] < x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export interface PlotState {
  points: number;
  columns: number; // pixel columns drawn at the last draw
  drawMs: number;
  xMin: number;
  xMax: number;
}

export class SpectrumPlot {
  private plot: uPlot | null = null;
  private mz = new Float64Array(0);
  private intensity = new Float64Array(0);
  private labels: PeakLabel[] = [];
  private profile = false;
  private gapAfter: Uint8Array = new Uint8Array(0); // gapAfter[i]: the trace breaks between points i and i + 1
  private drawStart = 0;
  readonly state: PlotState = { points: 0, columns: 0, drawMs: 0, xMin: 0, xMax: 0 };

  constructor(
    private readonly host: HTMLElement,
    private readonly readout: HTMLElement,
  ) {
    new ResizeObserver(() => this.resize()).observe(host);
  }

  show(spectrum: SpectrumDocument, normalized: boolean): void {
    const n = spectrum.peaks.length;
    this.mz = new Float64Array(n);
    this.intensity = new Float64Array(n);
    for (let i = 0; i < n; i++) {
      this.mz[i] = spectrum.peaks[i][0];
      this.intensity[i] = spectrum.peaks[i][1];
    }
    this.labels = spectrum.labels;
    this.profile = spectrum.data_type === "profile";
    this.gapAfter = this.profile ? traceGaps(this.mz) : new Uint8Array(0);
    this.state.points = this.mz.length;
    this.plot?.destroy();
    this.plot = this.make(normalized);
    this.resetZoom();
    this.host.dataset.points = String(this.mz.length);
    this.host.dataset.kind = this.profile ? "profile" : "centroid";
  }

  clear(): void {
    this.plot?.destroy();
    this.plot = null;
    this.readout.textContent = "";
  }

  resetZoom(): void {
    const [lo, hi] = this.fullRange();
    this.zoomTo(lo, hi);
  }

  // Every change of the m/z range comes here: the intensity axis is fitted to what is shown.
  zoomTo(min: number, max: number): void {
    const u = this.plot;
    if (!u || !(max > min)) return;
    const top = this.visibleMax(min, max);
    u.batch(() => {
      u.setScale("x", { min, max });
      u.setScale("y", { min: 0, max: top > 0 ? top * 1.18 : 1 });
    });
  }

  private fullRange(): [number, number] {
    const n = this.mz.length;
    if (n === 0) return [0, 1];
    const lo = this.mz[0],
      hi = this.mz[n - 1];
    const pad = Math.max((hi - lo) * 0.02, 1);
    return [lo - pad, hi + pad];
  }

  private size(): { width: number; height: number } {
    return { width: Math.max(300, this.host.clientWidth), height: Math.max(240, this.host.clientHeight) };
  }

  private resize(): void {
    if (this.plot) this.plot.setSize(this.size());
  }

  private visibleMax(min: number, max: number): number {
    const a = lowerBound(this.mz, min),
      b = lowerBound(this.mz, max);
    let top = 0;
    for (let i = a; i < b; i++) if (this.intensity[i] > top) top = this.intensity[i];
    for (const l of this.labels) if (l.mass >= min && l.mass <= max && l.intensity > top) top = l.intensity;
    return top;
  }

  private make(normalized: boolean): uPlot {
    const opts: uPlot.Options = {
      ...this.size(),
      legend: { show: false },
      // A drag selects a range, which setSelect below zooms to; uPlot's own double-click reset is
      // replaced by resetZoom, so that the intensity axis follows too.
      cursor: {
        drag: { x: true, y: false, setScale: false },
        points: { show: false },
        y: false,
        bind: { dblclick: () => () => null },
      },
      scales: {
        x: { time: false, range: (_u, min, max) => (min === max ? [min - 1, max + 1] : [min, max]) },
        // The intensity axis follows the m/z range shown (set with it, below).
        y: { auto: false, range: (_u, min, max) => [min, max] },
      },
      axes: [
        { label: "m/z", stroke: "#333", grid: { stroke: "#eee" } },
        {
          label: normalized ? "Intensity (normalised)" : "Intensity",
          stroke: "#333",
          grid: { stroke: "#eee" },
          size: 70,
          // One form for the whole axis: grouped digits, or powers of ten once they get long.
          values: (_u, splits) => {
            const wide = Math.max(...splits.map(Math.abs)) >= 1e7;
            return splits.map((v) => (wide ? v.toExponential(1) : v.toLocaleString(undefined, { maximumFractionDigits: 2 })));
          },
        },
      ],
      series: [
        {},
        {
          stroke: this.profile ? TRACE : STICK,
          width: 1,
          points: { show: false },
          paths: (u, _s, i0, i1) => ({ stroke: this.profile ? this.tracePath(u, i0, i1) : this.stickPath(u, i0, i1), fill: null }),
        },
      ],
      hooks: {
        drawClear: [() => (this.drawStart = performance.now())],
        draw: [(u) => this.drawLabels(u)],
        setCursor: [(u) => this.updateReadout(u)],
        setSelect: [
          (u) => {
            if (u.select.width < 3) return;
            const min = u.posToVal(u.select.left, "x"),
              max = u.posToVal(u.select.left + u.select.width, "x");
            u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
            this.zoomTo(min, max);
          },
        ],
        setScale: [
          (u, key) => {
            if (key !== "x") return;
            this.state.xMin = u.scales.x.min ?? 0;
            this.state.xMax = u.scales.x.max ?? 0;
            this.host.dataset.xMin = String(this.state.xMin);
            this.host.dataset.xMax = String(this.state.xMax);
          },
        ],
      },
    };
    const plot = new uPlot(opts, [this.mz as unknown as number[], this.intensity as unknown as number[]], this.host);
    this.attachMouse(plot);
    return plot;
  }

  // One stick per pixel column: the column's highest peak.
  private stickPath(u: uPlot, i0: number, i1: number): Path2D {
    const path = new Path2D();
    const base = u.valToPos(0, "y", true);
    let column = NaN,
      top = 0,
      columns = 0;
    const flush = () => {
      if (column === column) {
        path.moveTo(column + 0.5, base);
        path.lineTo(column + 0.5, u.valToPos(top, "y", true));
        columns++;
      }
    };
    for (let i = Math.max(0, i0 - 1); i <= Math.min(i1 + 1, this.mz.length - 1); i++) {
      const x = Math.round(u.valToPos(this.mz[i], "x", true));
      if (x !== column) {
        flush();
        column = x;
        top = this.intensity[i];
      } else if (this.intensity[i] > top) top = this.intensity[i];
    }
    flush();
    this.state.columns = columns;
    return path;
  }

  // The profile trace: per pixel column its first, lowest, highest and last value, so the shape
  // survives at any zoom. Each stretch between gaps rises from the baseline a sampling step before its
  // first point and falls back to it a step after its last, where the zeros left out of the data stood
  // (a point alone: a stick), so that no stretch floats above the axis.
  private tracePath(u: uPlot, i0: number, i1: number): Path2D {
    const path = new Path2D();
    const y = (v: number) => u.valToPos(v, "y", true);
    const x = (m: number) => u.valToPos(m, "x", true);
    const base = y(0);
    let column = NaN,
      first = 0,
      low = 0,
      high = 0,
      last = 0,
      columns = 0;
    const flush = () => {
      if (column !== column) return;
      const cx = column + 0.5;
      path.lineTo(cx, y(first));
      if (low !== high) {
        path.lineTo(cx, y(low));
        path.lineTo(cx, y(high));
      }
      path.lineTo(cx, y(last));
      column = NaN;
      columns++;
    };
    // One point beyond each side of the range shown, so that lines run on to the edges.
    const start = Math.max(0, i0 - 1),
      end = Math.min(i1 + 1, this.mz.length - 1);
    for (let i = start; i <= end; i++) {
      const opens = i === start || this.gapAfter[i - 1] === 1;
      const closes = i === end || this.gapAfter[i] === 1;
      const v = this.intensity[i];
      const px = Math.round(x(this.mz[i]));
      if (opens) {
        flush();
        path.moveTo(x(this.mz[i] - (closes ? 0 : this.mz[i + 1] - this.mz[i])), base);
      }
      if (px !== column) {
        flush();
        column = px;
        first = low = high = last = v;
      } else {
        if (v < low) low = v;
        if (v > high) high = v;
        last = v;
      }
      if (closes) {
        flush();
        path.lineTo(x(this.mz[i] + (opens ? 0 : this.mz[i] - this.mz[i - 1])), base);
      }
    }
    this.state.columns = columns;
    return path;
  }

  private drawLabels(u: uPlot): void {
    const ctx = u.ctx;
    const dpr = devicePixelRatio || 1;
    const { left, top, width, height } = u.bbox;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, width, height);
    ctx.clip();
    ctx.textAlign = "center";
    ctx.textBaseline = "bottom";
    const placed: { x0: number; x1: number; y: number }[] = [];
    // Precursor labels first, then the more intense: where labels crowd, those are kept and the
    // others left to the table below the plot.
    const order = [...this.labels].sort(
      (a, b) => Number(isPrecursorLabel(b)) - Number(isPrecursorLabel(a)) || b.intensity - a.intensity,
    );
    for (const label of order) {
      const x = u.valToPos(label.mass, "x", true);
      if (x < left || x > left + width) continue;
      let y = u.valToPos(label.intensity, "y", true) - 4 * dpr;
      const precursor = isPrecursorLabel(label);
      const lines = precursor ? [`▼ ${label.text}`, label.mass.toFixed(2)] : [label.mass.toFixed(2), label.text];
      ctx.font = `${precursor ? "bold " : ""}${11 * dpr}px sans-serif`;
      const w = Math.max(...lines.map((t) => ctx.measureText(t).width));
      const h = 2 * 13 * dpr;
      // A label near an edge is moved inside the plot; it still stands over its peak's side.
      const tx = Math.min(Math.max(x, left + w / 2 + 2), left + width - w / 2 - 2);
      // Lift a label above any it would overlap.
      const overlaps = (at: number) => placed.some((p) => tx + w / 2 > p.x0 && tx - w / 2 < p.x1 && at > p.y - h && at - h < p.y);
      // A precursor label is lifted once above a label in the way; any other label that collides is
      // not drawn.
      if (overlaps(y)) {
        if (!precursor) continue;
        const above = Math.min(...placed.filter((p) => tx + w / 2 > p.x0 && tx - w / 2 < p.x1).map((p) => p.y - h));
        if (above - h < top || overlaps(above)) continue;
        y = above;
      }
      y = Math.max(y, top + h);
      // A white rim keeps the text readable over the sticks behind it.
      ctx.lineWidth = 3 * dpr;
      ctx.strokeStyle = "rgba(255,255,255,0.9)";
      ctx.lineJoin = "round";
      ctx.strokeText(lines[0], tx, y - 13 * dpr);
      ctx.strokeText(lines[1], tx, y);
      ctx.fillStyle = precursor ? PRECURSOR : LABEL;
      ctx.fillText(lines[0], tx, y - 13 * dpr);
      ctx.fillText(lines[1], tx, y);
      placed.push({ x0: tx - w / 2, x1: tx + w / 2, y });
    }
    ctx.restore();
    this.state.drawMs = performance.now() - this.drawStart;
    this.host.dataset.drawMs = this.state.drawMs.toFixed(1);
    this.host.dataset.columns = String(this.state.columns);
    this.host.dataset.drawn = String(Number(this.host.dataset.drawn ?? 0) + 1);
  }

  private updateReadout(u: uPlot): void {
    const left = u.cursor.left;
    if (left == null || left < 0 || this.mz.length === 0) {
      this.readout.textContent = "";
      return;
    }
    const mz = u.posToVal(left, "x");
    // The peak nearest the pointer within a few pixels, else just where the pointer is.
    const tolerance = Math.abs(u.posToVal(left + 5, "x") - mz);
    const i = lowerBound(this.mz, mz);
    let best = -1;
    for (const j of [i - 1, i]) {
      if (j < 0 || j >= this.mz.length || Math.abs(this.mz[j] - mz) > tolerance) continue;
      if (best < 0 || Math.abs(this.mz[j] - mz) < Math.abs(this.mz[best] - mz)) best = j;
    }
    this.readout.textContent =
      best >= 0
        ? `m/z ${this.mz[best].toFixed(4)}   intensity ${this.intensity[best].toLocaleString(undefined, { maximumFractionDigits: 2 })}`
        : `m/z ${mz.toFixed(4)}`;
  }

  // Wheel zooms around the pointer; Shift+drag or a right or middle drag pans.
  private attachMouse(u: uPlot): void {
    const over = u.over;
    over.addEventListener(
      "wheel",
      (e) => {
        e.preventDefault();
        const { min = 0, max = 1 } = u.scales.x;
        const at = u.posToVal(e.offsetX, "x");
        const factor = e.deltaY < 0 ? 0.8 : 1.25;
        const [lo, hi] = this.fullRange();
        const nmin = Math.max(lo, at - (at - min) * factor),
          nmax = Math.min(hi, at + (max - at) * factor);
        if (nmax - nmin > 1e-6) this.zoomTo(nmin, nmax);
      },
      { passive: false },
    );
    over.addEventListener("contextmenu", (e) => e.preventDefault());
    over.addEventListener(
      "mousedown",
      (e) => {
        if (!(e.shiftKey || e.button === 1 || e.button === 2)) return;
        e.stopPropagation();
        e.preventDefault();
        const startX = e.clientX;
        const { min = 0, max = 1 } = u.scales.x;
        const perPixel = (max - min) / over.clientWidth;
        const move = (m: MouseEvent) => {
          const shift = (startX - m.clientX) * perPixel;
          this.zoomTo(min + shift, max + shift);
        };
        const up = () => {
          window.removeEventListener("mousemove", move);
          window.removeEventListener("mouseup", up);
        };
        window.addEventListener("mousemove", move);
        window.addEventListener("mouseup", up);
      },
      true,
    );
    over.addEventListener("dblclick", () => this.resetZoom());
  }
}
