// The library hits of the spectrum shown: a table of them (name, score, matched peaks, precursor
// difference and what the record says of itself), each opening as a mirror plot of the spectrum (up)
// and the library record (down), the peaks matched within the search's fragment tolerance marked.
import { ApiError, Hit, HitsDocument, LibrariesStatus, Spectrum, fetchLibraries, fetchLibraryRecord } from "./api";
import { MirrorPlot } from "./mirror";

// How often a search waits for libraries still being read, and for how long at most.
const RETRY_MS = 500;
const RETRY_LIMIT = 240;

function text(tag: string, content: string, className = ""): HTMLElement {
  const element = document.createElement(tag);
  element.textContent = content;
  if (className) element.className = className;
  return element;
}

// What the record says of itself beyond its name, as short words.
export function hitDetails(hit: Hit): string[] {
  const words: string[] = [];
  if (hit.adduct) words.push(hit.adduct);
  if (hit.charge !== null) words.push(`charge ${hit.charge}`);
  if (hit.formula) words.push(hit.formula);
  words.push(`MS${hit.library_ms_level}${hit.library_precursors.length ? " " + hit.library_precursors.join(", ") : ""}`);
  if (hit.inchikey) words.push(hit.inchikey);
  if (hit.smiles) words.push(hit.smiles);
  if (hit.instrument) words.push(hit.instrument);
  if (hit.collision_energy) words.push(`CE ${hit.collision_energy}`);
  if (hit.ion_mode) words.push(hit.ion_mode);
  return words;
}

export class HitsPanel {
  private status: LibrariesStatus | null = null;
  private request = 0;
  private readonly mirror: MirrorPlot;

  constructor(
    private readonly host: HTMLElement,
    private readonly search: () => Promise<HitsDocument>,
  ) {
    this.mirror = new MirrorPlot(this.part("hit-mirror"));
  }

  private part(id: string): HTMLElement {
    return this.host.querySelector<HTMLElement>(`#${id}`)!;
  }

  async start(): Promise<void> {
    try {
      this.status = await fetchLibraries();
    } catch (e) {
      this.say(`The libraries cannot be asked for: ${(e as Error).message}`, true);
    }
    this.showNotes();
  }

  // Clears the panel: no spectrum is shown.
  clear(): void {
    ++this.request;
    this.part("hits-table").replaceChildren();
    this.closeMirror();
    this.say(this.status && this.status.libraries.length ? "Select a spectrum to see its library hits." : this.noLibraryText());
  }

  // Searches the spectrum shown and lists its hits.
  async show(query: Spectrum, label: string): Promise<void> {
    const request = ++this.request;
    delete this.host.dataset.query;
    this.part("hits-table").replaceChildren();
    this.closeMirror();
    if (!this.status || this.status.libraries.length === 0) {
      this.say(this.noLibraryText());
      this.host.dataset.query = label;
      return;
    }
    this.host.setAttribute("aria-busy", "true");
    try {
      for (let attempt = 0; ; attempt++) {
        try {
          this.say("Searching the libraries…");
          const doc = await this.search();
          if (request !== this.request) return;
          this.render(doc, query, label);
          this.host.dataset.query = label;
          return;
        } catch (e) {
          // 409: the libraries are still being read; ask again.
          if (!(e instanceof ApiError && e.status === 409) || attempt >= RETRY_LIMIT) throw e;
          if (request !== this.request) return;
          this.say(e.message);
          await new Promise((resolve) => setTimeout(resolve, RETRY_MS));
          if (request !== this.request) return;
          if (attempt === 0) await this.start(); // what the libraries reported meanwhile
        }
      }
    } catch (e) {
      if (request === this.request) {
        this.say(`No hits: ${(e as Error).message}`, true);
        this.host.dataset.query = label;
      }
    } finally {
      if (request === this.request) this.host.removeAttribute("aria-busy");
    }
  }

  private noLibraryText(): string {
    return "No library to search: start msnav view with --library LIB (an MGF or MSP spectral library, repeat for several) to see the hits of each spectrum here.";
  }

  private say(message: string, error = false): void {
    const line = this.part("hits-status");
    line.textContent = message;
    line.classList.toggle("error", error);
  }

