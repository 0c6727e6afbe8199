// The similarity of two spectra: peaks matched one to one within an m/z tolerance, greedily, the pair
// with the largest intensity product first; the cosine of the two intensity vectors over the matches.
export interface Peaks {
  mz: ArrayLike<number>; // ascending
  intensity: ArrayLike<number>;
}

export interface Match {
  a: number; // peak index in the first spectrum
  b: number; // in the second
}

export interface Similarity {
  cosine: number; // 0 when either spectrum has no intensity
  matches: Match[];
}

export function greedyCosine(a: Peaks, b: Peaks, tolerance: number): Similarity {
  const pairs: { a: number; b: number; product: number }[] = [];
  let start = 0;
  for (let i = 0; i < a.mz.length; i++) {
    const low = a.mz[i] - tolerance;
    while (start < b.mz.length && b.mz[start] < low) start++;
    for (let j = start; j < b.mz.length && b.mz[j] <= a.mz[i] + tolerance; j++) {
      const product = a.intensity[i] * b.intensity[j];
      if (product > 0) pairs.push({ a: i, b: j, product });
    }
  }
  // Ties go to the pair of lower m/z, so the result does not depend on the sort's whims.
  pairs.sort((x, y) => y.product - x.product || x.a - y.a || x.b - y.b);
  const usedA = new Uint8Array(a.mz.length),
    usedB = new Uint8Array(b.mz.length);
  const matches: Match[] = [];
  let dot = 0;
  for (const p of pairs) {
    if (usedA[p.a] || usedB[p.b]) continue;
    usedA[p.a] = usedB[p.b] = 1;
    matches.push({ a: p.a, b: p.b });
    dot += p.product;
  }
  const norm = (s: Peaks) => {
    let sum = 0;
    for (let i = 0; i < s.intensity.length; i++) sum += s.intensity[i] * s.intensity[i];
    return Math.sqrt(sum);
  };
  const denominator = norm(a) * norm(b);
  return { cosine: denominator > 0 ? dot / denominator : 0, matches: matches.sort((x, y) => x.a - y.a) };
}

// The most intense peaks of a spectrum, at most limit of them, in m/z order: what a comparison of
// spectra of very many points is made on.
export function strongestPeaks(s: Peaks, limit: number): Peaks {
  if (s.mz.length <= limit) return s;
  const order = Array.from({ length: s.mz.length }, (_, i) => i)
    .sort((x, y) => s.intensity[y] - s.intensity[x])
    .slice(0, limit)
    .sort((x, y) => x - y);
  return { mz: Float64Array.from(order, (i) => s.mz[i]), intensity: Float64Array.from(order, (i) => s.intensity[i]) };
}
