// The library hits of the selected spectrum in msnav view --library (Debian's chromium through
// playwright-core): the hits panel, a hit's mirror plot with its matched peaks, a library that cannot be
// read, the member scans in the subtitle and downloads named by kind; screenshots in the output folder.
// Usage: node hits_test.mjs MSNAV SAMPLE_RUN WEB_FOLDER OUTPUT_FOLDER
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openBrowser } from "./BrowserSession.mjs";
import { startView } from "./ViewServerProcess.mjs";

const [msnav, sample, webFolder, outFolder] = process.argv.slice(2);
if (!outFolder) {
  console.error("usage: node hits_test.mjs MSNAV SAMPLE_RUN WEB_FOLDER OUTPUT_FOLDER");
  process.exit(2);
}

// The library: the sample's own composites as msnav writes them, and a file that is no library.
const folder = mkdtempSync(join(tmpdir(), "msnav-view-hits-"));
const library = join(folder, "sample-library.mgf");
execFileSync(msnav, ["export", sample, "--all", "-o", library]);
const notes = join(folder, "notes.txt");
writeFileSync(notes, "these are notes, not spectra\n");

const server = await startView(msnav, [sample], ["--library", notes, "--library", library]);
const browser = await openBrowser(webFolder, outFolder, server.url);
const { page, shot } = browser;
const shown = (item) =>
  page.waitForFunction(
    (label) => document.getElementById("plot").dataset.item === label && !document.getElementById("plot").hasAttribute("aria-busy"),
    item,
    { timeout: 10000 },
  );
const hitsShown = (label) => page.waitForFunction((l) => document.getElementById("hits").dataset.query === l, label, { timeout: 20000 });
const select = async (label) => {
  await page.locator("#tree .node", { hasText: label }).first().click();
  await shown(label);
  await hitsShown(label);
};

try {
  await page.goto(server.url);
  await page.locator("#tree .node").first().waitFor();
  await page.click("#expand-all");

  // A composite's best hit is its own library entry, with what the record says of itself.
  const composite = "Composite spectrum MS3 788.90,650.40";
  await select(composite);
  assert.match(await page.locator("#spectrum-info").textContent(), /composite · 6 scans: 10, 11, 20, 21, 32, 33/);
  const rows = page.locator("#hits-table tbody tr");
  assert.ok((await rows.count()) >= 1, "hits listed");
  const best = rows.first();
  assert.match(await best.textContent(), new RegExp(`${composite.replace(/[.,]/g, "\\$&")} \\(run sample\\.mzML\\)`));
  assert.match(await best.locator("td").nth(2).textContent(), /^1\.0000$/);
  assert.match(await best.locator(".hit-details").textContent(), /MS3 788\.9, 650\.4 · Hybrid IT-FT · CE 35 · positive/);
  assert.match(await page.locator("#hits-status").textContent(), /best hits? of 8 library spectra \(entropy score/);
  // The library that cannot be read is said on the page and on standard error; the other is searched.
  assert.match(await page.locator("#hits-notes").textContent(), /notes\.txt' is neither MGF nor MSP/);
  assert.match(server.stderr(), /notes\.txt' is neither MGF nor MSP/);
  await shot("hits");

  // A hit opens as a mirror plot of the spectrum and the library record, matched peaks marked.
  await best.click();
  const mirror = page.locator("#hit-mirror");
  await page.waitForFunction(() => Number(document.getElementById("hit-mirror").dataset.drawn ?? 0) > 0);
  assert.equal(await page.locator("#hit-compare").isHidden(), false);
  assert.ok(Number(await mirror.getAttribute("data-matched")) > 10, "matched peaks marked");
  assert.equal(await mirror.getAttribute("data-cosine"), "1.0000", "the record is the spectrum itself");
  assert.match(await page.locator("#hit-compare-title").textContent(), /▼ Composite spectrum MS3 788\.90,650\.40 \(run sample\.mzML\) · .*sample-library\.mgf #\d+/);
  assert.match(await page.locator("#hit-cosine").textContent(), /entropy score 1\.0000, \d+ matched peaks/);
  await page.locator("#hits").screenshot({ path: join(outFolder, "hit-mirror-panel.png") });
  await shot("hit-mirror");

  // Another hit by keyboard, a lesser one: a mirror plot of two different spectra.
  if ((await rows.count()) > 1) {
    await rows.nth(1).focus();
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelector("#hits-table tr.selected")?.dataset.rank === "2");
    await page.waitForFunction(() => document.getElementById("hit-mirror").dataset.cosine !== "1.0000");
    await shot("second-hit");
  }

  // An average downloads too, named by its kind; its subtitle lists its scans.
  const average = "Average spectrum MS3 788.90,650.40 (11-33)";
  await select(average);
  assert.match(await page.locator("#spectrum-info").textContent(), /average · 3 scans: 11, 21, 33/);
  assert.equal(await page.locator("#export-mgf").getAttribute("aria-disabled"), null);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#export-mgf")]);
  assert.equal(download.suggestedFilename(), "sample-average.mgf");
  assert.equal(await page.locator("#hit-compare").isHidden(), true, "a new spectrum closes the last hit's plot");

  // A scan shown by number has hits of its own.
  await page.fill("#scan-number", "21");
  await page.press("#scan-number", "Enter");
  await shown("scan 21");
  await hitsShown("Scan 21");
  assert.ok((await rows.count()) >= 1, "a scan's hits");
  assert.match(await rows.first().textContent(), /Composite spectrum MS3 788\.90,650\.40/);
  assert.deepEqual(browser.problems, []);
} catch (e) {
  await shot("failure").catch(() => {});
  throw e;
} finally {
  await browser.close();
  await server.stop();
}

// Without a library the panel says how to give one.
const bare = await startView(msnav, [sample]);
const second = await openBrowser(webFolder, join(outFolder, "no-library"), bare.url);
try {
  await second.page.goto(bare.url);
  await second.page.locator("#tree .node").first().waitFor();
  await second.page.click("#expand-all");
  await second.page.locator("#tree .node", { hasText: "Composite spectrum MS3 788.90,650.40" }).first().click();
  await second.page.waitForFunction(() => /--library LIB/.test(document.getElementById("hits-status").textContent));
  assert.equal(await second.page.locator("#hits-table tr").count(), 0);
  await second.shot("no-library");
  assert.deepEqual(second.problems, []);
} finally {
  await second.close();
  await bare.stop();
  rmSync(folder, { recursive: true, force: true });
}
console.log("hits test passed");