  private showNotes(): void {
    const notes = this.part("hits-notes");
    notes.replaceChildren();
    const messages = this.status?.messages ?? [];
    notes.hidden = messages.length === 0;
    for (const m of messages) notes.append(text("li", m));
  }

  private render(doc: HitsDocument, query: Spectrum, label: string): void {
    this.showNotes();
    const count = doc.hits.length;
    this.say(
      count === 0
        ? `No hits in ${doc.library_spectra.toLocaleString("en-US")} library spectra (${doc.score} score, precursor tolerance ${doc.precursor_tolerance}).`
        : `${count} best hit${count === 1 ? "" : "s"} of ${doc.library_spectra.toLocaleString("en-US")} library spectra (${doc.score} score, fragment tolerance ${doc.fragment_tolerance} m/z, precursor tolerance ${doc.precursor_tolerance}); select one to compare.`,
    );
    if (count === 0) return;
    const table = document.createElement("table");
    const head = document.createElement("thead");
    const headRow = document.createElement("tr");
    for (const h of ["#", "Name", "Score", "Matched peaks", "Precursor Δ (ppm)", "Record"]) headRow.append(text("th", h));
    head.append(headRow);
    const body = document.createElement("tbody");
    for (const hit of doc.hits) {
      const row = document.createElement("tr");
      row.tabIndex = 0;
      row.dataset.rank = String(hit.rank);
      const name = document.createElement("td");
      name.append(text("span", hit.name || "(no name)", "hit-name"));
      const details = hitDetails(hit);
      name.append(text("span", details.join(" · "), "hit-details"));
      const where = `${hit.library.replace(/^.*\//, "")} #${hit.record}`;
      row.append(
        text("td", String(hit.rank)),
        name,
        text("td", hit.score.toFixed(4)),
        text("td", String(hit.matches)),
        text("td", hit.precursor_ppm === null ? "–" : hit.precursor_ppm.toFixed(2)),
        text("td", where),
      );
      row.title = `${hit.name}\n${details.join("\n")}\n${where}, line ${hit.line}`;
      const open = () => void this.open(row, hit, doc, query, label);
      row.addEventListener("click", open);
      row.addEventListener("keydown", (e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          open();
        }
      });
      body.append(row);
    }
    table.append(head, body);
    this.part("hits-table").append(table);
  }

  private closeMirror(): void {
    this.part("hit-compare").hidden = true;
    this.mirror.clear();
    for (const row of this.host.querySelectorAll("tr.selected")) row.classList.remove("selected");
  }

  private async open(row: HTMLElement, hit: Hit, doc: HitsDocument, query: Spectrum, label: string): Promise<void> {
    const request = this.request;
    for (const other of this.host.querySelectorAll("tr.selected")) other.classList.remove("selected");
    row.classList.add("selected");
    const library = this.status?.libraries.indexOf(hit.library) ?? -1;
    const title = this.part("hit-compare-title");
    const pane = this.part("hit-compare");
    pane.hidden = false;
    try {
      if (library < 0) throw new Error(`the library '${hit.library}' is not one the viewer was started with`);
      const record = await fetchLibraryRecord(library, hit.record);
      if (request !== this.request || !row.classList.contains("selected")) return;
      const similarity = this.mirror.show(
        { title: label, peaks: { mz: query.mz, intensity: query.intensity } },
        { title: record.name, peaks: { mz: record.mz, intensity: record.intensity } },
        doc.fragment_tolerance,
      );
      title.replaceChildren(text("span", `▲ ${label}`, "up"), text("span", `▼ ${record.name || "(no name)"} · ${hit.library} #${hit.record}`, "down"));
      this.part("hit-cosine").textContent =
        `${doc.score} score ${hit.score.toFixed(4)}, ${hit.matches} matched peaks · ` +
        `in orange the ${similarity.matches.length} peaks matched one to one within ${doc.fragment_tolerance} m/z`;
    } catch (e) {
      title.textContent = `The library spectrum cannot be shown: ${(e as Error).message}`;
      this.part("hit-cosine").textContent = "";
      this.mirror.clear();
    }
  }
}
