// msnav view with several runs, one of which fails, in a real browser (Debian's chromium through
// playwright-core): run names that tell same-named runs apart, a run list on one row, a failed run
// that says why, a mirror plot of two runs' spectra, notices that stay, long labels, the tree pane's
// width, visible focus and arrow keys that show spectra. Screenshots in the output folder.
// Usage: node states_test.mjs MSNAV SAMPLE_RUN WEB_FOLDER OUTPUT_FOLDER
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openBrowser } from "./BrowserSession.mjs";
import { startView } from "./ViewServerProcess.mjs";

const [msnav, sample, webFolder, outFolder] = process.argv.slice(2);
if (!outFolder) {
  console.error("usage: node states_test.mjs MSNAV SAMPLE_RUN WEB_FOLDER OUTPUT_FOLDER");
  process.exit(2);
}

// Seven runs: the sample in two folders under one name, four more copies, and one that is missing.
const folder = mkdtempSync(join(tmpdir(), "msnav-view-runs-"));
const runs = [];
for (const name of ["day1", "day2"]) {
  mkdirSync(join(folder, name));
  runs.push(join(folder, name, "sample.mzML"));
  copyFileSync(sample, runs[runs.length - 1]);
}
for (const name of ["a-rather-long-run-name-from-the-instrument-1.mzML", "second.mzML", "third.mzML", "fourth.mzML"]) {
  runs.push(join(folder, name));
  copyFileSync(sample, runs[runs.length - 1]);
}
runs.push(join(folder, "missing.mzML"));

const server = await startView(msnav, runs);
const browser = await openBrowser(webFolder, outFolder, server.url);
const { page, shot } = browser;
const shown = (item, on = page) =>
  on.waitForFunction(
    (label) => document.getElementById("plot").dataset.item === label && !document.getElementById("plot").hasAttribute("aria-busy"),
    item,
    { timeout: 10000 },
  );
const composite = "Composite spectrum MS3 788.90,650.40";

