// Where a profile trace has a gap: profile data are often stored without their zero stretches, and a
// trace drawn straight across one would float a peak's edges in mid-air. The same rule as the command
// line's plot (formats/PlotShapes.cpp): a step between neighbouring points is a gap when it is more than
// TRACE_GAP_FACTOR times
//  - the median of the (up to four) steps beside it, two on each side, which one coarse step does not
//    move: a point alone between two gaps breaks off on both sides, while a trace whose sampling grows
//    with m/z (as a high-resolution analyzer's does) keeps its line; and
//  - the widest of the three steps before it or of the three after it, whichever is narrower: a sum of
//    scans sampled on slightly offset grids has clusters of close points with a grid step between them,
//    which is no gap; a side of one step, where the trace ends, counts only when the other has no more.
// A step with no neighbour is never a gap.
export const TRACE_GAP_FACTOR = 10;

// gapAfter[i] is 1 when the step from point i to point i + 1 is a gap; mz ascends.
export function traceGaps(mz: ArrayLike<number>): Uint8Array {
  const n = mz.length;
  const gapAfter = new Uint8Array(n);
  const step = (k: number) => mz[k + 1] - mz[k]; // from point k to k + 1
  const exists = (k: number) => k >= 0 && k + 1 < n;
  for (let i = 0; i + 1 < n; i++) {
    // Without a sort or an array (a million points are checked at once): the median of four is the
    // mean of the middle two, of three the middle one.
    let count = 0,
      sum = 0,
      least = Infinity,
      most = -Infinity,
      widestBefore = -1,
      widestAfter = -1,
      stepsBefore = 0,
      stepsAfter = 0;
    for (let d = 1; d <= 3; d++) {
      for (const k of d === 1 ? [i - 1, i + 1] : d === 2 ? [i - 2, i + 2] : [i - 3, i + 3]) {
        if (!exists(k)) continue;
        const s = step(k);
        if (k < i) {
          widestBefore = Math.max(widestBefore, s);
          stepsBefore++;
        } else {
          widestAfter = Math.max(widestAfter, s);
          stepsAfter++;
        }
        if (d === 3) continue;
        count++;
        sum += s;
        if (s < least) least = s;
        if (s > most) most = s;
      }
    }
    if (count === 0) continue;
    const median = count === 4 ? (sum - least - most) / 2 : count === 3 ? sum - least - most : sum / count;
    // One step between this one and the end of the trace may be the inside of a cluster: it says
    // nothing of the sampling while the other side has more.
    if (stepsBefore === 1 && stepsAfter > 1) widestBefore = -1;
    if (stepsAfter === 1 && stepsBefore > 1) widestAfter = -1;
    const widest = widestBefore < 0 ? widestAfter : widestAfter < 0 ? widestBefore : Math.min(widestBefore, widestAfter);
    const width = step(i);
    if (median > 0 && width > TRACE_GAP_FACTOR * median && width > TRACE_GAP_FACTOR * widest) gapAfter[i] = 1;
  }
  return gapAfter;
}
