// msnav view: the page. The URL holds the run, the analysis, the selected item and the
// normalisation, so that a view can be bookmarked and reloaded.
import {
  Analysis,
  ApiError,
  ChromatogramKind,
  RunStatus,
  ScanHeader,
  Spectrum,
  analysisParams,
  fetchChromatogram,
  fetchHits,
  fetchItemScans,
  fetchRunInfo,
  fetchRunWarnings,
  fetchScanHeader,
  fetchScanSpectrum,
  fetchSpectrum,
  isPrecursorLabel,
  listRuns,
  runUrl,
  useArraysForm,
  spectrumParams,
} from "./api";
import { ChromatogramPlot } from "./chromatogram";
import { HitsPanel } from "./hits";
import { definitionList, showRunInfo } from "./info";
import { MirrorPlot } from "./mirror";
import { SpectrumPlot } from "./plot";
import { TreeView } from "./tree";

const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;

interface ViewState {
  run: string;
  analysis: Analysis;
  item: string; // label of the selected item
  path: string; // its position in the tree, to reopen the branches down to it
  scan: number | null; // a scan shown by number, in place of an item
  normalize: boolean;
  relative: boolean; // the intensity axis in % of the base peak
  reference: { run: string; item: string } | null; // the spectrum others are compared with
  chromatogram: ChromatogramKind;
  xicMz: string; // the extracted ion's m/z as typed; empty: the selected item's precursor
  xicTolerance: string;
}

function readUrl(): ViewState {
  const q = new URLSearchParams(location.search);
  return {
    run: q.get("run") ?? "",
    analysis: {
      mode: q.get("mode") === "experiment" ? "experiment" : "mass",
      scans: q.get("scans") === "1",
      tolerance: q.get("tolerance") ?? "",
      time: q.get("time") ?? "",
      mass: q.get("mass") ?? "",
    },
    item: q.get("item") ?? "",
    path: q.get("path") ?? "",
    scan: /^\d+$/.test(q.get("scan") ?? "") ? Number(q.get("scan")) : null,
    normalize: q.get("normalize") === "1",
    relative: q.get("relative") === "1",
    reference: q.get("ref_run") && q.get("ref") ? { run: q.get("ref_run")!, item: q.get("ref")! } : null,
    chromatogram: (["tic", "bpc", "xic"] as const).find((k) => k === q.get("chromatogram")) ?? "tic",
    xicMz: q.get("xic") ?? "",
    xicTolerance: q.get("xic_tolerance") ?? "",
  };
}

function writeUrl(s: ViewState): void {
  const q = analysisParams(s.analysis);
  q.set("run", s.run);
  if (s.scan !== null) q.set("scan", String(s.scan));
  else if (s.item) {
    q.set("item", s.item);
    if (s.path) q.set("path", s.path);
  }
  if (s.normalize) q.set("normalize", "1");
  if (s.relative) q.set("relative", "1");
  if (s.reference) {
    q.set("ref_run", s.reference.run);
    q.set("ref", s.reference.item);
  }
  if (s.chromatogram !== "tic") q.set("chromatogram", s.chromatogram);
  if (s.xicMz) q.set("xic", s.xicMz);
  if (s.xicTolerance) q.set("xic_tolerance", s.xicTolerance);
  history.replaceState(null, "", "?" + q.toString());
}

const state = readUrl();
if (new URLSearchParams(location.search).get("arrays") === "json") useArraysForm("json");
let runs: RunStatus[] = [];
const status = $("status");
const plot = new SpectrumPlot($("plot"), $("readout"));
const tree = new TreeView($("tree"), {
  select: (label, path) => {
    state.item = label;
    state.path = path;
    state.scan = null;
    writeUrl(state);
    void showSpectrum();
  },
  notice: (text) => treeNotice(text),
});

const chromatogram = new ChromatogramPlot($("chromatogram"), {
  pick: (scan) => void showScanNumber(scan),
  range: (start, end) => {
    const lo = Math.max(0, Math.min(start, end)),
      hi = Math.max(start, end);
    state.analysis.time = `${lo.toFixed(2)}:${hi.toFixed(2)}`;
    fillForm();
    writeUrl(state);
    void openRun(false);
  },
});

const mirror = new MirrorPlot($("mirror"));
const hits = new HitsPanel($("hits"), () => fetchHits(state.run, state.analysis, state.item, state.path, state.scan));

