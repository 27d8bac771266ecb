// Crease normals of large meshes in the load pipeline: done on a worker, with exactly the
// normals the rebuild gives on the page's own thread; a smaller mesh whose faces all share one
// vertex (which once froze the window for a minute) is rebuilt in place and opens at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.open('/e2e/browser/pages/loading.html', { width: 320, height: 240 });
});
after(async () => { await browser?.close(); });

// A wavy height field of 2·n² triangles as OFF text.
function wavyGridOff(n) {
  const lines = ['OFF', `${(n + 1) ** 2} ${2 * n * n} 0`];
  for (let j = 0; j <= n; j++) {
    for (let i = 0; i <= n; i++) lines.push(`${i} ${j} ${(3 * Math.sin(i / 7) * Math.cos(j / 5)).toFixed(5)}`);
  }
  const v = (i, j) => j * (n + 1) + i;
  for (let j = 0; j < n; j++) {
    for (let i = 0; i < n; i++) lines.push(`3 ${v(i, j)} ${v(i + 1, j)} ${v(i + 1, j + 1)}`, `3 ${v(i, j)} ${v(i + 1, j + 1)} ${v(i, j + 1)}`);
  }
  return `${lines.join('\n')}\n`;
}

// `count` triangles around vertex 0, their rim on a circle below it: a wide cone.
function coneOff(count) {
  const lines = ['OFF', `${count + 1} ${count} 0`, '0 0 0'];
  for (let k = 0; k < count; k++) {
    const a = (2 * Math.PI * k) / count;
    lines.push(`${Math.cos(a).toFixed(6)} ${Math.sin(a).toFixed(6)} -1.7`);
  }
  for (let k = 0; k < count; k++) lines.push(`3 0 ${1 + k} ${1 + ((k + 1) % count)}`);
  return `${lines.join('\n')}\n`;
}

// Loads the OFF through the pipeline and compares each corner's normal with the rebuild done
// here on the soup the OFF reader makes (every corner its own vertex, in face order).
async function loadAndCompare(text) {
  return page.evaluate(async (offText) => {
    const { loadModel } = await import('/viewer/loading/load-pipeline.js');
    // Counts the crease workers the load starts, and whether each one answered.
    const PageWorker = window.Worker;
    const workers = { started: 0, answered: 0 };
    window.Worker = class extends PageWorker {
      constructor(url, options) {
        super(url, options);
        if (!String(url).includes('crease-worker')) return;
        workers.started += 1;
        this.addEventListener('message', ({ data }) => { if (data?.type === 'done') workers.answered += 1; });
      }
    };
    const { rebuildCreaseNormals } = await import('/viewer/kernel/crease-normals.js');
    const record = await loadModel({ file: new File([offText], 'model.off') }).finally(() => { window.Worker = PageWorker; });
    let mesh = null;
    record.root.traverse((o) => { if (o.isMesh) mesh = o; });
    const g = mesh.geometry;
    const position = g.getAttribute('position');
    const normal = g.getAttribute('normal');
    const corners = g.index.count;
    const soup = new Float32Array(corners * 3);
    for (let c = 0; c < corners; c++) {
      const v = g.index.getX(c);
      soup.set([position.getX(v), position.getY(v), position.getZ(v)], 3 * c);
    }
    const want = rebuildCreaseNormals({ positions: soup, indices: Uint32Array.from({ length: corners }, (_, i) => i) });
    let differing = 0;
    for (let c = 0; c < corners; c++) {
      const v = g.index.getX(c);
      const w = want.indices[c];
      for (let k = 0; k < 3; k++) if (normal.array[3 * v + k] !== want.normals[3 * w + k]) differing += 1;
    }
    return { corners, vertices: position.count, wantVertices: want.positions.length / 3, differing, workers };
  }, text);
}

test('a large mesh gets its crease normals from the worker, equal to the rebuild on the page', { timeout: 120000 }, async () => {
  const grid = await loadAndCompare(wavyGridOff(230));
  assert.equal(grid.corners, 3 * 2 * 230 * 230);
  assert.deepEqual([grid.vertices, grid.differing, grid.workers], [grid.wantVertices, 0, { started: 1, answered: 1 }]);
  const cone = await loadAndCompare(coneOff(80000));
  assert.equal(cone.corners, 3 * 80000);
  assert.deepEqual([cone.vertices, cone.differing, cone.workers], [cone.wantVertices, 0, { started: 0, answered: 0 }]);
});
