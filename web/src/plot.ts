// The spectrum plot: sticks for centroided peaks, a trace for profile data broken where the data
// leave a gap, both reduced to one stroke per pixel column so that a million points draw quickly;
// the engine's peak labels over their peaks (precursor labels marked); zoom and pan by mouse; m/z and
// intensity under the pointer.
import uPlot from "uplot";
import { PeakLabel, Spectrum, isPrecursorLabel } from "./api";
import { LabelLayout, mzDecimals, prominentPeaks } from "./labels";
import { formatTick } from "./ticks";
import { traceGaps } from "./traceGaps";

const STICK = "#1f5fa8";
const TRACE = "#1f5fa8";
const LABEL = "#222";
const PRECURSOR = "#c0392b";
const MZ_LABEL = "#555";
// m/z labels drawn at most, on the most intense peaks in view.
const MZ_LABELS = 24;

// How the intensity axis reads: as measured, or relative to the spectrum's base peak (0-100 %).
export interface IntensityView {
  normalized: boolean; // the components were scaled to a common height
  relative: boolean;
}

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
  private mz: Float64Array = new Float64Array(0);
  private intensity: Float64Array = new Float64Array(0); // as drawn: relative intensities on a relative axis
  private scale = 1; // drawn intensity per measured intensity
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

  // The base peak of the spectrum shown: what a relative axis calls 100 %.
  basePeak = { mz: 0, intensity: 0 };

  show(spectrum: Spectrum, view: IntensityView): void {
    const n = spectrum.mz.length;
    // The columns are drawn as they came; a relative axis draws a scaled copy.
    this.mz = spectrum.mz;
    this.intensity = spectrum.intensity;
    this.basePeak = { mz: 0, intensity: 0 };
    for (let i = 0; i < n; i++)
      if (this.intensity[i] > this.basePeak.intensity) this.basePeak = { mz: this.mz[i], intensity: this.intensity[i] };
    const relative = view.relative && this.basePeak.intensity > 0;
    this.scale = relative ? 100 / this.basePeak.intensity : 1;
    if (relative) this.intensity = Float64Array.from(spectrum.intensity, (v) => v * this.scale);
    this.labels = spectrum.labels.map((l) => ({ ...l, intensity: l.intensity * this.scale }));
    this.profile = spectrum.data_type === "profile";
    this.gapAfter = this.profile ? traceGaps(this.mz) : new Uint8Array(0);
    this.state.points = this.mz.length;
    this.plot?.destroy();
    this.plot = this.make(relative);
    this.host.dataset.points = String(this.mz.length);
    this.host.dataset.relative = relative ? "1" : "0";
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

  private make(relative: boolean): uPlot {
    const [lo, hi] = this.fullRange();
    const top = this.visibleMax(lo, hi);
    let initialX: uPlot.Range.MinMax | null = [lo, hi];
    let initialY: uPlot.Range.MinMax | null = [0, top > 0 ? top * 1.18 : 1];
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
        // The first draw shows the whole spectrum at once (no second draw to fit it).
        x: {
          time: false,
          range: (_u, min, max) => {
            if (initialX) {
              const r = initialX;
              initialX = null;
              return r;
            }
            return min === max ? [min - 1, max + 1] : [min, max];
          },
        },
        // The intensity axis follows the m/z range shown (set with it, below).
        y: {
          auto: false,
          range: (_u, min, max) => {
            if (initialY) {
              const r = initialY;
              initialY = null;
              return r;
            }
            return [min, max];
          },
        },
      },
      axes: [
        { label: "m/z", stroke: "#333", grid: { stroke: "#eee" } },
        {
          label: relative ? "Relative intensity (%)" : "Intensity",
          stroke: "#333",
          grid: { stroke: "#eee" },
          // Wide enough for the longest tick text: plain grouped digits, never e-notation.
          size: (_u, values) => 30 + 7 * Math.max(3, ...(values ?? []).map((v) => String(v).length)),
          values: (_u, splits) => {
            const texts = splits.map((v) => formatTick(v, splits));
            this.host.dataset.yTicks = JSON.stringify(texts);
            return texts;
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
    const layout = new LabelLayout(ctx, { x0: left, x1: left + width, y0: top, y1: top + height }, dpr);
    // Precursor labels first, then the more intense: where labels crowd, those are kept and the
    // others left to the table below the plot.
    const order = [...this.labels].sort(
      (a, b) => Number(isPrecursorLabel(b)) - Number(isPrecursorLabel(a)) || b.intensity - a.intensity,
    );
    for (const label of order) {
      const x = u.valToPos(label.mass, "x", true);
      if (x < left || x > left + width) continue;
      const precursor = isPrecursorLabel(label);
      layout.place(
        {
          kind: precursor ? "precursor" : "label",
          mass: label.mass,
          x,
          y: u.valToPos(label.intensity, "y", true),
          lines: precursor ? [`▼ ${label.text}`, label.mass.toFixed(2)] : [label.mass.toFixed(2), label.text],
          bold: precursor,
          color: precursor ? PRECURSOR : LABEL,
        },
        // Only precursor labels move away from their peaks: the others give way to the table.
        precursor,
      );
    }
    // The m/z of the most intense peaks in view, where there is room.
    const min = u.scales.x.min ?? 0,
      max = u.scales.x.max ?? 1;
    const decimals = mzDecimals(max - min);
    const from = lowerBound(this.mz, min),
      to = lowerBound(this.mz, max);
    // A peak whose engine label was drawn carries its m/z already.
    const labelled = (m: number) => layout.placed.some((l) => l.kind !== "mz" && Math.abs(l.mass - m) < (max - min) / 400);
    let mzLabels = 0;
    // The m/z axis is linear: a column is worked out without a call per point.
    const perMz = width / (max - min);
    for (const i of prominentPeaks(this.mz, this.intensity, from, to, (m) => left + (m - min) * perMz)) {
      if (mzLabels >= MZ_LABELS) break;
      if (labelled(this.mz[i])) continue;
      const placed = layout.place(
        {
          kind: "mz",
          mass: this.mz[i],
          x: u.valToPos(this.mz[i], "x", true),
          y: u.valToPos(this.intensity[i], "y", true),
          lines: [this.mz[i].toFixed(decimals)],
          bold: false,
          color: MZ_LABEL,
        },
        false,
      );
      if (placed) mzLabels++;
    }
    ctx.restore();
    this.state.drawMs = performance.now() - this.drawStart;
    // What was drawn where, for scripts (and tests) that check the labels keep apart.
    this.host.dataset.labels = JSON.stringify(
      layout.placed.map((p) => ({ kind: p.kind, mass: p.mass, box: [p.x0, p.y0, p.x1, p.y1].map(Math.round), peak: [Math.round(p.peakX), Math.round(p.peakY)], leader: p.leader })),
    );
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
        ? `m/z ${this.mz[best].toFixed(4)}   intensity ${this.readoutIntensity(this.intensity[best])}`
        : `m/z ${mz.toFixed(4)}`;
  }

  private readoutIntensity(drawn: number): string {
    const measured = drawn / this.scale;
    const text = measured.toLocaleString("en-US", { maximumFractionDigits: 2 });
    return this.scale === 1 ? text : `${text} (${drawn.toFixed(1)} %)`;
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