// The notice over the tree (an empty window and the run's range, a capped expand all): it stays until the
// tree is loaded again, whatever the status line says meanwhile.
function treeNotice(text: string): void {
  const notice = $("tree-notice");
  notice.textContent = text;
  notice.hidden = text === "";
}

function say(text: string, error = false): void {
  status.textContent = text;
  status.classList.toggle("error", error);
}

function message(e: unknown): string {
  return e instanceof ApiError || e instanceof Error ? e.message : String(e);
}

// The form shows the analysis of the state.
function fillForm(): void {
  const form = $<HTMLFormElement>("analysis");
  (form.elements.namedItem(state.analysis.mode === "experiment" ? "mode" : "mode") as RadioNodeList).value = state.analysis.mode;
  (form.elements.namedItem("scans") as HTMLInputElement).checked = state.analysis.scans;
  (form.elements.namedItem("tolerance") as HTMLInputElement).value = state.analysis.tolerance;
  (form.elements.namedItem("time") as HTMLInputElement).value = state.analysis.time;
  (form.elements.namedItem("mass") as HTMLInputElement).value = state.analysis.mass;
  $<HTMLInputElement>("normalize").checked = state.normalize;
  $<HTMLInputElement>("relative").checked = state.relative;
  $<HTMLSelectElement>("chrom-kind").value = state.chromatogram;
  $<HTMLInputElement>("xic-mz").value = state.xicMz;
  $<HTMLInputElement>("xic-tolerance").value = state.xicTolerance;
}

function readForm(): Analysis {
  const form = $<HTMLFormElement>("analysis");
  const text = (name: string) => (form.elements.namedItem(name) as HTMLInputElement).value.trim();
  return {
    mode: (form.elements.namedItem("mode") as RadioNodeList).value === "experiment" ? "experiment" : "mass",
    scans: (form.elements.namedItem("scans") as HTMLInputElement).checked,
    tolerance: text("tolerance"),
    time: text("time"),
    mass: text("mass"),
  };
}

function renderRuns(): void {
  const nav = $("runs");
  nav.replaceChildren(
    ...runs.map((r) => {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "run";
      button.dataset.run = r.id;
      button.setAttribute("aria-pressed", String(r.id === state.run));
      const progress =
        r.state === "opening" ? ` (${r.total > 0 ? Math.floor((100 * r.done) / r.total) + "%" : "opening"})` : r.state === "failed" ? " (failed)" : "";
      // The whole name (and why a run failed) on hover; the button itself ends in an ellipsis.
      button.title = r.label + (r.error ? `: ${r.error}` : progress);
      button.textContent = r.label + progress;
      button.classList.toggle("failed", r.state === "failed");
      button.addEventListener("click", () => {
        if (state.run === r.id) return;
        state.run = r.id;
        state.item = state.path = "";
        state.scan = null;
        writeUrl(state);
        renderRuns();
        void openRun(false);
      });
      return button;
    }),
  );
}

