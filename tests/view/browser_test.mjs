// The page of msnav view in a real browser (Debian's chromium, driven by playwright-core): a user's
// path through the sample run, with a screenshot of each step in the output folder.
// Usage: node browser_test.mjs MSNAV SAMPLE_RUN WEB_FOLDER OUTPUT_FOLDER
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { delimiter, join, resolve } from "node:path";
import { startView } from "./ViewServerProcess.mjs";

const [msnav, sample, webFolder, outFolder] = process.argv.slice(2);
if (!outFolder) {
  console.error("usage: node browser_test.mjs MSNAV SAMPLE_RUN WEB_FOLDER OUTPUT_FOLDER");
  process.exit(2);
}
const { chromium } = createRequire(resolve(webFolder, "package.json"))("playwright-core");

// The browser on PATH; the test fails without one rather than fetching any.
function findChromium() {
  for (const dir of (process.env.PATH ?? "").split(delimiter))
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  throw new Error("no chromium on PATH (Debian package chromium; scripts/setup.sh installs it)");
}

// The folder holds this run's screenshots and downloads only.
rmSync(outFolder, { recursive: true, force: true });
mkdirSync(outFolder, { recursive: true });
const profile = mkdtempSync(join(tmpdir(), "msnav-view-profile-"));
const args = [
  "--headless",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];
// A fresh profile (the user-data-dir) is given to the launch below. The browser's sandbox cannot
// start as root.
if (process.getuid?.() === 0) args.push("--no-sandbox");

const server = await startView(msnav, [sample]);
const context = await chromium.launchPersistentContext(profile, {
  executablePath: findChromium(),
  args,
  headless: true,
  viewport: { width: 1400, height: 860 },
  acceptDownloads: true,
});
const page = await context.newPage();
const problems = [];
page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
// The browser logs every 4xx answer; the one refused window of the walk-through is expected.
const refused = [];
page.on("console", (m) => {
  if (m.type() !== "error") return;
  if (/status of 4\d\d/.test(m.text())) refused.push(m.text());
  else problems.push(`console: ${m.text()}`);
});
// Offline: every request the page makes goes to the server it came from.
page.on("request", (r) => {
  if (!r.url().startsWith(server.url)) problems.push(`request outside the server: ${r.url()}`);
});

let step = 0;
async function shot(name) {
  step += 1;
  await page.screenshot({ path: join(outFolder, `${String(step).padStart(2, "0")}-${name}.png`) });
}
const plot = page.locator("#plot");
const drawCount = async () => Number((await plot.getAttribute("data-drawn")) ?? 0);
async function waitForSpectrum(item) {
  try {
    await page.waitForFunction(
      (label) => document.getElementById("plot").dataset.item === label && !document.getElementById("plot").hasAttribute("aria-busy"),
      item,
      { timeout: 10000 },
    );
  } catch (e) {
    const shown = await page.locator("#spectrum-head").textContent();
    await page.screenshot({ path: join(outFolder, "failed.png") });
    throw new Error(`the spectrum of '${item}' was not shown; the page says: ${shown.trim()}`, { cause: e });
  }
}
const timings = {};

