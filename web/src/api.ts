// The JSON API of msnav view, as the page uses it.

export interface RunStatus {
  id: string;
  name: string;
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

// The item by its label and, where known, its place in the tree: the server opens the item at that
// place (several items may share a label) unless the label there is another.
export function spectrumParams(analysis: Analysis, item: string, normalize: boolean, path = ""): URLSearchParams {
  const p = analysisParams(analysis);
  p.set("item", item);
  if (path) p.set("path", path);
  if (normalize) p.set("normalize", "1");
  return p;
}

export function fetchSpectrum(
  run: string,
  analysis: Analysis,
  item: string,
  normalize: boolean,
  path = "",
): Promise<SpectrumDocument> {
  return getJson<SpectrumDocument>(runUrl(run, "spectrum", spectrumParams(analysis, item, normalize, path)));
}
