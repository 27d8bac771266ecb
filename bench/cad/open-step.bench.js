// Time to open a STEP of about 10^5 triangles at each CAD quality preset, in headless Chromium
// through the load pipeline and the CAD worker, next to the bare occt-import-js read of the same
// file on the page's own thread.
// Usage: node bench/cad/open-step.bench.js [runs]; writes bench/results/cad-open-step.json.
import { mkdir, writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { startBrowser } from '../../e2e/support/browser.js';
import { routeCadWasm } from '../../e2e/browser/cad-wasm-routes.js';
import { CAD_QUALITY_PRESETS } from '../../viewer/loading/cad/cad-quality.js';
import { writeToriGrid } from './tori-grid.js';

const RUNS = Number(process.argv[2] ?? 3);
const PRESETS = Object.keys(CAD_QUALITY_PRESETS);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function viewerOpenTimes() {
  const browser = await startBrowser();
  try {
    const page = await browser.open('/bench/cad/open-step.html');
    await routeCadWasm(page);
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    const firstOpen = await page.evaluate(() => window.openGrid('draft')); // includes the module start
    const results = {};
    for (const preset of PRESETS) {
      const samples = [];
      for (let run = 0; run < RUNS; run++) samples.push(await page.evaluate((q) => window.openGrid(q), preset));
      const bare = [];
      for (let run = 0; run < RUNS; run++) bare.push(await page.evaluate((p) => window.bareRead(p), CAD_QUALITY_PRESETS[preset].params));
      results[preset] = {
        ms: median(samples.map((s) => s.ms)), bareMs: median(bare), triangles: samples[0].triangles, bytes: samples[0].bytes,
      };
    }
    return { firstOpenMs: firstOpen.ms, results };
  } finally {
    await browser.close();
  }
}

const viewer = await viewerOpenTimes();
const rows = PRESETS.map((preset) => ({
  preset,
  triangles: viewer.results[preset].triangles,
  openMs: Math.round(viewer.results[preset].ms),
  bareReadMs: Math.round(viewer.results[preset].bareMs),
  ratio: +(viewer.results[preset].ms / viewer.results[preset].bareMs).toFixed(2),
}));

console.log(`STEP grid of 64 tori, ${viewer.results.standard.bytes} bytes, median of ${RUNS} runs`);
console.log(`first open (draft, with the OpenCascade module start): ${Math.round(viewer.firstOpenMs)} ms`);
console.table(rows);

const out = fileURLToPath(new URL('../results/', import.meta.url));
await mkdir(out, { recursive: true });
await writeFile(`${out}cad-open-step.json`, `${JSON.stringify({
  date: new Date().toISOString(), runs: RUNS, firstOpenMs: Math.round(viewer.firstOpenMs), rows,
}, null, 2)}\n`);
