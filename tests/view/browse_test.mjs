// Browsing a run in msnav view as a scientist does (Debian's chromium through playwright-core): the
// chromatograms and their marks, any scan by number, the run's info; screenshots in the output folder.
// Usage: node browse_test.mjs MSNAV SAMPLE_RUN WEB_FOLDER OUTPUT_FOLDER
import assert from "node:assert/strict";
import { openBrowser } from "./BrowserSession.mjs";
import { startView } from "./ViewServerProcess.mjs";

const [msnav, sample, webFolder, outFolder] = process.argv.slice(2);
if (!outFolder) {
  console.error("usage: node browse_test.mjs MSNAV SAMPLE_RUN WEB_FOLDER OUTPUT_FOLDER");
  process.exit(2);
}

const server = await startView(msnav, [sample]);
const browser = await openBrowser(webFolder, outFolder, server.url);
const { page, shot } = browser;
const plot = page.locator("#plot");
const chrom = page.locator("#chromatogram");
const shown = (item) =>
  page.waitForFunction(
    (label) => document.getElementById("plot").dataset.item === label && !document.getElementById("plot").hasAttribute("aria-busy"),
    item,
    { timeout: 10000 },
  );
const chromatogramOf = (kind, points) =>
  page.waitForFunction(
    ([k, n]) => {
      const d = document.getElementById("chromatogram");
      return d.dataset.kind === k && d.dataset.points === n && !d.hasAttribute("aria-busy");
    },
    [kind, String(points)],
  );

