// The run's info document as a panel of names and values.
import { RunInfo } from "./api";

function range(r: { low: number; high: number } | null, decimals: number, unit: string): string {
  return r ? `${r.low.toFixed(decimals)}–${r.high.toFixed(decimals)} ${unit}` : "none";
}

export function showRunInfo(panel: HTMLElement, info: RunInfo): void {
  const orders = Object.entries(info.scans_by_order)
    .map(([order, count]) => `MS${order}: ${count.toLocaleString("en-US")}`)
    .join(", ");
  const rows: [string, string][] = [
    ["File", info.file],
    ["Size", `${info.size.toLocaleString("en-US")} bytes`],
    ["Reader", info.reader],
    ["Spectra", `${info.scans.toLocaleString("en-US")} (scans ${info.first_scan}–${info.last_scan})`],
    ["By MS order", orders || "none"],
    ["Time range", range(info.time_range, 2, "min")],
    ["Mass range", range(info.mass_range, 2, "m/z")],
    ["MSn time range", range(info.msn_time_range, 2, "min")],
    ["Precursor range", range(info.precursor_range, 2, "m/z")],
    ["Mass resolution", `${info.mass_resolution} m/z`],
    ["Default tolerance", `${info.default_tolerance} m/z`],
    ["Instrument", info.instrument ?? "not stated"],
    ["Acquired", info.acquisition_date ?? "not stated"],
    ["Software", info.software.length ? info.software.join(", ") : "none named"],
  ];
  const title = document.createElement("h3");
  title.textContent = "Run info";
  panel.replaceChildren(title, definitionList(rows));
}

// A <dl> of name and value pairs, as the info panel and the scan header show them.
export function definitionList(rows: [string, string][]): HTMLDListElement {
  const list = document.createElement("dl");
  for (const [name, value] of rows) {
    const dt = document.createElement("dt");
    dt.textContent = name;
    const dd = document.createElement("dd");
    dd.textContent = value;
    list.append(dt, dd);
  }
  return list;
}
