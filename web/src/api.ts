// The JSON API of msnav view, as the page uses it.

export interface RunStatus {
  id: string;
  name: string;
  label: string; // tells runs of one file name apart by their folders
  state: "opening" | "ready" | "failed";
  done: number;
  total: number;
  error?: string;
}

// An item of the tree document, with its position in the tree and whether it has children.
export interface TreeItem {
  label: string;
  kind: string;
  image: number;
  data: number;
  scan?: number;
  path: string;
  has_children: boolean;
  children?: TreeItem[];
}

export interface TreeListing {
  items: TreeItem[];
  offset: number;
  total: number;
  truncated: boolean;
  tolerance: number;
  warnings?: string[];
}

export interface PeakLabel {
  mass: number;
  intensity: number;
  text: string;
}

// The spectrum document.
export interface SpectrumDocument {
  item: string;
  run: string;
  kind: string;
  filter: string;
  data_type: "centroid" | "profile";
  scans: number;
  first_scan: number;
  last_scan: number;
  first_time: number;
  last_time: number;
  labels: PeakLabel[];
  peaks: [number, number][];
}

// A precursor mass label reads "PM MSn".
export function isPrecursorLabel(label: PeakLabel): boolean {
  return label.text.startsWith("PM ");
}

// The analysis the tree shows; empty texts leave the run's defaults.
export interface Analysis {
  mode: "mass" | "experiment";
  scans: boolean;
  tolerance: string;
  time: string;
  mass: string;
}

export class ApiError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
  }
}

export function analysisParams(a: Analysis): URLSearchParams {
  const p = new URLSearchParams();
  if (a.mode !== "mass") p.set("mode", a.mode);
  if (a.scans) p.set("scans", "1");
  if (a.tolerance) p.set("tolerance", a.tolerance);
  if (a.time) p.set("time", a.time);
  if (a.mass) p.set("mass", a.mass);
  return p;
}

export function runUrl(run: string, what: string, params?: URLSearchParams): string {
  const query = params && params.toString() ? "?" + params.toString() : "";
  return `/api/runs/${encodeURIComponent(run)}/${what}${query}`;
}

async function getJson<T>(url: string): Promise<T> {
  const response = await fetch(url);
  const body = await response.json().catch(() => ({ error: response.statusText }));
  if (!response.ok) throw new ApiError(body.error ?? response.statusText, response.status);
  return body as T;
}

// A scan of the run that could not be read as the run holds it (read as empty).
export interface RunWarning {
  scan: number;
  id: string;
  message: string;
}

// The warnings of an open run so far: reading more spectra may add to them.
export async function fetchRunWarnings(run: string): Promise<RunWarning[]> {
  const answer = await getJson<{ warnings?: RunWarning[] }>(`/api/runs/${encodeURIComponent(run)}`);
  return answer.warnings ?? [];
}

export async function listRuns(): Promise<RunStatus[]> {
  return (await getJson<{ runs: RunStatus[] }>("/api/runs")).runs;
}

export function fetchTree(
  run: string,
  analysis: Analysis,
  path: string,
  options: { offset?: number; limit?: number; all?: boolean } = {},
): Promise<TreeListing> {
  const p = analysisParams(analysis);
  if (path) p.set("path", path);
  if (options.offset) p.set("offset", String(options.offset));
  if (options.limit) p.set("limit", String(options.limit));
  if (options.all) p.set("all", "1");
  return getJson<TreeListing>(runUrl(run, "tree", p));
}

export function spectrumParams(analysis: Analysis, item: string, normalize: boolean): URLSearchParams {
  const p = analysisParams(analysis);
  p.set("item", item);
  if (normalize) p.set("normalize", "1");
  return p;
}

export function fetchSpectrum(run: string, analysis: Analysis, item: string, normalize: boolean): Promise<SpectrumDocument> {
  return getJson<SpectrumDocument>(runUrl(run, "spectrum", spectrumParams(analysis, item, normalize)));
}

export type ChromatogramKind = "tic" | "bpc" | "xic";

// A chromatogram document: a point per scan of the MS1 scans (ms_level 1), or of every scan (null).
export interface ChromatogramDocument {
  run: string;
  kind: ChromatogramKind;
  ms_level: number | null;
  mz: number | null;
  tolerance: number | null;
  points: number;
  scan: ArrayLike<number>;
  time: ArrayLike<number>;
  intensity: ArrayLike<number>;
  base_peak_mz?: ArrayLike<number>;
}

export function fetchChromatogram(run: string, kind: ChromatogramKind, mz?: number, tolerance?: number): Promise<ChromatogramDocument> {
  const p = new URLSearchParams({ kind });
  if (kind === "xic" && mz !== undefined) {
    p.set("mz", String(mz));
    if (tolerance !== undefined) p.set("tolerance", String(tolerance));
  }
  return getJson<ChromatogramDocument>(runUrl(run, "chromatogram", p));
}

export interface ItemScan {
  scan: number;
  time: number;
  ms_level: number;
}

export async function fetchItemScans(run: string, analysis: Analysis, item: string): Promise<ItemScan[]> {
  const p = analysisParams(analysis);
  p.set("item", item);
  return (await getJson<{ item: string; scans: ItemScan[] }>(runUrl(run, "item-scans", p))).scans;
}

// One stage of a scan's precursor chain.
export interface ScanPrecursor {
  mz: number;
  activation: string | null;
  energy: number | null;
}

// The scan header document.
export interface ScanHeader {
  run: string;
  scan: number;
  time: number;
  ms_level: number;
  filter: string;
  data_type: "centroid" | "profile";
  polarity: "positive" | "negative";
  peaks: number;
  tic: number;
  base_peak: { mz: number; intensity: number } | null;
  mass_range: { low: number; high: number } | null;
  precursors: ScanPrecursor[];
  charge: number | null;
  previous: number | null;
  next: number | null;
}

export function fetchScanHeader(run: string, scan: number): Promise<ScanHeader> {
  return getJson<ScanHeader>(runUrl(run, "scan", new URLSearchParams({ scan: String(scan) })));
}

export function fetchScanSpectrum(run: string, scan: number): Promise<SpectrumDocument> {
  return getJson<SpectrumDocument>(runUrl(run, "spectrum", new URLSearchParams({ scan: String(scan) })));
}

// The run's info document.
export interface RunInfo {
  file: string;
  size: number;
  reader: string;
  scans: number;
  first_scan: number;
  last_scan: number;
  scans_by_order: Record<string, number>;
  time_range: { low: number; high: number } | null;
  mass_range: { low: number; high: number } | null;
  msn_time_range: { low: number; high: number } | null;
  precursor_range: { low: number; high: number } | null;
  mass_resolution: number;
  default_tolerance: number;
  instrument: string | null;
  acquisition_date: string | null;
  software: string[];
}

export async function fetchRunInfo(run: string): Promise<RunInfo> {
  return (await getJson<{ info: RunInfo }>(`/api/runs/${encodeURIComponent(run)}`)).info;
}