try {
  // The run opens with its total-ion chromatogram over its twelve MS1 scans.
  await page.goto(server.url);
  await page.locator("#tree .node").first().waitFor();
  await chromatogramOf("tic", 12);
  assert.match(await page.locator("#chrom-info").textContent(), /Total ion current over the 12 MS1 scans/);
  await shot("chromatogram-tic");

  // A composite's scans are marked on it.
  await page.click("#expand-all");
  const composite = "Composite spectrum MS3 788.90,650.40";
  await page.locator("#tree .node", { hasText: composite }).first().click();
  await shown(composite);
  await page.waitForFunction(() => Number(document.getElementById("chromatogram").dataset.marks) > 0);
  const marks = Number(await chrom.getAttribute("data-marks"));
  assert.ok(marks >= 3, `the composite's scans are marked (${marks})`);

  // The base peak and the extracted ion of the item's first precursor, by default.
  const binaryTrace = page.waitForResponse((r) => /\/chromatogram\?kind=bpc&format=binary$/.test(r.url()));
  await page.selectOption("#chrom-kind", "bpc");
  assert.equal((await binaryTrace).headers()["content-type"], "application/vnd.msnav.arrays");
  await chromatogramOf("bpc", 12);
  assert.match(page.url(), /chromatogram=bpc/);
  await page.selectOption("#chrom-kind", "xic");
  await chromatogramOf("xic", 12);
  assert.match(await page.locator("#chrom-info").textContent(), /m\/z 788\.9 ± 0\.5 over the 12 MS1 scans/);
  assert.equal(await page.locator("#xic-mz").getAttribute("placeholder"), "788.90");
  await shot("chromatogram-xic");
  // A typed m/z and tolerance.
  await page.fill("#xic-mz", "445.12");
  await page.fill("#xic-tolerance", "0.05");
  await page.click("#xic-show");
  await page.waitForFunction(() => /445\.12 ± 0\.05/.test(document.getElementById("chrom-info").textContent));
  // An m/z or tolerance that is no number is named, not sent.
  await page.fill("#xic-mz", "abc");
  await page.click("#xic-show");
  await page.waitForFunction(() => /'abc' is not an m\/z/.test(document.getElementById("chrom-info").textContent));
  await page.fill("#xic-mz", "445.12");
  await page.fill("#xic-tolerance", "wide");
  await page.click("#xic-show");
  await page.waitForFunction(() => /'wide' is not a positive number/.test(document.getElementById("chrom-info").textContent));
  await page.fill("#xic-tolerance", "");
  await page.selectOption("#chrom-kind", "tic");
  await chromatogramOf("tic", 12);

  // A click on the chromatogram shows the MS1 scan under the pointer, with its header.
  const over = await page.locator("#chromatogram .u-over").boundingBox();
  await page.mouse.click(over.x + 2, over.y + over.height / 2);
  await shown("scan 1");
  assert.equal(await page.locator("#scan-number").inputValue(), "1");
  assert.match(await page.locator("#scan-header").textContent(), /MS levelMS1.*PrecursorsnoneChargenot recorded/);
  assert.ok(await page.locator("#scan-previous").isDisabled(), "no scan before the first");
  assert.equal(await page.locator("#tree .node[aria-selected=true]").count(), 0, "a scan by number is no tree item");
  assert.match(page.url(), /scan=1(&|$)/);
  // Next, then a number typed: an MS3 scan with its whole chain and activation.
  await page.click("#scan-next");
  await shown("scan 2");
  // The peaks come as binary float64 columns, drawn as they came.
  const binaryAnswer = page.waitForResponse((r) => /\/spectrum\?scan=11&format=binary$/.test(r.url()));
  await page.fill("#scan-number", "11");
  await page.press("#scan-number", "Enter");
  assert.equal((await binaryAnswer).headers()["content-type"], "application/vnd.msnav.arrays");
  await shown("scan 11");
  assert.equal(await plot.getAttribute("data-points"), "241");
  const header = await page.locator("#scan-header").textContent();
  assert.match(header, /MS levelMS3/);
  assert.match(header, /788\.\d{4} @cid35\.00 → 650\.\d{4} @cid35\.00/);
  assert.match(await page.locator("#spectrum-info").textContent(), /\+ c NSI Full ms3 788\.90@cid35\.00 650\.40@cid35\.00/);
  await page.waitForFunction(() => document.getElementById("chromatogram").dataset.marks === "1");
  await shot("scan-11");
  // A number the run does not hold is refused with the run's range.
  await page.fill("#scan-number", "4200");
  await page.press("#scan-number", "Enter");
  await page.waitForFunction(() => /no scan 4200 \(its scans are 1 to 42\)/.test(document.getElementById("spectrum-info").textContent));
  // The bookmark of a scan shows it again.
  await page.fill("#scan-number", "42");
  await page.press("#scan-number", "Enter");
  await shown("scan 42");
  assert.ok(await page.locator("#scan-next").isDisabled(), "no scan after the last");
  const again = await browser.context.newPage();
  await again.goto(page.url());
  await again.waitForFunction(() => document.getElementById("plot").dataset.item === "scan 42");
  await again.close();

  // Dragging over the chromatogram sets the tree's time window.
  const loads = await page.locator("#tree").getAttribute("data-loads");
  await page.mouse.move(over.x + over.width * 0.3, over.y + over.height / 2);
  await page.mouse.down();
  await page.mouse.move(over.x + over.width * 0.6, over.y + over.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction((n) => document.getElementById("tree").dataset.loads !== n, loads);
  const window = await page.locator("#analysis [name=time]").inputValue();
  const [start, end] = window.split(":").map(Number);
  assert.ok(start > 12 && end < 17 && end - start > 1, `a time window from the drag (${window})`);
  assert.match(page.url(), /time=/);
  await shot("time-window-from-chromatogram");

  // The run's info in a panel.
  await page.click("#info-button");
  await page.locator("#run-info dl").waitFor();
  const info = await page.locator("#run-info").textContent();
  assert.match(info, /Spectra42 \(scans 1–42\)/);
  assert.match(info, /By MS orderMS1: 12, MS2: 15, MS3: 11, MS4: 4/);
  assert.match(info, /InstrumentHybrid IT-FT/);
  await shot("run-info");
  await page.click("#info-button");
  assert.ok(await page.locator("#run-info").isHidden());

  // Back to the whole run.
  const narrowed = await page.locator("#tree").getAttribute("data-loads");
  await page.fill("#analysis [name=time]", "");
  await page.click("#apply");
  await page.waitForFunction((n) => document.getElementById("tree").dataset.loads !== n, narrowed);
  await page.click("#expand-all");
  await page.locator("#tree .node", { hasText: composite }).first().waitFor();

  // Peak labels: the engine's and the m/z of the most intense peaks, never overlapping, redrawn on zoom.
  const labelsOf = async (on = page) => JSON.parse((await on.locator("#plot").getAttribute("data-labels")) ?? "[]");
  const apart = (labels) => {
    for (let i = 0; i < labels.length; i++)
      for (let j = i + 1; j < labels.length; j++) {
        const [a, b] = [labels[i].box, labels[j].box];
        assert.ok(a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1], `labels at ${labels[i].mass} and ${labels[j].mass} overlap`);
      }
  };
  // Each label stands over its peak, or away from it with a leader line.
  const atTheirPeaks = (labels) => {
    for (const l of labels) {
      const over = l.box[0] <= l.peak[0] && l.peak[0] <= l.box[2] && l.box[3] <= l.peak[1] && l.box[3] >= l.peak[1] - 12;
      assert.ok(over || l.leader, `the label at ${l.mass} stands neither at its peak nor on a leader line`);
    }
  };
  await page.locator("#tree .node", { hasText: composite }).first().click();
  await shown(composite);
  let labels = await labelsOf();
  apart(labels);
  atTheirPeaks(labels);
  assert.equal(labels.filter((l) => l.kind === "precursor").length, 2, "both precursor labels drawn");
  const mzLabels = labels.filter((l) => l.kind === "mz");
  assert.ok(mzLabels.length >= 10, `m/z labels on the intense peaks (${mzLabels.length})`);
  assert.ok(mzLabels.some((l) => Math.abs(l.mass - 520.3) < 0.01), "the base peak carries its m/z");
  // Zoomed in, the peaks of the narrower view get labels of their own.
  const box = await page.locator("#plot .u-over").boundingBox();
  const draws = Number(await plot.getAttribute("data-drawn"));
  await page.mouse.move(box.x + box.width * 0.30, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.36, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  await page.waitForFunction((d) => Number(document.getElementById("plot").dataset.drawn) > d, draws);
  const zoomed = await labelsOf();
  apart(zoomed);
  const [xMin, xMax] = [Number(await plot.getAttribute("data-x-min")), Number(await plot.getAttribute("data-x-max"))];
  assert.ok(zoomed.filter((l) => l.kind === "mz").every((l) => l.mass >= xMin && l.mass <= xMax), "labels of the peaks in view");
  assert.ok(zoomed.filter((l) => l.kind === "mz").length > 0);
  await shot("labels-zoomed");
  await page.dblclick("#plot .u-over");

  // Relative axis: the base peak is 100 %, and the page says what that is.
  await page.check("#relative");
  await page.waitForFunction(() => document.getElementById("plot").dataset.relative === "1");
  assert.match(await page.locator("#intensity-note").textContent(), /Relative axis: 100 % is the base peak \(\d{2},\d{3}\.\d+ at m\/z \d+\.\d{4}\)/);
  assert.ok(JSON.parse(await plot.getAttribute("data-y-ticks")).includes("100"), "ticks run to 100 %");
  assert.match(page.url(), /relative=1/);
  await page.uncheck("#relative");
  await page.waitForFunction(() => document.getElementById("plot").dataset.relative === "0");
  // Normalised composites read in relative intensity and say what they were normalised to.
  await page.check("#normalize");
  await page.waitForFunction(() => document.getElementById("plot").dataset.relative === "1");
  assert.match(await page.locator("#intensity-note").textContent(), /Normalised: each component was scaled to the base peak of the first/);
  await shot("normalised-relative");
  // A normalisation that does not apply to the item says so.
  const average = "Average spectrum MS3 788.90,650.40 (11-33)";
  await page.locator("#tree .node", { hasText: average }).first().click();
  await shown(average);
  assert.match(await page.locator("#intensity-note").textContent(), /Normalisation applies to composite and total composite spectra only: this average spectrum is shown as measured/);
  assert.equal(await plot.getAttribute("data-relative"), "0");
  await page.uncheck("#normalize");

  // Thirty precursor labels crowded over a total composite stand at their peaks or on leader lines,
  // never on each other; large intensities read in plain digits.
  const crowded = await browser.context.newPage();
  const peaks = [];
  for (let i = 0; i < 3000; i++) peaks.push([200 + i * 0.25, 1e5 * (1 + (i % 13))]);
  const pm = [];
  for (let k = 0; k < 30; k++) {
    const mass = 500 + k * 3.1;
    const intensity = 6e7 * (0.3 + ((k * 7) % 10) / 14);
    peaks.push([mass + 0.001, intensity]);
    pm.push({ mass: mass + 0.001, intensity, text: `PM MS${2 + (k % 3)}` });
  }
  peaks.sort((a, b) => a[0] - b[0]);
  const body = JSON.stringify({
    item: "crowded", run: "synthetic", kind: "total composite", filter: "", data_type: "centroid", scans: 30, first_scan: 1,
    last_scan: 30, first_time: 1, last_time: 2, labels: pm, peaks,
  });
  await crowded.route("**/spectrum?*", (route) => route.fulfill({ status: 200, contentType: "application/json", body }));
  await crowded.goto(server.url + "?run=sample.mzML&item=Total+composite+spectrum+for+445.12&path=0.2");
  await crowded.waitForFunction(() => document.getElementById("plot").dataset.item === "Total composite spectrum for 445.12");
  labels = await labelsOf(crowded);
  apart(labels);
  atTheirPeaks(labels);
  const precursorLabels = labels.filter((l) => l.kind === "precursor");
  assert.ok(precursorLabels.length >= 25, `the precursor labels find room (${precursorLabels.length} of 30)`);
  assert.ok(precursorLabels.some((l) => l.leader), "crowded labels are joined to their peaks");
  const ticks = JSON.parse(await crowded.locator("#plot").getAttribute("data-y-ticks"));
  assert.ok(ticks.every((t) => !/e/i.test(t)), `no e-notation: ${ticks}`);
  assert.ok(ticks.some((t) => /^\d{2},000,000$/.test(t)), `grouped digits: ${ticks}`);
  await shot("crowded-precursor-labels", crowded);
  await crowded.close();

  assert.deepEqual(browser.problems, []);
  assert.equal(browser.refused.length, 2, `the header and peaks of scan 4200 refused: ${browser.refused}`);
  const status = await server.stop();
  assert.equal(status, 0, `msnav view ended with ${status}: ${server.stderr()}`);
  console.log(`screenshots in ${outFolder}`);
} finally {
  await browser.close();
  await server.stop();
}
