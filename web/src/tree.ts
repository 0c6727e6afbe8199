// The tree of a run's MSn experiments: children fetched when a branch is opened, the top level a page
// at a time, keyboard navigation (arrows, Home, End, Enter) like a desktop tree control.
import { Analysis, TreeItem, fetchTree } from "./api";

const PAGE = 500; // top-level items fetched at a time
const EXPAND_ALL_LIMIT = 20000; // items "expand all" shows at most

interface Node {
  item: TreeItem;
  row: HTMLElement;
  group: HTMLElement | null; // the children's container, once made
  expanded: boolean;
  loaded: boolean;
  parent: Node | null;
  children: Node[];
}

export interface TreeEvents {
  select(label: string, path: string): void;
  // What the user should know about the tree shown (an empty window, a capped expand all); it stands
  // until the tree is loaded again. An empty text clears it.
  notice(text: string): void;
}

// How far "expand all" got.
export interface ExpandResult {
  shown: number; // items listed, at every level
  truncated: boolean; // stopped at the cap
  total: number; // top-level items of the tree
}

// Arrow keys show the spectrum of the item they land on after this pause, unless turned off.
const FOLLOW_PAUSE_MS = 400;

export class TreeView {
  private run = "";
  private analysis!: Analysis;
  private roots: Node[] = [];
  private focused: Node | null = null;
  private selected: Node | null = null;
  private generation = 0; // a reload makes the answers of older requests void
  private topTotal = 0; // top-level items of the tree, of which roots holds the pages fetched
  private followTimer = 0;
  followKeys = true; // arrow keys show the spectrum of the item they land on, after a pause
  tolerance = 0; // the m/z tolerance the tree was grouped with

  constructor(
    private readonly host: HTMLElement,
    private readonly events: TreeEvents,
  ) {
    host.addEventListener("keydown", (e) => this.onKey(e));
    // Focus from the keyboard starts at the first row; the tree does not scroll for it, or a click
    // that focuses the tree would land on another row than the one pressed.
    host.addEventListener("focus", () => {
      if (!this.focused && this.roots.length) this.focus(this.roots[0], false);
    });
  }

  // Shows the top level of the run's tree under the analysis; reopens the branches given as label
  // paths (so switching scan items on or off keeps what was open).
  async load(run: string, analysis: Analysis, reopen: string[][] = []): Promise<void> {
    const generation = ++this.generation;
    this.run = run;
    this.analysis = analysis;
    this.roots = [];
    this.focused = this.selected = null;
    this.host.replaceChildren();
    this.host.setAttribute("aria-busy", "true");
    this.events.notice("");
    try {
      await this.appendTopLevel(0, generation);
      for (const labels of reopen) await this.reopen(labels, generation);
    } catch (e) {
      // The tree says why it is empty (a window the server refused, say).
      const why = document.createElement("p");
      why.className = "empty error";
      why.textContent = e instanceof Error ? e.message : String(e);
      this.host.replaceChildren(why);
      throw e;
    } finally {
      this.finished(generation);
    }
  }

  // The label paths of every open branch.
  openBranches(): string[][] {
    const out: string[][] = [];
    const walk = (nodes: Node[], prefix: string[]) => {
      for (const n of nodes) {
        if (!n.expanded) continue;
        const labels = [...prefix, n.item.label];
        out.push(labels);
        walk(n.children, labels);
      }
    };
    walk(this.roots, []);
    return out;
  }

  // Opens the branches down to the item with this path of positions and selects it.
  async reveal(path: string, label: string): Promise<boolean> {
    const positions = path.split(".").map(Number);
    if (positions.some((p) => !Number.isInteger(p) || p < 0)) return false;
    // An item beyond the pages fetched: the pages up to it are fetched first.
    const generation = this.generation;
    while (positions[0] >= this.roots.length && this.roots.length < this.topTotal && generation === this.generation)
      await this.appendTopLevel(this.roots.length, generation);
    let nodes = this.roots;
    let node: Node | null = null;
    for (let depth = 0; depth < positions.length; depth++) {
      node = nodes[positions[depth]] ?? null;
      if (!node) return false;
      if (depth < positions.length - 1) {
        await this.expand(node);
        nodes = node.children;
      }
    }
    if (!node || node.item.label !== label) return false;
    this.setSelected(node);
    this.focus(node);
    return true;
  }

