// The page's rule for gaps in a profile trace (web/src/traceGaps.ts), bundled with esbuild and run in
// node on the cases the command line's plot is held to (tests/host/plot_shapes_test.cpp).
// Usage: node trace_gaps_test.mjs WEB_FOLDER
import { join, resolve } from "node:path";
import { createRequire } from "node:module";

const web = resolve(process.argv[2] ?? "web");
const require = createRequire(join(web, "package.json"));
const { build: esbuild } = require("esbuild");
const bundle = await esbuild({
  entryPoints: [join(web, "src/traceGaps.ts")],
  bundle: true,
  format: "esm",
  write: false,
  logLevel: "warning",
});
const { traceGaps } = await import("data:text/javascript," + encodeURIComponent(bundle.outputFiles[0].text));

// The stretches [first, last) between gaps.
function stretches(mz) {
  const gaps = traceGaps(Float64Array.from(mz));
  const out = [];
  let start = 0;
  for (let i = 0; i + 1 < mz.length; i++)
    if (gaps[i]) {
      out.push([start, i + 1]);
      start = i + 1;
    }
  if (mz.length > 0) out.push([start, mz.length]);
  return out;
}

// Sampling that grows with m/z as a high-resolution analyzer's does (about m/z to the power 1.5),
// with the zeros between two peaks left out.
const growing = [];
for (let m = 200; m < 1800; m += 4e-6 * m ** 1.5) growing.push(m);
const peakAt = (c, step) => Array.from({ length: 21 }, (_, j) => c + (j - 10) * step);
const stripped = [...peakAt(400, 0.002), ...peakAt(420, 0.002)];

// A sum of scans sampled every 0.01 m/z on grids offset a little: a grid of 13 points and, offset by
// each of offsets, its points first to last.
function offsetGrids(offsets, first, last) {
  const mz = Array.from({ length: 13 }, (_, k) => 1.0 + k * 0.01);
  for (const offset of offsets) for (let k = first; k <= last; k++) mz.push(1.0 + k * 0.01 + offset);
  return mz.sort((a, b) => a - b);
}

const cases = [
  ["even sampling", [1.0, 1.1, 1.2, 1.3], [[0, 4]]],
  ["a zero stretch left out", [1.0, 1.1, 1.2, 5.0, 5.1, 5.2], [[0, 3], [3, 6]]],
  ["wider, but not ten samplings", [1.0, 1.1, 1.2, 2.0, 2.1, 2.2], [[0, 6]]],
  ["coarse on one side", [1.0, 1.1, 1.2, 3.0, 5.0, 7.0], [[0, 6]]],
  ["a gap beside a gap", [1.0, 1.1, 1.2, 4.0, 7.0, 7.1, 7.2, 7.3], [[0, 3], [3, 4], [4, 8]]],
  ["a point alone between gaps", [1.0, 1.1, 1.2, 4.0, 7.0, 7.1, 7.2], [[0, 3], [3, 4], [4, 7]]],
  ["the last step", [1.0, 1.1, 1.2, 1.3, 9.0], [[0, 4], [4, 5]]],
  ["two points: nothing to compare", [1.0, 900.0], [[0, 2]]],
  ["one point", [5.0], [[0, 1]]],
  ["empty", [], []],
  ["sampling that grows with m/z", growing, [[0, growing.length]]],
  ["two offset grids", offsetGrids([0.0005], 0, 12), [[0, 26]]],
  ["three grids close together", offsetGrids([0.0003, 0.0007], 2, 10), [[0, 31]]],
  ["two peaks without the zeros between", stripped, [[0, 21], [21, 42]]],
];
let failed = 0;
for (const [what, mz, expected] of cases) {
  const got = JSON.stringify(stretches(mz));
  if (got !== JSON.stringify(expected)) {
    failed++;
    console.error(`${what}: stretches ${got}, expected ${JSON.stringify(expected)}`);
  }
}
if (failed) process.exit(1);
console.log(`${cases.length} cases`);
