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
  member_scans: number[];
  first_scan: number;
  last_scan: number;
  first_time: number;
  last_time: number;
  labels: PeakLabel[];
  peaks: [number, number][];
}

// A spectrum as the page holds it: the document's fields with its peaks as two columns.
export interface Spectrum extends Omit<SpectrumDocument, "peaks"> {
  mz: Float64Array;
  intensity: Float64Array;
}

// How spectra and chromatograms are asked for: their columns in binary (the default), or as the JSON
// documents (the address's arrays=json, for comparing the two).
let arraysForm: "binary" | "json" = "binary";
export function useArraysForm(form: "binary" | "json"): void {
  arraysForm = form;
}

// The type of an answer with its number columns in binary.
const BINARY_TYPE = "application/vnd.msnav.arrays";

// Reads an answer in the binary form: a 4-byte little-endian length, that many bytes of JSON (the
// document with "arrays" naming the columns), padding to a multiple of 8, then each column as
// little-endian float64 values.
export function readBinaryDocument(buffer: ArrayBuffer): { document: Record<string, unknown>; columns: Record<string, Float64Array> } {
  const view = new DataView(buffer);
  if (buffer.byteLength < 4) throw new ApiError("the server's answer is cut short", 0);
  const length = view.getUint32(0, true);
  if (4 + length > buffer.byteLength) throw new ApiError("the server's answer is cut short", 0);
  const document = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 4, length)));
  let offset = Math.ceil((4 + length) / 8) * 8;
  const columns: Record<string, Float64Array> = {};
  const littleEndian = new Uint8Array(new Float64Array([1]).buffer)[7] === 0x3f;
  for (const { name, length: n } of document.arrays as { name: string; length: number }[]) {
    if (offset + n * 8 > buffer.byteLength) throw new ApiError("the server's answer is cut short", 0);
    if (littleEndian) columns[name] = new Float64Array(buffer, offset, n);
    else {
      const values = new Float64Array(n);
      for (let i = 0; i < n; i++) values[i] = view.getFloat64(offset + 8 * i, true);
      columns[name] = values;
    }
    offset += n * 8;
  }
  return { document, columns };
}

// A document with its columns: in binary when the server sends it so, else from the JSON.
async function getColumns(url: string): Promise<{ document: Record<string, unknown>; columns: Record<string, Float64Array> | null }> {
  const response = await fetch(url);
  if (!response.ok) {
    const body = await response.json().catch(() => ({ error: response.statusText }));
    throw new ApiError(body.error ?? response.statusText, response.status);
  }
  if ((response.headers.get("Content-Type") ?? "").startsWith(BINARY_TYPE)) return readBinaryDocument(await response.arrayBuffer());
  return { document: await response.json(), columns: null };
}

export function spectrumFromDocument(doc: SpectrumDocument): Spectrum {
  const { peaks, ...rest } = doc;
  return { ...rest, mz: Float64Array.from(peaks, (p) => p[0]), intensity: Float64Array.from(peaks, (p) => p[1]) };
}

async function getSpectrum(url: string): Promise<Spectrum> {
  const { document, columns } = await getColumns(url);
  if (!columns) return spectrumFromDocument(document as unknown as SpectrumDocument);
  const { arrays: _arrays, ...rest } = document;
  return { ...(rest as unknown as Omit<SpectrumDocument, "peaks">), mz: columns.mz, intensity: columns.intensity };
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
export function fetchRunWarnings(run: string): Promise<RunWarning[]> {
  // Only the warnings: the run's whole answer walks every scan for its info.
  return getJson<RunWarning[]>(runUrl(run, "warnings"));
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

export function fetchSpectrum(run: string, analysis: Analysis, item: string, normalize: boolean, path = ""): Promise<Spectrum> {
  const p = spectrumParams(analysis, item, normalize, path);
  if (arraysForm === "binary") p.set("format", "binary");
  return getSpectrum(runUrl(run, "spectrum", p));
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

export async function fetchChromatogram(run: string, kind: ChromatogramKind, mz?: number, tolerance?: number): Promise<ChromatogramDocument> {
  const p = new URLSearchParams({ kind });
  if (arraysForm === "binary") p.set("format", "binary");
  if (kind === "xic" && mz !== undefined) {
    p.set("mz", String(mz));
    if (tolerance !== undefined) p.set("tolerance", String(tolerance));
  }
  const { document, columns } = await getColumns(runUrl(run, "chromatogram", p));
  return { ...(document as unknown as ChromatogramDocument), ...(columns ?? {}) };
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
  charge: number | null;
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

export function fetchScanSpectrum(run: string, scan: number): Promise<Spectrum> {
  const p = new URLSearchParams({ scan: String(scan) });
  if (arraysForm === "binary") p.set("format", "binary");
  return getSpectrum(runUrl(run, "spectrum", p));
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

// The libraries msnav view was started with, and how far they are read.
export interface LibrariesStatus {
  libraries: string[]; // as given with --library, in order
  state: "none" | "loading" | "ready" | "failed";
  spectra: number;
  unreadable: number;
  messages: string[]; // bad records, unreadable files
}

export function fetchLibraries(): Promise<LibrariesStatus> {
  return getJson<LibrariesStatus>("/api/libraries");
}

// One hit, as msnav search --format json writes it.
export interface Hit {
  rank: number;
  library: string;
  record: number;
  line: number;
  name: string;
  score: number;
  matches: number;
  precursor_ppm: number | null;
  adduct: string | null;
  charge: number | null;
  library_ms_level: number;
  library_precursors: number[];
  inchikey: string | null;
  smiles: string | null;
  formula: string | null;
  instrument: string | null;
  collision_energy: string | null;
  ion_mode: string | null;
}

export interface HitsDocument {
  score: string;
  fragment_tolerance: number;
  precursor_tolerance: string;
  libraries: string[];
  library_spectra: number;
  hits: Hit[];
}

// The hits of an item (its label and place in the tree) or of a scan by number.
export function fetchHits(run: string, analysis: Analysis, item: string, path: string, scan: number | null): Promise<HitsDocument> {
  const p = analysisParams(analysis);
  if (scan !== null) p.set("scan", String(scan));
  else {
    p.set("item", item);
    if (path) p.set("path", path);
  }
  return getJson<HitsDocument>(runUrl(run, "hits", p));
}

// A library record's own peaks, for the mirror plot.
export interface LibraryRecord {
  library: string;
  record: number;
  line: number;
  name: string;
  precursor_mz: number | null;
  ms_level: number;
  precursors: number[];
  mz: number[];
  intensity: number[];
}

export function fetchLibraryRecord(library: number, record: number): Promise<LibraryRecord> {
  return getJson<LibraryRecord>(`/api/libraries/record?library=${library}&record=${record}`);
}