try {
  await page.goto(server.url);
  await page.locator("#tree .node").first().waitFor();
  // Same-named runs are told apart by their folders; the list stays on one row.
  await page.waitForFunction(() => [...document.querySelectorAll("#runs .run")].every((b) => !/%|opening/.test(b.textContent)));
  const names = await page.locator("#runs .run").allTextContents();
  assert.deepEqual(names.slice(0, 2), ["day1/sample.mzML", "day2/sample.mzML"]);
  assert.equal(names[6], "missing.mzML (failed)");
  const tops = await page.locator("#runs .run").evaluateAll((bs) => bs.map((b) => b.getBoundingClientRect().top));
  assert.equal(new Set(tops).size, 1, `seven runs on one row (${tops})`);
  assert.ok((await page.locator("header").boundingBox()).height < 50, "the header is one row high");
  const long = page.locator("#runs .run", { hasText: "a-rather-long" });
  assert.ok(await long.evaluate((b) => b.scrollWidth > b.clientWidth), "a long run name is cut short");
  assert.match(await long.getAttribute("title"), /^a-rather-long-run-name-from-the-instrument-1\.mzML/);
  await shot("seven-runs");

  // A failed run says why in the main area; its panes and buttons have nothing to show.
  await page.click("#runs .run.failed");
  await page.locator("#run-state.error").waitFor();
  assert.match(await page.locator("#run-state").textContent(), /missing\.mzML could not be opened: .*no such file/);
  assert.match(await page.locator("#tree").textContent(), /Nothing to show: the run could not be opened/);
  for (const id of ["#expand-all", "#apply", "#scan-next", "#compare-pin", "#normalize"]) assert.ok(await page.locator(id).isDisabled(), `${id} is disabled`);
  assert.equal(await page.locator("#print").getAttribute("aria-disabled"), "true");
  assert.equal(await page.locator("#plot canvas").count(), 0, "no plot of another run stays");
  await shot("failed-run");

  // A mirror plot: a composite of one run against the same composite of the other (cosine 1), then
  // against another item.
  await page.click("#runs .run >> text=day1/sample.mzML");
  await page.locator("#tree .node").first().waitFor();
  assert.ok(await page.locator("#run-state").isHidden());
  await page.click("#expand-all");
  await page.locator("#tree .node", { hasText: composite }).first().click();
  await shown(composite);
  await page.click("#compare-pin");
  await page.waitForFunction(() => /select another item/.test(document.getElementById("compare-title").textContent));
  assert.match(page.url(), /ref_run=sample\.mzML&ref=Composite/);
  await page.click("#runs .run >> text=day2/sample.mzML");
  await page.locator("#tree .node").first().waitFor();
  await page.click("#expand-all");
  await page.locator("#tree .node", { hasText: composite }).first().click();
  await shown(composite);
  await page.waitForFunction(() => document.getElementById("mirror").dataset.cosine === "1.0000");
  assert.equal(await page.locator("#mirror").getAttribute("data-matched"), "449");
  assert.match(await page.locator("#cosine").textContent(), /cosine 1\.0000 · 449 matched peaks within 0\.5 m\/z/);
  assert.match(await page.locator("#compare-title").textContent(), /▲ day1\/sample\.mzML · Composite.*▼ day2\/sample\.mzML · Composite/);
  const average = "Average spectrum MS2 788.90 (10-32)";
  await page.locator("#tree .node", { hasText: average }).first().click();
  await shown(average);
  await page.waitForFunction(() => Number(document.getElementById("mirror").dataset.cosine) < 1);
  const cosine = Number(await page.locator("#mirror").getAttribute("data-cosine"));
  assert.ok(cosine > 0 && cosine < 1, `the composite holds the average: a cosine between 0 and 1 (${cosine})`);
  await shot("mirror");
  // A tighter tolerance matches fewer peaks; a bad one is named.
  const matched = Number(await page.locator("#mirror").getAttribute("data-matched"));
  await page.fill("#compare-tolerance", "0.0001");
  await page.press("#compare-tolerance", "Enter");
  await page.waitForFunction((n) => Number(document.getElementById("mirror").dataset.matched) < n, matched);
  await page.fill("#compare-tolerance", "wide");
  await page.press("#compare-tolerance", "Enter");
  await page.waitForFunction(() => /'wide' is not a number of m\/z/.test(document.getElementById("cosine").textContent));
  await page.click("#compare-clear");
  assert.ok(await page.locator("#compare").isHidden());
  assert.doesNotMatch(page.url(), /ref_run/);

  // The cosine is the plain greedy one: each peak matched once, the largest product first.
  const greedy = await browser.context.newPage();
  const spectra = {
    "Average spectrum MS2 445.12 (5-25)": [[100, 3], [100.3, 4]],
    "Total composite spectrum for 445.12": [[100.15, 5]],
  };
  await greedy.route("**/spectrum?*", (route) => {
    const item = new URL(route.request().url()).searchParams.get("item");
    route.fulfill({
      status: 200, contentType: "application/json",
      body: JSON.stringify({ item, run: "synthetic", kind: "average", filter: "", data_type: "centroid", scans: 1, first_scan: 1, last_scan: 1, first_time: 1, last_time: 1, labels: [], peaks: spectra[item] }),
    });
  });
  await greedy.goto(server.url + "?run=sample.mzML&item=Total+composite+spectrum+for+445.12&path=0.2&ref_run=sample.mzML&ref=Average+spectrum+MS2+445.12+%285-25%29");
  await greedy.waitForFunction(() => document.getElementById("mirror").dataset.cosine);
  // 100.3 (4) with 100.15 (5): 20 / (5 × 5).
  assert.equal(await greedy.locator("#mirror").getAttribute("data-cosine"), "0.8000");
  assert.equal(await greedy.locator("#mirror").getAttribute("data-matched"), "1");
  await greedy.close();

  // The empty-window warning stays while other messages come and go.
  await page.fill("#analysis [name=time]", "1:2");
  await page.click("#apply");
  await page.locator("#tree-notice").waitFor();
  const warning = await page.locator("#tree-notice").textContent();
  assert.match(warning, /13\.13 to 16\.22 min/, "the warning names the run's range");
  const over = await page.locator("#chromatogram .u-over").boundingBox();
  await page.mouse.click(over.x + over.width / 2, over.y + over.height / 2);
  await page.waitForFunction(() => /^scan \d+$/.test(document.getElementById("plot").dataset.item ?? ""));
  assert.equal(await page.locator("#tree-notice").textContent(), warning, "a spectrum shown leaves the warning");
  await shot("window-warning-stays");
  await page.fill("#analysis [name=time]", "");
  await page.click("#apply");
  await page.locator("#tree .node").first().waitFor();
  assert.ok(await page.locator("#tree-notice").isHidden(), "a new window clears it");

  // Expand all past its cap says how much it opened.
  const capped = await browser.context.newPage();
  await capped.route("**/tree?*all=1*", (route) =>
    route.fulfill({
      status: 200, contentType: "application/json",
      body: JSON.stringify({
        items: [{ label: "MS2 precursor 445.12", kind: "precursor", image: 1, data: 445, path: "0", has_children: true, children: [{ label: "Average spectrum MS2 445.12 (5-25)", kind: "average", image: 12, data: 0, path: "0.0", has_children: false }] }],
        offset: 0, total: 2034, truncated: true, path: "", tolerance: 0.5,
      }),
    }),
  );
  await capped.goto(server.url);
  await capped.locator("#tree .node").first().waitFor();
  await capped.click("#expand-all");
  await capped.locator("#tree-notice").waitFor();
  assert.match(await capped.locator("#tree-notice").textContent(), /Expand all opened the first 2 items .* of the 2,034 top-level items/);
  await capped.close();

  // Long labels end in an ellipsis and show whole on hover; the pane keeps the width it was given.
  await page.evaluate(() => (document.getElementById("side").style.width = "260px"));
  await page.click("#expand-all");
  const deep = page.locator("#tree .node", { hasText: "Composite spectrum MS4 788.90,650.40,520.30" }).first();
  await deep.waitFor();
  assert.ok(await deep.locator(".label").evaluate((l) => l.scrollWidth > l.clientWidth && getComputedStyle(l).textOverflow === "ellipsis"), "cut with an ellipsis");
  assert.equal(await deep.getAttribute("title"), "Composite spectrum MS4 788.90,650.40,520.30");
  assert.equal(Math.round((await page.locator("#side").boundingBox()).width), 260);
  await deep.click();
  await page.waitForFunction(() => document.getElementById("plot").dataset.item?.startsWith("Composite spectrum MS4"));
  assert.equal(Math.round((await page.locator("#side").boundingBox()).width), 260, "a spectrum shown keeps the pane's width");
  await shot("narrow-tree");
  const reloaded = await browser.context.newPage();
  await reloaded.goto(server.url);
  await reloaded.locator("#tree .node").first().waitFor();
  assert.equal(Math.round((await reloaded.locator("#side").boundingBox()).width), 260, "and so does the next visit");
  await reloaded.close();

  // Focus is clearly visible on buttons and on the tree's row.
  await page.focus("#expand-all");
  await page.keyboard.press("Tab");
  const focusRing = await page.evaluate(() => getComputedStyle(document.activeElement).outlineWidth);
  assert.equal(focusRing, "2px");
  // Arrow keys show the spectrum of the item they rest on, after a pause; the setting turns it off.
  await page.locator("#tree").focus();
  await page.keyboard.press("Home");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown"); // Composite spectrum MS4 445.12,300.10,200.05
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector("#tree .node.focused")).outlineWidth), "2px");
  await page.waitForFunction(() => document.getElementById("plot").dataset.item === "Composite spectrum MS4 445.12,300.10,200.05", null, { timeout: 3000 });
  await shot("arrow-keys");
  await page.uncheck("#follow-keys");
  await page.locator("#tree").focus();
  await page.keyboard.press("ArrowDown");
  await page.waitForTimeout(900);
  assert.equal(await page.evaluate(() => document.getElementById("plot").dataset.item), "Composite spectrum MS4 445.12,300.10,200.05", "with the setting off, arrows only move");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.getElementById("plot").dataset.item?.startsWith("Average spectrum MS4 445.12"));

  assert.deepEqual(browser.problems, []);
  const status = await server.stop();
  assert.equal(status, 0, `msnav view ended with ${status}: ${server.stderr()}`);
  console.log(`screenshots in ${outFolder}`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(folder, { recursive: true, force: true });
}
