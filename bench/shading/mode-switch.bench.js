// Time of a shading-mode switch on the interface thread in headless Chromium, on a model of
// about 10^6 triangles in 100 meshes: the switch itself (materials swapped, overlays synced) and
// the first frame drawn after it (shader programs compiled on first use, GPU finished). The
// first round includes compilation; later rounds show the steady cost.
// Usage: node bench/shading/mode-switch.bench.js [rounds]; writes bench/results/shading-mode-switch.json.
import { mkdir, writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { startBrowser } from '../../e2e/support/browser.js';

const ROUNDS = Number(process.argv[2] ?? 3);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round1 = (v) => Math.round(v * 10) / 10;

const browser = await startBrowser();
let result;
try {
  const page = await browser.open('/bench/shading/mode-switch.html', { width: 960, height: 600 });
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', null, { timeout: 120000 });
  result = await page.evaluate((rounds) => window.runBench({ triangles: 1e6, meshes: 100, rounds }), ROUNDS);
} finally {
  await browser.close();
}

const rows = Object.entries(result.rows).map(([change, { switchMs, frameMs }]) => ({
  change,
  firstSwitchMs: round1(switchMs[0]),
  switchMs: round1(median(switchMs.slice(1).length ? switchMs.slice(1) : switchMs)),
  firstFrameMs: round1(frameMs[0]),
  frameMs: round1(median(frameMs.slice(1).length ? frameMs.slice(1) : frameMs)),
}));
console.log(`${result.triangles} triangles in ${result.meshes} meshes, ${ROUNDS} rounds (medians of the later rounds)`);
console.table(rows);
const out = fileURLToPath(new URL('../results/', import.meta.url));
await mkdir(out, { recursive: true });
await writeFile(`${out}shading-mode-switch.json`, `${JSON.stringify({
  date: new Date().toISOString(), rounds: ROUNDS, triangles: result.triangles, meshes: result.meshes, rows,
}, null, 2)}\n`);
