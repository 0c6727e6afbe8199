// msnav view: the page. The URL holds the run, the analysis, the selected item and the
// normalisation, so that a view can be bookmarked and reloaded.
import {
  Analysis,
  ApiError,
  ChromatogramKind,
  RunStatus,
  ScanHeader,
  SpectrumDocument,
  analysisParams,
  fetchChromatogram,
  fetchItemScans,
  fetchRunInfo,
  fetchRunWarnings,
  fetchScanHeader,
  fetchScanSpectrum,
  fetchSpectrum,
  isPrecursorLabel,
  listRuns,
  runUrl,
  spectrumParams,
} from "./api";
import { ChromatogramPlot } from "./chromatogram";
import { showRunInfo } from "./info";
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
  if (s.chromatogram !== "tic") q.set("chromatogram", s.chromatogram);
  if (s.xicMz) q.set("xic", s.xicMz);
  if (s.xicTolerance) q.set("xic_tolerance", s.xicTolerance);
  history.replaceState(null, "", "?" + q.toString());
}

const state = readUrl();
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
  notice: (text) => say(text),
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
      button.title = r.error ?? r.name;
      const progress =
        r.state === "opening" ? ` (${r.total > 0 ? Math.floor((100 * r.done) / r.total) + "%" : "opening"})` : r.state === "failed" ? " (failed)" : "";
      button.textContent = r.name + progress;
      button.disabled = r.state !== "ready";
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
async function waitForRun(id: string): Promise<RunStatus | undefined> {
  for (;;) {
    runs = await listRuns();
    renderRuns();
    const run = runs.find((r) => r.id === id);
    if (!run || run.state !== "opening") return run;
    // Once every spectrum is read the experiments are being found.
    say(
      run.total > 0 && run.done >= run.total
        ? `Opening ${run.name}: ${run.total.toLocaleString()} spectra read, finding the MSn experiments…`
        : `Opening ${run.name}: ${run.done.toLocaleString()}${run.total ? " of " + run.total.toLocaleString() : ""} spectra read`,
    );
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

function updateLinks(spectrum: SpectrumDocument | null): void {
  const print = $<HTMLAnchorElement>("print");
  print.href = runUrl(state.run, "tree.pdf", analysisParams(state.analysis));
  const composite = spectrum && (spectrum.kind === "composite" || spectrum.kind === "total composite");
  for (const [id, what, title] of [
    ["export", "export.mzML", "Download the composite as a one-scan mzML run"],
    ["export-mgf", "export.mgf", "Download the composite as an MGF spectral-library entry"],
  ]) {
    const link = $<HTMLAnchorElement>(id);
    if (composite) {
      link.href = runUrl(state.run, what, spectrumParams(state.analysis, state.item, state.normalize));
      link.classList.remove("disabled");
      link.removeAttribute("aria-disabled");
      link.title = title;
    } else {
      link.removeAttribute("href");
      link.classList.add("disabled");
      link.setAttribute("aria-disabled", "true");
      link.title = "Only composite and total composite spectra can be exported";
    }
  }
}

async function openRun(revealSelection: boolean): Promise<void> {
  const run = await waitForRun(state.run);
  if (!run) {
    say(`No run is named '${state.run}'.`, true);
    return;
  }
  if (run.state === "failed") {
    say(run.error ?? `Run ${run.name} cannot be opened.`, true);
    return;
  }
  document.title = `${run.name} · msnav view`;
  say(`Finding the MSn experiments of ${run.name}…`);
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
  say(`${run.name}: ${tree.count().toLocaleString()} top-level items`);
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
    if (!typed || !Number.isFinite(mz) || mz <= 0) {
      chromatogram.clear();
      info.textContent = "Type an m/z, or select an item with a precursor, for its extracted-ion chromatogram.";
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
        ? `m/z ${doc.mz} ± ${doc.tolerance} over ${over}`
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
  $<HTMLInputElement>("scan-number").value = scan !== null ? String(scan) : "";
  $("plot").setAttribute("aria-busy", "true");
  if (scan === null) {
    if (state.chromatogram === "xic" && !state.xicMz) void showChromatogram();
    else void showMarks();
  }
  try {
    // A scan's header first: a number the run does not hold is refused once.
    const header = scan !== null ? await fetchScanHeader(state.run, scan) : null;
    if (header) chromatogram.mark([{ scan: header.scan, time: header.time, ms_level: header.ms_level }]);
    const spectrum = await (scan !== null ? fetchScanSpectrum(state.run, scan) : fetchSpectrum(state.run, state.analysis, state.item, state.normalize));
    if (request !== spectrumRequest) return;
    // The engine normalises the components of composites; other spectra are as measured.
    const normalized = state.normalize && (spectrum.kind === "composite" || spectrum.kind === "total composite");
    // Normalised intensities have no unit of their own: they read as a percentage of the base peak.
    plot.show(spectrum, { normalized, relative: normalized || state.relative });
    showInfo(spectrum, normalized);
    showIntensityNote(spectrum, normalized);
    showScanHeader(header);
    updateLinks(spectrum);
    $("plot").dataset.item = scan !== null ? `scan ${scan}` : state.item;
    $("plot").dataset.shownMs = (performance.now() - started).toFixed(1);
    void showRunWarnings();
    say(`${spectrum.peaks.length.toLocaleString()} ${spectrum.data_type === "profile" ? "profile points" : "peaks"} in ${Math.round(performance.now() - started)} ms`);
  } catch (e) {
    if (request !== spectrumRequest) return;
    plot.clear();
    updateLinks(null);
    showScanHeader(null);
    $("spectrum-info").textContent = message(e);
    $("labels").replaceChildren();
  } finally {
    if (request === spectrumRequest) $("plot").removeAttribute("aria-busy");
  }
}

// What the intensity axis is relative to, and why a normalisation asked for does not apply.
function showIntensityNote(spectrum: SpectrumDocument, normalized: boolean): void {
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
  const list = document.createElement("dl");
  for (const [name, value] of fields) {
    const dt = document.createElement("dt");
    dt.textContent = name;
    const dd = document.createElement("dd");
    dd.textContent = value;
    list.append(dt, dd);
  }
  box.append(list);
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

function showInfo(s: SpectrumDocument, normalize: boolean): void {
  const info = $("spectrum-info");
  const times = s.scans > 0 ? `, ${s.first_time.toFixed(2)}–${s.last_time.toFixed(2)} min` : "";
  const scans = s.scans === 1 ? `scan ${s.first_scan}` : `${s.scans} scans (${s.first_scan}–${s.last_scan})`;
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
      () => say(`${tree.count().toLocaleString()} top-level items, all branches open`),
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
  fillForm();
  try {
    runs = await listRuns();
  } catch (e) {
    say(message(e), true);
    return;
  }
  if (!state.run || !runs.some((r) => r.id === state.run)) {
    state.run = runs[0]?.id ?? "";
    state.item = state.path = "";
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
