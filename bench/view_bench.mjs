// msnav view in the browser on a large run (bench/make_view_run): how long a million-point spectrum and
// a chromatogram of 200,000 scans take from the request to the screen, with the peaks sent as binary
// float64 columns (what the page asks for) against the same page fed the JSON documents (what it read
// before the binary form: the page's arrays=json), and how soon the first tree shows once
// the run is open. Prints the medians in milliseconds.
//
//   node bench/view_bench.mjs build/bin/msnav /tmp/view-bench.mzML web [REPEATS]
import { openBrowser } from "../tests/view/BrowserSession.mjs";
import { startView } from "../tests/view/ViewServerProcess.mjs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [msnav, run, webFolder, repeatsText] = process.argv.slice(2);
if (!webFolder) {
  console.error("usage: node bench/view_bench.mjs MSNAV RUN WEB_FOLDER [REPEATS]");
  process.exit(2);
}
const repeats = Number(repeatsText ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const started = Date.now();
const server = await startView(msnav, [run]);
const id = encodeURIComponent(run.split("/").pop());
for (;;) {
  const runs = (await (await fetch(server.url + "api/runs")).json()).runs;
  if (runs[0].state !== "opening") break;
  await new Promise((r) => setTimeout(r, 20));
}
const openMs = Date.now() - started;
const browser = await openBrowser(webFolder, join(tmpdir(), "msnav-view-bench"), server.url, { width: 1400, height: 900 });
const { page } = browser;
const results = { openMs };

try {
  // The first tree, from a page opened on the open run.
  let t = Date.now();
  await page.goto(`${server.url}?run=${id}`);
  await page.locator("#tree .node").first().waitFor({ timeout: 60000 });
  results.firstTreeMs = Date.now() - t;
  await page.waitForFunction(() => Number(document.getElementById("chromatogram").dataset.points) >= 200000, null, { timeout: 120000 });
  results.firstChromatogramMs = Date.now() - t; // the server's first pass over the headers included

  async function measure(form) {
    if (form === "json") {
      // Uncompressed, as a client that asks for no encoding gets it: the server's brotli, which the
      // browser asks for by default, takes tens of seconds over a document of 30 MB (bench/README.md).
      await page.setExtraHTTPHeaders({ "Accept-Encoding": "identity" });
      await page.goto(`${server.url}?run=${id}&arrays=json`);
      await page.locator("#tree .node").first().waitFor({ timeout: 60000 });
      await page.waitForFunction(() => Number(document.getElementById("chromatogram").dataset.points) >= 200000, null, { timeout: 120000 });
    }
    const spectrum = [],
      chromatogram = [];
    for (let i = 0; i < repeats; i++) {
      // The million-point scan 1, asked for again each time (scan 2 in between).
      for (const scan of ["2", "1"]) {
        const drawn = Number((await page.locator("#plot").getAttribute("data-drawn")) ?? 0);
        t = Date.now();
        await page.fill("#scan-number", scan);
        await page.press("#scan-number", "Enter");
        await page.waitForFunction(
          ([s, d]) => {
            const p = document.getElementById("plot").dataset;
            return p.item === `scan ${s}` && Number(p.drawn) > d && !document.getElementById("plot").hasAttribute("aria-busy");
          },
          [scan, drawn],
          { timeout: 60000 },
        );
        if (scan === "1") spectrum.push(Date.now() - t);
      }
      // The chromatogram of 200,000 scans, kept by the server: fetched, decoded and drawn.
      for (const kind of ["bpc", "tic"]) {
        t = Date.now();
        await page.selectOption("#chrom-kind", kind);
        await page.waitForFunction(
          (k) => {
            const d = document.getElementById("chromatogram");
            return d.dataset.kind === k && Number(d.dataset.points) >= 200000 && !d.hasAttribute("aria-busy");
          },
          kind,
          { timeout: 60000 },
        );
        // One frame later it is on the screen.
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
        chromatogram.push(Date.now() - t);
      }
    }
    return { millionPointSpectrumMs: median(spectrum), chromatogram200kMs: median(chromatogram) };
  }
  results.binary = await measure("binary");
  results.json = await measure("json");
  console.log(JSON.stringify(results, null, 2));
} finally {
  await browser.close();
  await server.stop();
}
