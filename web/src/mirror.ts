// Two spectra as a mirror plot: the reference up, the other down, both in % of their base peaks; the
// peaks matched within the tolerance drawn in their own colour, the cosine of the two shown. Drag to
// zoom, double-click for the whole range.
import uPlot from "uplot";
import { Peaks, Similarity, greedyCosine, strongestPeaks } from "./cosine";
import { formatTick } from "./ticks";

const UP = "#1f5fa8";
const DOWN = "#7a4f9a";
const MATCHED = "#d35400";
// Spectra of more peaks than this are compared on their most intense ones.
export const COMPARED_PEAKS = 5000;

export interface MirrorSide {
  title: string;
  peaks: Peaks;
}

function relative(p: Peaks): Peaks {
  let top = 0;
  for (let i = 0; i < p.intensity.length; i++) top = Math.max(top, p.intensity[i]);
  const scale = top > 0 ? 100 / top : 0;
  return { mz: p.mz, intensity: Float64Array.from(p.intensity as ArrayLike<number>, (v) => v * scale) };
}

export class MirrorPlot {
  private plot: uPlot | null = null;
  private up: Peaks = { mz: [], intensity: [] };
  private down: Peaks = { mz: [], intensity: [] };
  private matchedUp = new Uint8Array(0);
  private matchedDown = new Uint8Array(0);
  similarity: Similarity = { cosine: 0, matches: [] };
  // Whether either side was cut to its most intense peaks for the comparison.
  reduced = false;

  constructor(private readonly host: HTMLElement) {
    new ResizeObserver(() => this.plot?.setSize(this.size())).observe(host);
  }

  show(reference: MirrorSide, other: MirrorSide, tolerance: number): Similarity {
    this.reduced = reference.peaks.mz.length > COMPARED_PEAKS || other.peaks.mz.length > COMPARED_PEAKS;
    this.up = relative(strongestPeaks(reference.peaks, COMPARED_PEAKS));
    this.down = relative(strongestPeaks(other.peaks, COMPARED_PEAKS));
    this.similarity = greedyCosine(this.up, this.down, tolerance);
    this.matchedUp = new Uint8Array(this.up.mz.length);
    this.matchedDown = new Uint8Array(this.down.mz.length);
    for (const m of this.similarity.matches) {
      this.matchedUp[m.a] = 1;
      this.matchedDown[m.b] = 1;
    }
    const lo = Math.min(this.up.mz[0] ?? 0, this.down.mz[0] ?? 0),
      hi = Math.max(this.up.mz[this.up.mz.length - 1] ?? 1, this.down.mz[this.down.mz.length - 1] ?? 1);
    const pad = Math.max((hi - lo) * 0.02, 1);
    this.plot?.destroy();
    this.plot = this.make(lo - pad, hi + pad);
    this.host.dataset.cosine = this.similarity.cosine.toFixed(4);
    this.host.dataset.matched = String(this.similarity.matches.length);
    return this.similarity;
  }

  clear(): void {
    this.plot?.destroy();
    this.plot = null;
    delete this.host.dataset.cosine;
  }

  private size(): { width: number; height: number } {
    return { width: Math.max(300, this.host.clientWidth), height: Math.max(200, this.host.clientHeight) };
  }

  private make(lo: number, hi: number): uPlot {
    const opts: uPlot.Options = {
      ...this.size(),
      legend: { show: false },
      cursor: { drag: { x: true, y: false }, points: { show: false }, y: false },
      scales: { x: { time: false, min: lo, max: hi }, y: { auto: false, range: () => [-112, 112] } },
      axes: [
        { label: "m/z", stroke: "#333", grid: { stroke: "#eee" } },
        {
          label: "Relative intensity (%)",
          stroke: "#333",
          grid: { stroke: "#eee" },
          size: 60,
          // The lower half reads downwards: 100 at both ends.
          values: (_u, splits) => splits.map((v) => formatTick(Math.abs(v), splits)),
        },
      ],
      series: [{}, { show: true, stroke: "transparent", points: { show: false }, paths: () => null }],
      hooks: { draw: [(u) => this.drawSticks(u)] },
    };
    const u = new uPlot(opts, [[lo, hi], [0, 0]], this.host);
    u.over.addEventListener("dblclick", () => u.setScale("x", { min: lo, max: hi }));
    return u;
  }

  private drawSticks(u: uPlot): void {
    const ctx = u.ctx;
    const { left, top, width, height } = u.bbox;
    const dpr = devicePixelRatio || 1;
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, width, height);
    ctx.clip();
    const base = u.valToPos(0, "y", true);
    const side = (p: Peaks, matched: Uint8Array, sign: number, colour: string, onlyMatched: boolean) => {
      ctx.beginPath();
      for (let i = 0; i < p.mz.length; i++) {
        if (Boolean(matched[i]) !== onlyMatched) continue;
        const x = Math.round(u.valToPos(p.mz[i], "x", true)) + 0.5;
        if (x < left || x > left + width) continue;
        ctx.moveTo(x, base);
        ctx.lineTo(x, u.valToPos(sign * p.intensity[i], "y", true));
      }
      ctx.strokeStyle = colour;
      ctx.lineWidth = (onlyMatched ? 2 : 1) * dpr;
      ctx.stroke();
    };
    side(this.up, this.matchedUp, 1, UP, false);
    side(this.down, this.matchedDown, -1, DOWN, false);
    side(this.up, this.matchedUp, 1, MATCHED, true);
    side(this.down, this.matchedDown, -1, MATCHED, true);
    ctx.strokeStyle = "#333";
    ctx.lineWidth = dpr;
    ctx.beginPath();
    ctx.moveTo(left, Math.round(base) + 0.5);
    ctx.lineTo(left + width, Math.round(base) + 0.5);
    ctx.stroke();
    ctx.restore();
    this.host.dataset.drawn = String(Number(this.host.dataset.drawn ?? 0) + 1);
  }
}
