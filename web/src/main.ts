// msnav view: the page. The URL holds the run, the analysis, the selected item and the
// normalisation, so that a view can be bookmarked and reloaded.
import {
  Analysis,
  ApiError,
  RunStatus,
  SpectrumDocument,
  analysisParams,
  fetchRunWarnings,
  fetchSpectrum,
  isPrecursorLabel,
  listRuns,
  runUrl,
  spectrumParams,
} from "./api";
import { SpectrumPlot } from "./plot";
import { TreeView } from "./tree";

const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;

interface ViewState {
  run: string;
  analysis: Analysis;
  item: string; // label of the selected item
  path: string; // its position in the tree, to reopen the branches down to it
  normalize: boolean;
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
    normalize: q.get("normalize") === "1",
  };
}

function writeUrl(s: ViewState): void {
  const q = analysisParams(s.analysis);
  q.set("run", s.run);
  if (s.item) {
    q.set("item", s.item);
    if (s.path) q.set("path", s.path);
  }
  if (s.normalize) q.set("normalize", "1");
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
    writeUrl(state);
    void showSpectrum();
  },
  notice: (text) => say(text),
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
  const reopen = tree.openBranches();
  try {
    await tree.load(state.run, state.analysis, revealSelection ? [] : reopen);
  } catch (e) {
    say(message(e), true);
    return;
  }
  say(`${run.name}: ${tree.count().toLocaleString()} top-level items`);
  if (state.item) {
    if (revealSelection && state.path) await tree.reveal(state.path, state.item).catch(() => false);
    await showSpectrum();
  } else {
    plot.clear();
    $("spectrum-title").textContent = "Select an item of the tree";
    $("spectrum-info").textContent = "";
    $("labels").replaceChildren();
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
  $("spectrum-title").textContent = state.item;
  $("plot").setAttribute("aria-busy", "true");
  try {
    const spectrum = await fetchSpectrum(state.run, state.analysis, state.item, state.normalize, state.path);
    if (request !== spectrumRequest) return;
    // The engine normalises the components of composites; other spectra are as measured.
    const normalized = state.normalize && (spectrum.kind === "composite" || spectrum.kind === "total composite");
    plot.show(spectrum, normalized);
    showInfo(spectrum, normalized);
    updateLinks(spectrum);
    $("plot").dataset.item = state.item;
    $("plot").dataset.shownMs = (performance.now() - started).toFixed(1);
    void showRunWarnings();
    say(`${spectrum.peaks.length.toLocaleString()} ${spectrum.data_type === "profile" ? "profile points" : "peaks"} in ${Math.round(performance.now() - started)} ms`);
  } catch (e) {
    if (request !== spectrumRequest) return;
    plot.clear();
    updateLinks(null);
    $("spectrum-info").textContent = message(e);
    $("labels").replaceChildren();
  } finally {
    if (request === spectrumRequest) $("plot").removeAttribute("aria-busy");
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
    if (state.item) void showSpectrum();
  });
  $("reset-zoom").addEventListener("click", () => plot.resetZoom());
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