try {
  // Open the sample: the run list and the top level of the tree.
  let started = Date.now();
  await page.goto(server.url);
  const rows = page.locator("#tree .node");
  await rows.first().waitFor();
  timings.firstTreeMs = Date.now() - started;
  assert.deepEqual(await page.locator("#runs .run").allTextContents(), ["sample.mzML"]);
  assert.equal(await rows.count(), 6, "the sample's six MS2 precursors");
  assert.equal(await rows.nth(3).locator(".label").textContent(), "MS2 precursor 788.90");
  // The icons are real images from the server.
  const iconWidth = await rows.first().locator("img").evaluate((img) => img.complete && img.naturalWidth);
  assert.equal(iconWidth, 16);
  await shot("tree");

  // Expand all: every branch open, the deepest items shown.
  await page.click("#expand-all");
  const composite = "Composite spectrum MS3 788.90,650.40";
  const compositeRow = page.locator("#tree .node", { hasText: composite }).first();
  await compositeRow.waitFor();
  assert.ok((await rows.count()) > 30, "expand all shows the whole tree");
  assert.equal(await page.locator("#tree .node[aria-expanded=false]").count(), 0);
  await shot("expanded");

  // Select a composite: plot, labels over peaks, precursor labels marked.
  started = Date.now();
  await compositeRow.click();
  await waitForSpectrum(composite);
  timings.compositeMs = Date.now() - started;
  assert.equal(await plot.getAttribute("data-kind"), "centroid");
  assert.equal(Number(await plot.getAttribute("data-points")), 449);
  assert.ok(Number(await plot.getAttribute("data-columns")) > 100, "sticks drawn");
  assert.match(await page.locator("#spectrum-info").textContent(), /composite · 6 scans: 10, 11, 20, 21, 32, 33/);
  const labelRows = page.locator("#labels tbody tr");
  assert.equal(await labelRows.count(), 2);
  assert.equal(await page.locator("#labels tr.precursor").count(), 2, "both labels are precursor labels");
  assert.match(await labelRows.nth(1).textContent(), /650\.4000.*PM MS3/);
  assert.equal(await page.locator("#export").getAttribute("aria-disabled"), null, "a composite can be exported");
  assert.match(page.url(), /item=Composite\+spectrum\+MS3\+788\.90%2C650\.40/);
  await shot("composite");

  // The readout under the pointer names the peak there.
  const box = await page.locator("#plot .u-over").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  assert.match(await page.locator("#readout").textContent(), /^m\/z \d+\.\d{4}/);

  // Zoom by dragging over the plot, then with the wheel; pan with Shift+drag.
  const before = Number(await plot.getAttribute("data-x-max")) - Number(await plot.getAttribute("data-x-min"));
  await page.mouse.move(box.x + box.width * 0.55, box.y + box.height * 0.5);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.75, box.y + box.height * 0.5, { steps: 5 });
  await page.mouse.up();
  const zoomedMin = Number(await plot.getAttribute("data-x-min"));
  const zoomedMax = Number(await plot.getAttribute("data-x-max"));
  assert.ok(zoomedMax - zoomedMin < before * 0.3, `drag zooms in (${zoomedMin}-${zoomedMax} of a ${before} wide view)`);
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
  await page.mouse.wheel(0, -200);
  await page.waitForFunction((w) => {
    const d = document.getElementById("plot").dataset;
    return Number(d.xMax) - Number(d.xMin) < w;
  }, zoomedMax - zoomedMin);
  const wheelMin = Number(await plot.getAttribute("data-x-min"));
  await page.keyboard.down("Shift");
  await page.mouse.move(box.x + box.width * 0.6, box.y + box.height * 0.5);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.5, { steps: 4 });
  await page.mouse.up();
  await page.keyboard.up("Shift");
  assert.ok(Number(await plot.getAttribute("data-x-min")) > wheelMin, "dragging left pans toward higher m/z");
  await shot("zoomed");
  await page.dblclick("#plot .u-over");
  assert.ok(Number(await plot.getAttribute("data-x-max")) - Number(await plot.getAttribute("data-x-min")) >= before * 0.99);

  // Normalisation on: the spectrum is computed again, and the URL says so.
  const drawsBefore = await drawCount();
  const firstIntensities = await page.evaluate(() => document.querySelector("#labels tbody tr td:nth-child(2)").textContent);
  await page.check("#normalize");
  await page.waitForFunction((n) => Number(document.getElementById("plot").dataset.drawn) > n, drawsBefore);
  await waitForSpectrum(composite);
  assert.match(await page.locator("#spectrum-info").textContent(), /normalised/);
  assert.match(page.url(), /normalize=1/);
  const normalisedIntensities = await page.evaluate(() => document.querySelector("#labels tbody tr td:nth-child(2)").textContent);
  assert.notEqual(normalisedIntensities, firstIntensities, "normalising changes the composite's intensities");
  await shot("normalised");

  // Export and print: real files, an mzML that msnav reads back and a PDF with the tree's text.
  const [mzmlDownload] = await Promise.all([page.waitForEvent("download"), page.click("#export")]);
  const mzml = join(outFolder, mzmlDownload.suggestedFilename());
  await mzmlDownload.saveAs(mzml);
  assert.equal(mzmlDownload.suggestedFilename(), "sample-composite.mzML");
  execFileSync("xmllint", ["--noout", "--schema", "/usr/share/openms/SCHEMAS/mzML_idx_1_10.xsd", mzml], { stdio: "pipe" });
  const exportedTree = execFileSync(msnav, ["tree", mzml], { encoding: "utf8" });
  assert.match(exportedTree, /Composite spectrum MS3 788\.90,650\.40/);
  const [mgfDownload] = await Promise.all([page.waitForEvent("download"), page.click("#export-mgf")]);
  const mgf = join(outFolder, mgfDownload.suggestedFilename());
  await mgfDownload.saveAs(mgf);
  assert.equal(mgfDownload.suggestedFilename(), "sample-composite.mgf");
  const mgfText = readFileSync(mgf, "utf8");
  assert.match(mgfText, /^BEGIN IONS$/m);
  assert.match(mgfText, /^PEPMASS=788\.9/m);
  assert.match(mgfText, /^END IONS$/m);
  const [mspDownload] = await Promise.all([page.waitForEvent("download"), page.click("#export-msp")]);
  const msp = join(outFolder, mspDownload.suggestedFilename());
  await mspDownload.saveAs(msp);
  assert.equal(mspDownload.suggestedFilename(), "sample-composite.msp");
  assert.match(readFileSync(msp, "utf8"), /^Name: Composite spectrum MS3 788\.90,650\.40$/m);
  const [pdfDownload] = await Promise.all([page.waitForEvent("download"), page.click("#print")]);
  const pdf = join(outFolder, pdfDownload.suggestedFilename());
  await pdfDownload.saveAs(pdf);
  assert.equal(readFileSync(pdf).subarray(0, 5).toString(), "%PDF-");
  const pdfText = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" });
  assert.match(pdfText, /MS2 precursor 788\.90/);
  assert.match(pdfText, /sample\.mzML/);

  // A window the server refuses: the tree says why; a good one brings the tree back, narrowed.
  await page.fill("#analysis [name=time]", "16:13");
  await page.click("#apply");
  await page.locator("#tree .empty.error").waitFor();
  assert.match(await page.locator("#tree .empty.error").textContent(), /time/);
  await page.fill("#analysis [name=time]", "");
  await page.fill("#analysis [name=mass]", "700:900");
  await page.click("#apply");
  await page.locator("#tree .node").first().waitFor();
  assert.deepEqual(await page.locator("#tree .node[aria-level='1'] .label").allTextContents(), ["MS2 precursor 788.90"]);
  assert.match(page.url(), /mass=700%3A900/);
  await page.fill("#analysis [name=mass]", "");
  const reloads = await page.locator("#tree").getAttribute("data-loads");
  await page.click("#apply");
  await page.waitForFunction((n) => document.getElementById("tree").dataset.loads !== n, reloads);
  await page.click("#expand-all");
  await page.locator("#tree .node", { hasText: composite }).first().waitFor();
  await compositeRow.click();
  await waitForSpectrum(composite);

  // Scan items on: the open branches stay open, each average followed by its scans; select a scan
  // with the mouse, then the next item with the keyboard.
  const openLabels = async () => page.locator("#tree .node[aria-expanded=true] .label").allTextContents();
  const openBefore = await openLabels();
  const loads = await page.locator("#tree").getAttribute("data-loads");
  await page.check("#analysis [name=scans]");
  await page.waitForFunction((n) => document.getElementById("tree").dataset.loads !== n, loads);
  assert.deepEqual(await openLabels(), openBefore, "open branches stay open");
  const scanRow = page.locator("#tree .node", { hasText: "11 at 13.65 mins" });
  await scanRow.waitFor();
  assert.equal(
    await page.locator("#tree .node", { hasText: "Average spectrum MS3 788.90,650.40 (11-33)" }).evaluate((row) => row.nextElementSibling.textContent),
    "11 at 13.65 mins",
    "the scans follow their average",
  );
  await scanRow.click();
  const scanLabel = await scanRow.locator(".label").textContent();
  await waitForSpectrum(scanLabel);
  assert.match(await page.locator("#spectrum-info").textContent(), /single · scan \d+/);
  assert.equal(await page.locator("#export").getAttribute("aria-disabled"), null, "a scan item downloads too");
  assert.match(await page.locator("#export-mgf").getAttribute("title"), /Download the scan as an MGF/);
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await page.waitForFunction((l) => document.getElementById("plot").dataset.item !== l, scanLabel);
  const keyboardItem = await page.locator("#tree .node[aria-selected=true] .label").textContent();
  await waitForSpectrum(keyboardItem);
  await shot("scan-item");

  // By experiment: the experiments' precursors; Enter on one opens it rather than asking for a
  // spectrum it does not have.
  const experimentLoads = await page.locator("#tree").getAttribute("data-loads");
  await page.check("#analysis [value=experiment]");
  await page.waitForFunction((n) => document.getElementById("tree").dataset.loads !== n, experimentLoads);
  const firstExperiment = page.locator("#tree .node[aria-level='1']").first();
  assert.equal(await firstExperiment.locator(".label").textContent(), "Precursor 445.12");
  await page.locator("#tree").focus();
  await page.keyboard.press("Home");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelector("#tree .node[aria-level='1']").getAttribute("aria-expanded") === "true");
  assert.equal(await page.locator("#tree .node[aria-level='2'] .label").first().textContent(), "5 at 13.13 mins");
  await shot("by-experiment");
  await page.check("#analysis [value=mass]");
  await page.waitForFunction((n) => Number(document.getElementById("tree").dataset.loads) > Number(n) + 1, experimentLoads);
  await waitForSpectrum(keyboardItem);

  // The bookmark: a fresh page at the URL shows the same item, analysis and normalisation.
  const bookmark = page.url();
  const again = await context.newPage();
  again.on("pageerror", (e) => problems.push(`page error after reload: ${e.message}`));
  started = Date.now();
  await again.goto(bookmark);
  await again.waitForFunction(
    (label) => document.getElementById("plot").dataset.item === label && Number(document.getElementById("plot").dataset.drawn) > 0,
    keyboardItem,
  );
  timings.bookmarkMs = Date.now() - started;
  assert.equal(await again.locator("#tree .node[aria-selected=true] .label").textContent(), keyboardItem);
  assert.ok(await again.locator("#analysis [name=scans]").isChecked());
  assert.ok(await again.locator("#normalize").isChecked());
  await again.screenshot({ path: join(outFolder, `${String(++step).padStart(2, "0")}-bookmark.png`) });

  // A million-point profile spectrum (the server's answer replaced in the browser) draws without
  // freezing the page: one stroke per pixel column.
  const n = 1_000_000;
  const peaks = Array.from({ length: n }, (_, i) => [
    100 + i * 0.0015 + (i > n / 2 ? 50 : 0),
    1000 + 900 * Math.sin(i / 500) + (i % 7919 === 0 ? 50000 : 0),
  ]);
  const body = JSON.stringify({
    item: "million", run: "synthetic", kind: "average", filter: "", data_type: "profile", scans: 1, first_scan: 1,
    last_scan: 1, first_time: 1, last_time: 1, labels: [{ mass: 400, intensity: 51000, text: "PM MS2" }], peaks,
  });
  await again.route("**/spectrum?*", (route) => route.fulfill({ status: 200, contentType: "application/json", body }));
  const drawn = await again.evaluate(() => Number(document.getElementById("plot").dataset.drawn));
  started = Date.now();
  await again.locator("#tree .node[aria-selected=true]").click();
  await again.waitForFunction((d) => Number(document.getElementById("plot").dataset.drawn) > d && document.getElementById("plot").dataset.points === "1000000", drawn);
  timings.millionShownMs = Date.now() - started;
  const drawMs = Number(await again.locator("#plot").getAttribute("data-draw-ms"));
  const columns = Number(await again.locator("#plot").getAttribute("data-columns"));
  timings.millionDrawMs = drawMs;
  assert.equal(await again.locator("#plot").getAttribute("data-kind"), "profile");
  assert.ok(columns < 2000, `the trace is drawn per pixel column (${columns})`);
  // The page answers while and after it draws: a zoom redraws in a fraction of a second.
  const t0 = Date.now();
  const obox = await again.locator("#plot .u-over").boundingBox();
  await again.mouse.move(obox.x + obox.width / 2, obox.y + obox.height / 2);
  await again.mouse.wheel(0, -300);
  await again.waitForFunction((d) => Number(document.getElementById("plot").dataset.drawn) > d + 1, drawn);
  timings.millionZoomMs = Date.now() - t0;
  assert.ok(timings.millionZoomMs < 2000, `zooming a million points took ${timings.millionZoomMs} ms`);
  await again.screenshot({ path: join(outFolder, `${String(++step).padStart(2, "0")}-million-points.png`) });

  assert.deepEqual(problems, []);
  assert.equal(refused.length, 1, `one refused request (the bad time window): ${refused}`);
  // The server ends cleanly on SIGTERM and complained about nothing (a sanitizer build reports here).
  const status = await server.stop();
  assert.equal(status, 0, `msnav view ended with ${status}: ${server.stderr()}`);
  assert.equal(server.stderr(), "");
  console.log(`timings (ms): ${JSON.stringify(timings)}`);
  console.log(`screenshots in ${outFolder}`);
} finally {
  await context.close().catch(() => {});
  await server.stop();
  rmSync(profile, { recursive: true, force: true });
}
