// The chromatogram pane: intensity over retention time, the selected item's scans marked as ticks along
// the time axis, a click that picks the scan under the pointer and a drag that picks a time range.
import uPlot from "uplot";
import { ChromatogramDocument, ItemScan } from "./api";
import { formatTick } from "./ticks";

const LINE = "#2a7a3b";
const MARK = "#c0392b";

export interface ChromatogramEvents {
  // A click on the trace: the scan of the point nearest the pointer.
  pick(scan: number): void;
  // A drag over the trace: the time range (minutes) it covered.
  range(start: number, end: number): void;
}

export class ChromatogramPlot {
  private plot: uPlot | null = null;
  private doc: ChromatogramDocument | null = null;
  private times: Float64Array = new Float64Array(0);
  private marks: ItemScan[] = [];

  constructor(
    private readonly host: HTMLElement,
    private readonly events: ChromatogramEvents,
  ) {
    new ResizeObserver(() => this.plot?.setSize(this.size())).observe(host);
  }

  show(doc: ChromatogramDocument): void {
    const started = performance.now();
    this.doc = doc;
    this.times = doc.time instanceof Float64Array ? doc.time : Float64Array.from(doc.time);
    const intensity = doc.intensity instanceof Float64Array ? doc.intensity : Float64Array.from(doc.intensity);
    this.plot?.destroy();
    this.plot = this.make(intensity);
    this.host.dataset.kind = doc.kind;
    this.host.dataset.points = String(doc.points);
    this.host.dataset.shownMs = (performance.now() - started).toFixed(1);
  }

  clear(): void {
    this.plot?.destroy();
    this.plot = null;
    this.doc = null;
    this.host.dataset.points = "0";
  }

  // The scans of the selected item, drawn as ticks at their times.
  mark(scans: ItemScan[]): void {
    this.marks = scans;
    this.host.dataset.marks = String(scans.length);
    this.plot?.redraw(false, false);
  }

  private size(): { width: number; height: number } {
    return { width: Math.max(300, this.host.clientWidth), height: Math.max(120, this.host.clientHeight) };
  }

  // The point nearest a time.
  private nearest(time: number): number {
    const t = this.times;
    let lo = 0,
      hi = t.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (t[mid] < time) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0 && (lo === t.length || time - t[lo - 1] < t[lo] - time)) lo--;
    return lo;
  }

  private make(intensity: Float64Array): uPlot {
    let downX = NaN;
    const opts: uPlot.Options = {
      ...this.size(),
      legend: { show: false },
      cursor: { drag: { x: true, y: false, setScale: false }, points: { show: false }, y: false },
      scales: { x: { time: false }, y: { range: (_u, _min, max) => [0, max > 0 ? max * 1.05 : 1] } },
      axes: [
        { label: "Time (min)", stroke: "#333", grid: { stroke: "#eee" }, size: 36, labelSize: 16 },
        {
          stroke: "#333",
          grid: { stroke: "#eee" },
          // Wide enough for the longest tick text.
          size: (_u, values) => 16 + 7 * Math.max(4, ...(values ?? []).map((v) => String(v).length)),
          values: (_u, splits) => splits.map((v) => formatTick(v, splits)),
        },
      ],
      series: [{}, { stroke: LINE, width: 1, points: { show: false } }],
      hooks: {
        draw: [(u) => this.drawMarks(u)],
        setSelect: [
          (u) => {
            if (u.select.width < 3) return;
            const start = u.posToVal(u.select.left, "x"),
              end = u.posToVal(u.select.left + u.select.width, "x");
            u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
            this.events.range(start, end);
          },
        ],
      },
    };
    const u = new uPlot(opts, [this.times as unknown as number[], intensity as unknown as number[]], this.host);
    u.over.addEventListener("mousedown", (e) => (downX = e.clientX));
    u.over.addEventListener("mouseup", (e) => {
      // A press without a drag is a click on the scan there.
      if (Math.abs(e.clientX - downX) > 2 || !this.doc || this.times.length === 0) return;
      const time = u.posToVal(e.offsetX, "x");
      this.events.pick(this.doc.scan[this.nearest(time)]);
    });
    u.over.title = "Click for the scan under the pointer; drag a range to set the tree's time window";
    return u;
  }

  private drawMarks(u: uPlot): void {
    if (this.marks.length === 0) return;
    const ctx = u.ctx;
    const { left, top, width, height } = u.bbox;
    const dpr = devicePixelRatio || 1;
    ctx.save();
    ctx.strokeStyle = MARK;
    ctx.lineWidth = 1.5 * dpr;
    ctx.beginPath();
    for (const m of this.marks) {
      const x = Math.round(u.valToPos(m.time, "x", true)) + 0.5;
      if (x < left || x > left + width) continue;
      ctx.moveTo(x, top + height);
      ctx.lineTo(x, top + height - 10 * dpr);
    }
    ctx.stroke();
    ctx.restore();
  }
}