  async expandAll(): Promise<ExpandResult | null> {
    const generation = ++this.generation;
    this.host.setAttribute("aria-busy", "true");
    try {
      const listing = await fetchTree(this.run, this.analysis, "", { all: true, limit: EXPAND_ALL_LIMIT });
      if (generation !== this.generation) return null;
      this.roots = [];
      this.focused = this.selected = null;
      this.host.replaceChildren();
      const build = (items: TreeItem[], parent: Node | null, container: HTMLElement, depth: number) => {
        for (const item of items) {
          const node = this.makeNode(item, parent, depth);
          container.append(node.row);
          (parent ? parent.children : this.roots).push(node);
          if (item.children) {
            node.loaded = true;
            node.expanded = true;
            node.group = this.makeGroup(node);
            build(item.children, node, node.group, depth + 1);
            this.updateRow(node);
          }
        }
      };
      build(listing.items, null, this.host, 0);
      let shown = 0;
      const count = (items: TreeItem[]) => {
        for (const item of items) {
          shown++;
          if (item.children) count(item.children);
        }
      };
      count(listing.items);
      if (listing.total > listing.items.length) this.appendMoreButton(listing.items.length, listing.total, generation);
      return { shown, truncated: listing.truncated, total: listing.total };
    } finally {
      this.finished(generation);
    }
  }

  // The end of a load: the count of completed loads on the element tells scripts (and tests) that the
  // tree they see is the one asked for.
  private finished(generation: number): void {
    if (generation !== this.generation) return;
    this.host.removeAttribute("aria-busy");
    this.host.dataset.loads = String(Number(this.host.dataset.loads ?? 0) + 1);
  }

  collapseAll(): void {
    const walk = (nodes: Node[]) => {
      for (const n of nodes) {
        if (n.expanded) this.collapse(n);
        walk(n.children);
      }
    };
    walk(this.roots);
  }

  count(): number {
    return this.roots.length;
  }

  private async appendTopLevel(offset: number, generation: number): Promise<void> {
    const listing = await fetchTree(this.run, this.analysis, "", { offset, limit: PAGE });
    if (generation !== this.generation) return;
    this.topTotal = listing.total;
    this.tolerance = listing.tolerance;
    this.host.querySelector(".more")?.remove();
    for (const item of listing.items) {
      const node = this.makeNode(item, null, 0);
      this.roots.push(node);
      this.host.append(node.row);
    }
    if (offset === 0 && listing.warnings?.length) this.events.notice(listing.warnings.join(" "));
    if (listing.items.length === 0 && offset === 0) {
      const empty = document.createElement("p");
      empty.className = "empty";
      empty.textContent = "No MSn experiments in this run (or in these windows).";
      this.host.append(empty);
    }
    const shown = offset + listing.items.length;
    if (shown < listing.total) this.appendMoreButton(shown, listing.total, generation);
  }

  private appendMoreButton(shown: number, total: number, generation: number): void {
    const more = document.createElement("button");
    more.type = "button";
    more.className = "more";
    more.textContent = `Show more (${shown.toLocaleString()} of ${total.toLocaleString()})`;
    more.addEventListener("click", () => void this.appendTopLevel(shown, generation));
    this.host.append(more);
  }

  private async reopen(labels: string[], generation: number): Promise<void> {
    let nodes = this.roots;
    for (const label of labels) {
      if (generation !== this.generation) return;
      const node = nodes.find((n) => n.item.label === label);
      if (!node) return;
      await this.expand(node);
      nodes = node.children;
    }
  }

  private makeNode(item: TreeItem, parent: Node | null, depth: number): Node {
    const row = document.createElement("div");
    row.className = "node";
    row.setAttribute("role", "treeitem");
    row.setAttribute("aria-level", String(depth + 1));
    row.style.paddingLeft = `${depth * 16 + 4}px`;
    const twisty = document.createElement("span");
    twisty.className = "twisty";
    const icon = document.createElement("img");
    icon.src = `/api/icons/${item.image}.png`;
    icon.alt = "";
    icon.width = icon.height = 16;
    const text = document.createElement("span");
    text.className = "label";
    text.textContent = item.label;
    // A label cut short by the pane's width ends in an ellipsis; the whole of it shows on hover.
    row.title = item.label;
    row.append(twisty, icon, text);
    const node: Node = { item, row, group: null, expanded: false, loaded: false, parent, children: [] };
    twisty.addEventListener("click", (e) => {
      e.stopPropagation();
      void this.toggle(node);
    });
    row.addEventListener("click", () => {
      this.focus(node);
      this.activate(node);
    });
    row.addEventListener("dblclick", () => void this.toggle(node));
    this.updateRow(node);
    return node;
  }

  private makeGroup(node: Node): HTMLElement {
    const group = document.createElement("div");
    group.setAttribute("role", "group");
    node.row.after(group);
    return group;
  }

