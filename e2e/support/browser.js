// Headless Chromium (Debian's, found on PATH) driven by playwright-core, against a Vite dev
// server whose root is the repository, so test pages under e2e/browser/pages/ can import
// viewer modules and bare package names.
import { chromium } from 'playwright-core';
import { createServer } from 'vite';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { join, resolve } from 'node:path';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));
// The project's own Vite config (aliases, decoder routes) with the repository as root.
const CONFIG = join(ROOT, 'vite.config.js');
process.env.KESTRUNE_KERNEL_WASM ??= join(resolve(ROOT, process.env.KESTRUNE_BUILD_DIR || 'build'), 'wasm', 'kernel.wasm');

function findChromium() {
  if (process.env.KESTRUNE_CHROMIUM) return process.env.KESTRUNE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch { /* try the next name */ }
  }
  throw new Error('Chromium not found on PATH (set KESTRUNE_CHROMIUM)');
}

/** Starts the dev server and the browser; `open(path)` gives a new page at that path. */
export async function startBrowser() {
  const server = await createServer({
    configFile: CONFIG,
    root: ROOT,
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, watch: null },
    optimizeDeps: { noDiscovery: true, include: [] },
  });
  await server.listen();
  const { port } = server.httpServer.address();
  const base = `http://127.0.0.1:${port}`;
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    ],
  });
  const pages = [];
  return {
    base,
    async open(path, { width = 1280, height = 800 } = {}) {
      const page = await browser.newPage({ viewport: { width, height } });
      page.errors = [];
      page.on('pageerror', (e) => page.errors.push(String(e)));
      page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
      pages.push(page);
      await page.goto(base + path);
      return page;
    },
    /** The application document, once it has booted. */
    async openApp(options = { width: 1280, height: 800 }) {
      const page = await this.open('/viewer/index.html', options);
      await page.waitForFunction(() => document.documentElement.dataset.booted === 'true', null, { timeout: 60000 });
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

/**
 * Opens a model file in the application page as a user picks it (in a new tab with `newTab`)
 * and waits for its title.
 */
export async function openModelFile(page, name, content, { newTab = false } = {}) {
  const file = { name, mimeType: 'application/octet-stream', buffer: Buffer.from(content) };
  if (newTab) {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#btn-new-tab')]);
    await chooser.setFiles(file);
  } else {
    await page.setInputFiles('#web-file-input', file);
  }
  await page.waitForFunction((n) => document.title === `${n} — Kestrune`, name, { timeout: 60000 });
}
