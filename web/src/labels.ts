// Labels over a spectrum that never overlap: the engine's labels first (precursor labels before the
// others), each at its peak or, where that place is taken, moved up or aside and joined to its peak by
// a leader line; then the m/z of the most intense peaks in view wherever there is room.

// A label's place on the canvas (device pixels).
export interface Box {
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

export interface PlacedLabel extends Box {
  kind: "precursor" | "label" | "mz";
  mass: number;
  peakX: number; // the peak it belongs to
  peakY: number;
  leader: boolean; // drawn away from its peak, joined by a line
}

export interface LabelRequest {
  kind: "precursor" | "label" | "mz";
  mass: number;
  x: number; // the peak's position
  y: number;
  lines: string[];
  bold: boolean;
  color: string;
}

const GAP = 3; // between a label and what it stands over

function overlaps(a: Box, b: Box): boolean {
  return a.x0 < b.x1 && a.x1 > b.x0 && a.y0 < b.y1 && a.y1 > b.y0;
}

export class LabelLayout {
  readonly placed: PlacedLabel[] = [];

  constructor(
    private readonly ctx: CanvasRenderingContext2D,
    private readonly area: Box,
    private readonly dpr: number,
  ) {}

  private lineHeight(): number {
    return 13 * this.dpr;
  }

  private free(box: Box): boolean {
    const a = this.area;
    if (box.x0 < a.x0 || box.x1 > a.x1 || box.y0 < a.y0 || box.y1 > a.y1) return false;
    return !this.placed.some((p) => overlaps(p, box));
  }

  // Places a label where there is room: over its peak first, then higher, then to either side (a leader
  // line joins it to its peak); moved labels only when movable. False when there is no room.
  place(request: LabelRequest, movable: boolean): boolean {
    const ctx = this.ctx;
    ctx.font = `${request.bold ? "bold " : ""}${11 * this.dpr}px sans-serif`;
    const w = Math.max(...request.lines.map((t) => ctx.measureText(t).width)) + 2 * this.dpr;
    const h = request.lines.length * this.lineHeight();
    const boxAt = (cx: number, bottom: number): Box => ({ x0: cx - w / 2, x1: cx + w / 2, y0: bottom - h, y1: bottom });
    const bottom = request.y - GAP * this.dpr;
    // A peak near an edge: the label slides inside the plot and still stands over it.
    const cx = Math.min(Math.max(request.x, this.area.x0 + w / 2 + 1), this.area.x1 - w / 2 - 1);
    const candidates: [number, number][] = [[cx, bottom]];
    if (movable) {
      const lift = h + 6 * this.dpr;
      for (let k = 1; k <= 6; k++) candidates.push([cx, bottom - k * lift]);
      for (let k = 1; k <= 6; k++)
        for (const side of [1, -1])
          for (const up of [0.5, 1.5, 2.5, 3.5]) candidates.push([cx + side * k * (w * 0.75 + 4 * this.dpr), bottom - up * lift]);
      // Far above the spectrum, where the plot has room left.
      for (let k = 1; k <= 6; k++) candidates.push([cx, this.area.y0 + k * (h + 2 * this.dpr)]);
    }
    for (const [x, b] of candidates) {
      const box = boxAt(x, b);
      if (!this.free(box)) continue;
      const leader = x !== cx || b !== bottom;
      this.draw(request, box, leader);
      this.placed.push({ ...box, kind: request.kind, mass: request.mass, peakX: request.x, peakY: request.y, leader });
      return true;
    }
    return false;
  }

  private draw(request: LabelRequest, box: Box, leader: boolean): void {
    const ctx = this.ctx;
    const cx = (box.x0 + box.x1) / 2;
    if (leader) {
      ctx.strokeStyle = request.color;
      ctx.lineWidth = this.dpr;
      ctx.setLineDash([3 * this.dpr, 2 * this.dpr]);
      ctx.beginPath();
      ctx.moveTo(cx, box.y1);
      ctx.lineTo(request.x, request.y - this.dpr);
      ctx.stroke();
      ctx.setLineDash([]);
    }
    ctx.textAlign = "center";
    ctx.textBaseline = "bottom";
    // A white rim keeps the text readable over the sticks behind it.
    ctx.lineWidth = 3 * this.dpr;
    ctx.strokeStyle = "rgba(255,255,255,0.9)";
    ctx.lineJoin = "round";
    request.lines.forEach((line, i) => {
      const y = box.y1 - (request.lines.length - 1 - i) * this.lineHeight();
      ctx.strokeText(line, cx, y);
    });
    ctx.fillStyle = request.color;
    request.lines.forEach((line, i) => {
      const y = box.y1 - (request.lines.length - 1 - i) * this.lineHeight();
      ctx.fillText(line, cx, y);
    });
  }
}

// The peaks that stand out in view: per pixel column the highest, kept where it is higher than the
// columns beside it (a profile peak's flanks give way to its apex), most intense first.
export function prominentPeaks(
  mz: ArrayLike<number>,
  intensity: ArrayLike<number>,
  from: number,
  to: number,
  column: (m: number) => number,
): number[] {
  const columns: number[] = []; // index of each column's highest peak
  let last = NaN;
  for (let i = from; i < to; i++) {
    const c = Math.round(column(mz[i]));
    if (c !== last) {
      columns.push(i);
      last = c;
    } else if (intensity[i] > intensity[columns[columns.length - 1]]) columns[columns.length - 1] = i;
  }
  const peaks: number[] = [];
  for (let k = 0; k < columns.length; k++) {
    const v = intensity[columns[k]];
    if (!(v > 0)) continue;
    if (k > 0 && intensity[columns[k - 1]] > v) continue;
    if (k + 1 < columns.length && intensity[columns[k + 1]] >= v) continue;
    peaks.push(columns[k]);
  }
  return peaks.sort((a, b) => intensity[b] - intensity[a]);
}

// Decimals of an m/z label at a zoom: more as the view narrows.
export function mzDecimals(span: number): number {
  return span < 2 ? 4 : span < 20 ? 3 : 2;
}