// Polls the run list while a run is being opened, reporting its progress.
async function waitForRun(id: string, generation: number): Promise<RunStatus | undefined> {
  for (;;) {
    runs = await listRuns();
    renderRuns();
    const run = runs.find((r) => r.id === id);
    if (!run || run.state !== "opening" || generation !== openGeneration) return run;
    showRunState(run);
    // Once every spectrum is read the experiments are being found.
    say(
      run.total > 0 && run.done >= run.total
        ? `Opening ${run.name}: ${run.total.toLocaleString()} spectra read, finding the MSn experiments…`
        : `Opening ${run.name}: ${run.done.toLocaleString()}${run.total ? " of " + run.total.toLocaleString() : ""} spectra read`,
    );
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

function updateLinks(spectrum: Spectrum | null): void {
  const print = $<HTMLAnchorElement>("print");
  print.href = runUrl(state.run, "tree.pdf", analysisParams(state.analysis));
  // Any spectrum of an item downloads; a scan shown by number is one already in the run.
  const item = spectrum !== null && state.scan === null;
  const kind = spectrum?.kind === "single" ? "scan" : `${spectrum?.kind ?? ""} spectrum`;
  // The server names the file by the run and the spectrum's kind ("-average.mgf", "-scan.mzML" ...).
  for (const [id, what, title] of [
    ["export", "export.mzML", `Download the ${kind} as a one-scan mzML run`],
    ["export-mgf", "export.mgf", `Download the ${kind} as an MGF spectral-library entry`],
    ["export-msp", "export.msp", `Download the ${kind} as a NIST MSP spectral-library entry`],
  ]) {
    const link = $<HTMLAnchorElement>(id);
    if (item) {
      link.href = runUrl(state.run, what, spectrumParams(state.analysis, state.item, state.normalize, state.path));
      link.classList.remove("disabled");
      link.removeAttribute("aria-disabled");
      link.title = title;
    } else {
      link.removeAttribute("href");
      link.classList.add("disabled");
      link.setAttribute("aria-disabled", "true");
      link.title = "A scan shown by number is in the run as it is: select an item of the tree to download its spectrum";
    }
  }
}

// The panes and buttons that need an open run; a run that is opening or failed has nothing to show,
// and the main area says why.
function showRunState(run: RunStatus | undefined): void {
  const ready = run?.state === "ready";
  const banner = $("run-state");
  banner.hidden = ready;
  banner.classList.toggle("error", run?.state !== "opening");
  if (!run) banner.textContent = `No run is named '${state.run}'.`;
  else if (run.state === "failed") banner.textContent = `${run.label} could not be opened: ${run.error ?? "no reason given"}`;
  else if (run.state === "opening")
    banner.textContent =
      run.total > 0 && run.done >= run.total
        ? `Opening ${run.label}: ${run.total.toLocaleString("en-US")} spectra read, finding the MSn experiments…`
        : `Opening ${run.label}: ${run.done.toLocaleString("en-US")}${run.total ? " of " + run.total.toLocaleString("en-US") : ""} spectra read…`;
  document.body.classList.toggle("no-run", !ready);
  const print = $<HTMLAnchorElement>("print");
  print.classList.toggle("disabled", !ready);
  if (ready) print.removeAttribute("aria-disabled");
  else {
    print.setAttribute("aria-disabled", "true");
    print.removeAttribute("href");
    updateLinks(null);
    tree.showEmpty(run?.state === "opening" ? "The tree is shown once the run is open." : "Nothing to show: the run could not be opened.");
    plot.clear();
    chromatogram.clear();
    chromatogramRun = "";
    $("chrom-info").textContent = "";
    $("spectrum-title").textContent = run?.state === "opening" ? "The run is being opened" : "No spectrum";
    $("spectrum-info").textContent = "";
    $("labels").replaceChildren();
    showScanHeader(null);
    $("intensity-note").hidden = true;
    if (infoShown()) void toggleInfo(false);
  }
  for (const id of ["apply", "expand-all", "collapse-all", "scan-previous", "scan-next", "compare-pin", "reset-zoom", "normalize", "relative", "chrom-kind", "info-button"])
    $<HTMLButtonElement | HTMLInputElement>(id).disabled = !ready;
  $<HTMLInputElement>("scan-number").disabled = !ready;
}

let openGeneration = 0;
async function openRun(revealSelection: boolean): Promise<void> {
  const generation = ++openGeneration;
  let run = runs.find((r) => r.id === state.run);
  if (run?.state !== "ready") showRunState(run);
  run = await waitForRun(state.run, generation);
  if (generation !== openGeneration) return;
  showRunState(run);
  if (!run || run.state === "failed") {
    say(run ? `${run.label} could not be opened.` : `No run is named '${state.run}'.`, true);
    return;
  }
  document.title = `${run.label} · msnav view`;
  say(`Finding the MSn experiments of ${run.label}…`);
  updateLinks(null);
  if (chromatogramRun !== state.run) void showChromatogram();
  if (infoShown()) void toggleInfo(true);
  const reopen = tree.openBranches();
  try {
    await tree.load(state.run, state.analysis, revealSelection ? [] : reopen);
  } catch (e) {
    say(message(e), true);
    return;
  }
  if (generation !== openGeneration) return;
  say(`${run.label}: ${tree.count().toLocaleString()} top-level items`);
  if (state.scan !== null) {
    await showSpectrum();
  } else if (state.item) {
    if (revealSelection && state.path) await tree.reveal(state.path, state.item).catch(() => false);
    await showSpectrum();
  } else {
    plot.clear();
    chromatogram.mark([]);
    $("spectrum-title").textContent = "Select an item of the tree";
    $("spectrum-info").textContent = "";
    $("labels").replaceChildren();
    showScanHeader(null);
    $("intensity-note").hidden = true;
    shownSpectrum = null;
    void showComparison();
  }
}

// The precursor m/z an item label names first ("Composite spectrum MS3 788.90,650.40": 788.90).
function precursorOf(label: string): string {
  return /(?:MS\d+ |precursor |for )(\d+(?:\.\d+)?)/.exec(label)?.[1] ?? "";
}

// The chromatogram the tools ask for: an extracted ion's m/z as typed, else the selected item's
// precursor.
let chromatogramRun = "";
let chromatogramRequest = 0;
async function showChromatogram(): Promise<void> {
  const request = ++chromatogramRequest;
  const kind = state.chromatogram;
  const tools = $("chromatogram-tools");
  tools.classList.toggle("extracted", kind === "xic");
  const info = $("chrom-info");
  const host = $("chromatogram");
  let mz: number | undefined, tolerance: number | undefined;
  if (kind === "xic") {
    const typed = state.xicMz || precursorOf(state.item);
    $<HTMLInputElement>("xic-mz").placeholder = precursorOf(state.item) || "m/z";
    mz = Number(typed);
    tolerance = state.xicTolerance ? Number(state.xicTolerance) : undefined;
    if (!typed) {
      chromatogram.clear();
      info.textContent = "Type an m/z, or select an item with a precursor, for its extracted-ion chromatogram.";
      return;
    }
    if (!Number.isFinite(mz) || mz <= 0) {
      info.textContent = `'${typed}' is not an m/z: type a positive number.`;
      return;
    }
    if (tolerance !== undefined && !(tolerance > 0)) {
      info.textContent = `The tolerance '${state.xicTolerance}' is not a positive number of m/z.`;
      return;
    }
  }
  host.setAttribute("aria-busy", "true");
  const started = performance.now();
  try {
    const doc = await fetchChromatogram(state.run, kind, mz, tolerance);
    if (request !== chromatogramRequest) return;
    chromatogramRun = state.run;
    chromatogram.show(doc);
    host.dataset.loadedMs = (performance.now() - started).toFixed(1);
    const over = doc.ms_level === null ? "every scan (the run has no MS1 scans)" : `the ${doc.points.toLocaleString()} MS1 scans`;
    info.textContent =
      doc.kind === "xic"
        ? // The tree's tolerance is kept in single precision: shown to the digits it has.
          `m/z ${Number(doc.mz?.toPrecision(10))} ± ${Number(doc.tolerance?.toPrecision(6))} over ${over}`
        : `${doc.kind === "tic" ? "Total ion current" : "Base peak intensity"} over ${over}`;
    void showMarks();
  } catch (e) {
    if (request !== chromatogramRequest) return;
    chromatogram.clear();
    info.textContent = message(e);
  } finally {
    if (request === chromatogramRequest) host.removeAttribute("aria-busy");
  }
}

// The selected item's scans on the chromatogram (a scan shown by number marks itself).
async function showMarks(): Promise<void> {
  const item = state.item,
    scan = state.scan;
  try {
    if (scan !== null) {
      if (shownHeader?.scan === scan) chromatogram.mark([{ scan, time: shownHeader.time, ms_level: shownHeader.ms_level }]);
    } else if (item) {
      const scans = await fetchItemScans(state.run, state.analysis, item);
      if (state.item === item && state.scan === null) chromatogram.mark(scans);
    } else chromatogram.mark([]);
  } catch {
    chromatogram.mark([]);
  }
}

// The notice of the run's damaged scans, refreshed whenever spectra were read.
async function showRunWarnings(): Promise<void> {
  const notice = $("run-warnings");
  try {
    const warnings = await fetchRunWarnings(state.run);
    notice.hidden = warnings.length === 0;
    notice.textContent =
      warnings.length === 0
        ? ""
        : `${warnings.length === 1 ? "A damaged scan was" : `${warnings.length} damaged scans were`} read as empty: ` +
          warnings.map((w) => `scan ${w.scan}${w.id ? ` (${w.id})` : ""}: ${w.message}`).join("; ");
  } catch {
    // The notice is extra: a run that cannot be asked keeps the one it showed.
  }
}

let spectrumRequest = 0;
async function showSpectrum(): Promise<void> {
  const request = ++spectrumRequest;
  const started = performance.now();
  const scan = state.scan;
  $("spectrum-title").textContent = scan !== null ? `Scan ${scan}` : state.item;
  $("spectrum-title").title = $("spectrum-title").textContent ?? "";
  $<HTMLInputElement>("scan-number").value = scan !== null ? String(scan) : "";
  $("plot").setAttribute("aria-busy", "true");
  if (scan === null) {
    if (state.chromatogram === "xic" && !state.xicMz) void showChromatogram();
    else void showMarks();
  }
  try {
    // A scan's header and peaks come together; the header's refusal is the one shown.
    // The peaks are asked for first: the header then takes the filter text from the scan just read.
    const spectrumRequested = scan !== null ? fetchScanSpectrum(state.run, scan) : fetchSpectrum(state.run, state.analysis, state.item, state.normalize, state.path);
    const headerRequest = scan !== null ? fetchScanHeader(state.run, scan) : Promise.resolve(null);
    spectrumRequested.catch(() => undefined);
    const header = await headerRequest;
    const spectrum = await spectrumRequested;
    if (request !== spectrumRequest) return;
    $("plot").dataset.fetchMs = (performance.now() - started).toFixed(1);
    if (header) chromatogram.mark([{ scan: header.scan, time: header.time, ms_level: header.ms_level }]);
    // The engine normalises the components of composites; other spectra are as measured.
    const normalized = state.normalize && (spectrum.kind === "composite" || spectrum.kind === "total composite");
    // Normalised intensities have no unit of their own: they read as a percentage of the base peak.
    plot.show(spectrum, { normalized, relative: normalized || state.relative });
    showInfo(spectrum, normalized);
    showIntensityNote(spectrum, normalized);
    shownSpectrum = { run: state.run, item: scan !== null ? `scan ${scan}` : state.item, doc: spectrum };
    void showComparison();
    void hits.show(spectrum, scan !== null ? `Scan ${scan}` : state.item);
    showScanHeader(header);
    updateLinks(spectrum);
    $("plot").dataset.item = scan !== null ? `scan ${scan}` : state.item;
    $("plot").dataset.shownMs = (performance.now() - started).toFixed(1);
    void showRunWarnings();
    say(`${spectrum.mz.length.toLocaleString()} ${spectrum.data_type === "profile" ? "profile points" : "peaks"} in ${Math.round(performance.now() - started)} ms`);
  } catch (e) {
    if (request !== spectrumRequest) return;
    plot.clear();
    hits.clear();
    updateLinks(null);
    showScanHeader(null);
    $("spectrum-info").textContent = message(e);
    $("labels").replaceChildren();
  } finally {
    if (request === spectrumRequest) $("plot").removeAttribute("aria-busy");
  }
}

// The spectrum on screen, and the reference it is compared with.
let shownSpectrum: { run: string; item: string; doc: Spectrum } | null = null;
let referenceSpectrum: { run: string; item: string; doc: Spectrum } | null = null;

function columns(doc: Spectrum): { mz: Float64Array; intensity: Float64Array } {
  return { mz: doc.mz, intensity: doc.intensity };
}

function runName(id: string): string {
  return runs.find((r) => r.id === id)?.label ?? id;
}

// The mirror plot of the reference (up) and the spectrum shown (down).
async function showComparison(): Promise<void> {
  const pane = $("compare");
  const ref = state.reference;
  pane.hidden = ref === null;
  if (!ref) {
    mirror.clear();
    return;
  }
  const title = $("compare-title");
  const cosine = $("cosine");
  try {
    if (!referenceSpectrum || referenceSpectrum.run !== ref.run || referenceSpectrum.item !== ref.item) {
      const scan = /^scan (\d+)$/.exec(ref.item);
      const doc = await (scan ? fetchScanSpectrum(ref.run, Number(scan[1])) : fetchSpectrum(ref.run, state.analysis, ref.item, false));
      referenceSpectrum = { run: ref.run, item: ref.item, doc };
    }
  } catch (e) {
    title.textContent = `The reference cannot be shown: ${message(e)}`;
    cosine.textContent = "";
    mirror.clear();
    return;
  }
  const up = document.createElement("span");
  up.className = "up";
  up.textContent = `▲ ${runName(ref.run)} · ${ref.item}`;
  title.replaceChildren(up);
  title.title = `▲ ${runName(ref.run)} · ${ref.item}`;
  const other = shownSpectrum;
  if (!other || (other.run === ref.run && other.item === ref.item)) {
    title.append("  — select another item (of any run) to compare with");
    cosine.textContent = "";
    mirror.clear();
    $("mirror").dataset.cosine = "";
    return;
  }
  const down = document.createElement("span");
  down.className = "down";
  down.textContent = `▼ ${runName(other.run)} · ${other.item}`;
  title.append(down);
  title.title = `▲ ${runName(ref.run)} · ${ref.item}\n▼ ${runName(other.run)} · ${other.item}`;
  // The tree's tolerance unless another is typed.
  const typed = $<HTMLInputElement>("compare-tolerance").value.trim();
  const tolerance = typed ? Number(typed) : Number(tree.tolerance.toPrecision(6));
  if (!(tolerance > 0 && tolerance <= 100)) {
    cosine.textContent = `The tolerance '${$<HTMLInputElement>("compare-tolerance").value}' is not a number of m/z from 0 to 100.`;
    mirror.clear();
    return;
  }
  const similarity = mirror.show(
    { title: ref.item, peaks: columns(referenceSpectrum.doc) },
    { title: other.item, peaks: columns(other.doc) },
    tolerance,
  );
  cosine.textContent =
    `cosine ${similarity.cosine.toFixed(4)} · ${similarity.matches.length.toLocaleString("en-US")} matched peaks within ${tolerance} m/z` +
    (mirror.reduced ? ` (on the ${5000} most intense peaks of each)` : "");
}

// What the intensity axis is relative to, and why a normalisation asked for does not apply.
function showIntensityNote(spectrum: Spectrum, normalized: boolean): void {
  const note = $("intensity-note");
  const base = plot.basePeak;
  const baseText = `${base.intensity.toLocaleString("en-US", { maximumFractionDigits: 2 })} at m/z ${base.mz.toFixed(4)}`;
  note.classList.remove("not-applied");
  if (state.normalize && !normalized) {
    note.textContent = `Normalisation applies to composite and total composite spectra only: this ${spectrum.kind === "single" ? "single scan" : spectrum.kind + " spectrum"} is shown as measured.`;
    note.classList.add("not-applied");
  } else if (normalized)
    note.textContent = `Normalised: each component was scaled to the base peak of the first before they were summed; 100 % is the composite's base peak (${baseText}).`;
  else if (state.relative && base.intensity > 0) note.textContent = `Relative axis: 100 % is the base peak (${baseText}).`;
  else note.textContent = "";
  note.hidden = note.textContent === "";
}

// A scan by number, of any MS order: from the box, the buttons or a click on the chromatogram.
async function showScanNumber(scan: number): Promise<void> {
  state.scan = scan;
  writeUrl(state);
  tree.clearSelection();
  await showSpectrum();
}

let shownHeader: ScanHeader | null = null;
function showScanHeader(header: ScanHeader | null): void {
  shownHeader = header;
  const box = $("scan-header");
  box.replaceChildren();
  box.hidden = header === null;
  $<HTMLButtonElement>("scan-previous").disabled = header !== null && header.previous === null;
  $<HTMLButtonElement>("scan-next").disabled = header !== null && header.next === null;
  if (!header) return;
  const chain = header.precursors
    .map((p) => `${p.mz.toFixed(4)}${p.activation ? ` @${p.activation}${p.energy !== null ? p.energy.toFixed(2) : ""}` : ""}`)
    .join(" → ");
  const fields: [string, string][] = [
    ["MS level", `MS${header.ms_level}`],
    ["Time", `${header.time.toFixed(4)} min`],
    ["Precursors", chain || "none"],
    ["Charge", header.charge === null ? "not recorded" : String(header.charge)],
    ["Data", `${header.data_type}, ${header.polarity}, ${header.peaks.toLocaleString()} ${header.data_type === "profile" ? "points" : "peaks"}`],
    ["TIC", header.tic.toLocaleString("en-US", { maximumFractionDigits: 2 })],
  ];
  if (header.base_peak) fields.push(["Base peak", `${header.base_peak.mz.toFixed(4)} (${header.base_peak.intensity.toLocaleString("en-US", { maximumFractionDigits: 2 })})`]);
  box.append(definitionList(fields));
}

// The scan before or after the one shown; with none shown, the run's first scan.
async function stepScan(direction: -1 | 1): Promise<void> {
  if (shownHeader) {
    const to = direction < 0 ? shownHeader.previous : shownHeader.next;
    if (to !== null) await showScanNumber(to);
    return;
  }
  try {
    await showScanNumber((await fetchRunInfo(state.run)).first_scan);
  } catch (e) {
    $("spectrum-info").textContent = message(e);
  }
}

function infoShown(): boolean {
  return !$("run-info").hidden;
}

async function toggleInfo(show: boolean): Promise<void> {
  const panel = $("run-info");
  panel.hidden = !show;
  $("info-button").setAttribute("aria-expanded", String(show));
  if (!show) return;
  try {
    showRunInfo(panel, await fetchRunInfo(state.run));
  } catch (e) {
    panel.textContent = message(e);
  }
}

// The scans a spectrum sums, by number: all of them when they are few, else the first and last few.
const LISTED_SCANS = 12;
function memberScansText(s: Spectrum): string {
  const members = s.member_scans ?? [];
  if (members.length === 0) return s.scans === 1 ? `scan ${s.first_scan}` : `${s.scans} scans (${s.first_scan}–${s.last_scan})`;
  if (members.length === 1) return `scan ${members[0]}`;
  const listed =
    members.length <= LISTED_SCANS
      ? members.join(", ")
      : `${members.slice(0, LISTED_SCANS / 2).join(", ")}, … ${members.slice(-LISTED_SCANS / 2).join(", ")}`;
  return `${members.length} scans: ${listed}`;
}

function showInfo(s: Spectrum, normalize: boolean): void {
  const info = $("spectrum-info");
  const times = s.scans > 0 ? `, ${s.first_time.toFixed(2)}–${s.last_time.toFixed(2)} min` : "";
  const scans = memberScansText(s);
  info.replaceChildren();
  const kind = document.createElement("strong");
  kind.textContent = s.kind;
  const normalized = normalize ? ", normalised" : "";
  info.append(kind, ` · ${scans}${times} · ${s.data_type}${normalized}`);
  if (s.filter) {
    const filter = document.createElement("code");
    filter.textContent = s.filter;
    info.append(document.createElement("br"), filter);
  }
  const labels = $("labels");
  labels.replaceChildren();
  if (s.labels.length === 0) return;
  const table = document.createElement("table");
  table.innerHTML = "<caption>Peak labels</caption><thead><tr><th>m/z</th><th>Intensity</th><th>Label</th></tr></thead>";
  const body = document.createElement("tbody");
  for (const l of s.labels) {
    const row = document.createElement("tr");
    if (isPrecursorLabel(l)) row.className = "precursor";
    for (const text of [l.mass.toFixed(4), l.intensity.toLocaleString(undefined, { maximumFractionDigits: 2 }), l.text]) {
      const cell = document.createElement("td");
      cell.textContent = text;
      row.append(cell);
    }
    row.addEventListener("click", () => plot.zoomTo(l.mass - 10, l.mass + 10));
    body.append(row);
  }
  table.append(body);
  labels.append(table);
}

// The settings kept by the browser: the tree pane's width and whether arrow keys show spectra.
function restoreSettings(): void {
  const side = $("side");
  const width = Number(localStorage.getItem("msnav.treeWidth"));
  if (width >= 200) side.style.width = `${width}px`;
  // The width the user dragged the pane to is kept, and the pane keeps it whatever the page shows.
  new ResizeObserver(() => {
    if (side.offsetWidth >= 200) localStorage.setItem("msnav.treeWidth", String(side.offsetWidth));
  }).observe(side);
  const follow = $<HTMLInputElement>("follow-keys");
  follow.checked = localStorage.getItem("msnav.followKeys") !== "0";
  tree.followKeys = follow.checked;
  follow.addEventListener("change", () => {
    tree.followKeys = follow.checked;
    localStorage.setItem("msnav.followKeys", follow.checked ? "1" : "0");
  });
}

function wire(): void {
  $<HTMLFormElement>("analysis").addEventListener("submit", (e) => {
    e.preventDefault();
    state.analysis = readForm();
    writeUrl(state);
    void openRun(false);
  });
  // Switches take effect at once; the windows on Apply (or Enter).
  for (const name of ["mode", "scans"])
    for (const input of document.querySelectorAll<HTMLInputElement>(`#analysis [name=${name}]`))
      input.addEventListener("change", () => $<HTMLFormElement>("analysis").requestSubmit());
  $("expand-all").addEventListener("click", () => {
    say("Expanding every branch…");
    tree.expandAll().then(
      (result) => {
        if (!result) return;
        const items = result.shown.toLocaleString("en-US");
        if (result.truncated) {
          treeNotice(
            `Expand all opened the first ${items} items (it stops there); the rest of the ${result.total.toLocaleString("en-US")} top-level items are shown closed: open them one by one.`,
          );
          say(`${items} items opened of a larger tree`);
        } else say(`${tree.count().toLocaleString()} top-level items, all branches open (${items} items)`);
      },
      (e) => say(message(e), true),
    );
  });
  $("collapse-all").addEventListener("click", () => tree.collapseAll());
  $<HTMLInputElement>("normalize").addEventListener("change", (e) => {
    state.normalize = (e.target as HTMLInputElement).checked;
    writeUrl(state);
    if (state.item || state.scan !== null) void showSpectrum();
  });
  $<HTMLInputElement>("relative").addEventListener("change", (e) => {
    state.relative = (e.target as HTMLInputElement).checked;
    writeUrl(state);
    if (state.item || state.scan !== null) void showSpectrum();
  });
  $("reset-zoom").addEventListener("click", () => plot.resetZoom());
  $<HTMLFormElement>("scan-nav").addEventListener("submit", (e) => {
    e.preventDefault();
    const text = $<HTMLInputElement>("scan-number").value.trim();
    if (!/^\d+$/.test(text)) {
      $("spectrum-info").textContent = `'${text}' is not a scan number.`;
      return;
    }
    void showScanNumber(Number(text));
  });
  $("scan-previous").addEventListener("click", () => void stepScan(-1));
  $("scan-next").addEventListener("click", () => void stepScan(1));
  $("info-button").addEventListener("click", () => void toggleInfo(!infoShown()));
  $("compare-pin").addEventListener("click", () => {
    if (!shownSpectrum) {
      say("Select an item first: its spectrum becomes the reference to compare others with.", true);
      return;
    }
    state.reference = { run: shownSpectrum.run, item: shownSpectrum.item };
    referenceSpectrum = shownSpectrum;
    writeUrl(state);
    void showComparison();
  });
  $("compare-clear").addEventListener("click", () => {
    state.reference = null;
    referenceSpectrum = null;
    writeUrl(state);
    void showComparison();
  });
  $("compare-tolerance").addEventListener("change", () => void showComparison());
  $<HTMLSelectElement>("chrom-kind").addEventListener("change", (e) => {
    state.chromatogram = (e.target as HTMLSelectElement).value as ChromatogramKind;
    writeUrl(state);
    void showChromatogram();
  });
  $<HTMLFormElement>("chromatogram-tools").addEventListener("submit", (e) => {
    e.preventDefault();
    state.xicMz = $<HTMLInputElement>("xic-mz").value.trim();
    state.xicTolerance = $<HTMLInputElement>("xic-tolerance").value.trim();
    writeUrl(state);
    void showChromatogram();
  });
  for (const id of ["export", "export-mgf"])
    $(id).addEventListener("click", (e) => {
      if ($(id).classList.contains("disabled")) e.preventDefault();
    });
}

async function start(): Promise<void> {
  wire();
  restoreSettings();
  await hits.start();
  hits.clear();
  fillForm();
  try {
    runs = await listRuns();
  } catch (e) {
    say(message(e), true);
    return;
  }
  if (!state.run || !runs.some((r) => r.id === state.run)) {
    // The first run that did not fail to open.
    state.run = (runs.find((r) => r.state !== "failed") ?? runs[0])?.id ?? "";
    state.item = state.path = "";
    state.scan = null;
  }
  renderRuns();
  if (!state.run) {
    say("The server holds no runs.", true);
    return;
  }
  writeUrl(state);
  await openRun(true);
}

void start();
