// A browser session on a running `msnav view`: Debian's chromium through playwright-core with a fresh
// profile, the page's errors collected, screenshots numbered in the output folder.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { delimiter, join, resolve } from "node:path";

// The browser on PATH; the test fails without one rather than fetching any.
function findChromium() {
  for (const dir of (process.env.PATH ?? "").split(delimiter))
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  throw new Error("no chromium on PATH (Debian package chromium; scripts/setup.sh installs it)");
}

export async function openBrowser(webFolder, outFolder, serverUrl, viewport = { width: 1400, height: 900 }) {
  const { chromium } = createRequire(resolve(webFolder, "package.json"))("playwright-core");
  rmSync(outFolder, { recursive: true, force: true });
  mkdirSync(outFolder, { recursive: true });
  const profile = mkdtempSync(join(tmpdir(), "msnav-view-profile-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  // The browser's sandbox cannot start as root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, { executablePath: findChromium(), args, headless: true, viewport, acceptDownloads: true });
  const page = await context.newPage();
  const problems = [];
  const refused = [];
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() !== "error") return;
    if (/status of 4\d\d/.test(m.text())) refused.push(m.text());
    else problems.push(`console: ${m.text()}`);
  });
  page.on("request", (r) => {
    if (!r.url().startsWith(serverUrl)) problems.push(`request outside the server: ${r.url()}`);
  });
  let step = 0;
  return {
    context,
    page,
    problems,
    refused,
    async shot(name, on = page) {
      step += 1;
      await on.screenshot({ path: join(outFolder, `${String(step).padStart(2, "0")}-${name}.png`) });
    },
    async close() {
      await context.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