  private updateRow(node: Node): void {
    const twisty = node.row.firstElementChild as HTMLElement;
    if (node.item.has_children) {
      node.row.setAttribute("aria-expanded", String(node.expanded));
      twisty.textContent = node.expanded ? "▾" : "▸";
    } else {
      twisty.textContent = "";
    }
  }

  private async toggle(node: Node): Promise<void> {
    if (node.expanded) this.collapse(node);
    else await this.expand(node);
  }

  async expand(node: Node): Promise<void> {
    if (!node.item.has_children || node.expanded) return;
    if (!node.loaded) {
      const generation = this.generation;
      const listing = await fetchTree(this.run, this.analysis, node.item.path, { limit: 20000 });
      if (generation !== this.generation || node.loaded) return;
      node.group = this.makeGroup(node);
      const depth = Number(node.row.getAttribute("aria-level"));
      for (const item of listing.items) {
        const child = this.makeNode(item, node, depth);
        node.children.push(child);
        node.group.append(child.row);
      }
      node.loaded = true;
    }
    node.group!.hidden = false;
    node.expanded = true;
    this.updateRow(node);
  }

  private collapse(node: Node): void {
    if (!node.expanded) return;
    node.group!.hidden = true;
    node.expanded = false;
    this.updateRow(node);
    // The focus does not stay on a hidden row.
    for (let f = this.focused?.parent ?? null; f; f = f.parent) if (f === node) this.focus(node);
  }

  // A precursor item gives no spectrum of its own: choosing it opens or closes its branch, as a
  // desktop tree does; any other item is selected and its spectrum shown.
  private activate(node: Node): void {
    if (node.item.kind === "precursor" || node.item.kind === "experiment precursor") {
      void this.toggle(node);
      return;
    }
    this.setSelected(node);
    this.events.select(node.item.label, node.item.path);
  }

  // An empty tree that says why (a run that is not open, say).
  showEmpty(why: string): void {
    ++this.generation;
    this.roots = [];
    this.focused = this.selected = null;
    const text = document.createElement("p");
    text.className = "empty";
    text.textContent = why;
    this.host.replaceChildren(text);
    this.host.removeAttribute("aria-busy");
  }

  // No item selected: a scan shown by number belongs to no item.
  clearSelection(): void {
    this.selected?.row.removeAttribute("aria-selected");
    this.selected = null;
  }

  private setSelected(node: Node): void {
    this.selected?.row.removeAttribute("aria-selected");
    this.selected = node;
    node.row.setAttribute("aria-selected", "true");
  }

  private focus(node: Node, scroll = true): void {
    this.focused?.row.classList.remove("focused");
    this.focused = node;
    node.row.classList.add("focused");
    if (scroll) node.row.scrollIntoView({ block: "nearest" });
  }

  // The rows a user sees, top to bottom.
  private visible(): Node[] {
    const out: Node[] = [];
    const walk = (nodes: Node[]) => {
      for (const n of nodes) {
        out.push(n);
        if (n.expanded) walk(n.children);
      }
    };
    walk(this.roots);
    return out;
  }

  // After the arrow keys rest on an item for a moment, its spectrum is shown (a precursor item has none).
  private follow(): void {
    window.clearTimeout(this.followTimer);
    if (!this.followKeys) return;
    const node = this.focused;
    this.followTimer = window.setTimeout(() => {
      if (!node || node !== this.focused || node === this.selected) return;
      if (node.item.kind === "precursor" || node.item.kind === "experiment precursor") return;
      this.activate(node);
    }, FOLLOW_PAUSE_MS);
  }

  private onKey(e: KeyboardEvent): void {
    const rows = this.visible();
    if (!rows.length) return;
    const at = this.focused ? rows.indexOf(this.focused) : -1;
    const node = this.focused;
    switch (e.key) {
      case "ArrowDown":
        this.focus(rows[Math.min(at + 1, rows.length - 1)]);
        break;
      case "ArrowUp":
        this.focus(rows[Math.max(at - 1, 0)]);
        break;
      case "Home":
        this.focus(rows[0]);
        break;
      case "End":
        this.focus(rows[rows.length - 1]);
        break;
      case "ArrowRight":
        if (!node) break;
        if (node.item.has_children && !node.expanded) void this.expand(node);
        else if (node.expanded && node.children.length) this.focus(node.children[0]);
        break;
      case "ArrowLeft":
        if (!node) break;
        if (node.expanded) this.collapse(node);
        else if (node.parent) this.focus(node.parent);
        break;
      case "Enter":
      case " ":
        window.clearTimeout(this.followTimer);
        if (node) this.activate(node);
        e.preventDefault();
        return;
      default:
        return;
    }
    e.preventDefault();
    this.follow();
  }
}
