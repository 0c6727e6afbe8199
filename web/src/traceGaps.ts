// Where a profile trace has a gap: profile data are often stored without their zero stretches, and a
// trace drawn straight across one would float a peak's edges in mid-air. A step between neighbouring
// points is a gap when it is more than TRACE_GAP_FACTOR times the local sampling, the median of the
// (up to four) steps beside it, two on each side; the median is not moved by one coarse step, so a point
// alone between two gaps breaks off on both sides, while a trace whose sampling grows with m/z (as a
// high-resolution analyzer's does) keeps its line. A step with no neighbour is never a gap. The same rule
// as the command line's plot (host/PlotShapes.cpp) and the summing of profiles.
export const TRACE_GAP_FACTOR = 10;

// gapAfter[i] is 1 when the step from point i to point i + 1 is a gap; mz ascends.
export function traceGaps(mz: ArrayLike<number>): Uint8Array {
  const n = mz.length;
  const gapAfter = new Uint8Array(n);
  const step = (i: number) => mz[i + 1] - mz[i]; // from point i to i + 1
  let count = 0,
    sum = 0,
    least = Infinity,
    most = -Infinity;
  const take = (k: number) => {
    if (k < 0 || k + 1 >= n) return;
    const s = step(k);
    count++;
    sum += s;
    if (s < least) least = s;
    if (s > most) most = s;
  };
  for (let i = 0; i + 1 < n; i++) {
    // The median of the steps beside, without a sort (a million points are checked at once): of four
    // the mean of the middle two, of three the middle one.
    count = 0;
    sum = 0;
    least = Infinity;
    most = -Infinity;
    take(i - 2);
    take(i - 1);
    take(i + 1);
    take(i + 2);
    if (count === 0) continue;
    const spacing = count === 4 ? (sum - least - most) / 2 : count === 3 ? sum - least - most : sum / count;
    if (spacing > 0 && step(i) > TRACE_GAP_FACTOR * spacing) gapAfter[i] = 1;
  }
  return gapAfter;
}
