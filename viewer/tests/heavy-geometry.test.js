// The heavy-geometry worker's protocol on the job client, its operations run in-process on
// the real kernel: progress order, cancel, crash, unknown operation, a model replaced while
// the job ran, a thickness map and a deviation spread over several workers; and the mesh records sent to it
// (gaps, private copies, transfers, colour bake).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { BoxGeometry, BufferAttribute, BufferGeometry, Mesh, MeshStandardMaterial, SphereGeometry } from 'three';
import { answerJob, unknownOperationText } from '../base/worker-job-answers.js';
import { InProcessWorker } from './in-process-worker.js';
import { WORKER_CANCELLED } from '../base/worker-job-client.js';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { HEAVY_GEOMETRY_OPERATIONS } from '../analysis/heavy-geometry-ops.js';
import { HEAVY_WORKER_FAILED_TEXT, createHeavyGeometryClient, forSameModel } from '../analysis/heavy-geometry-client.js';
import { serializeMeshesForWorker } from '../analysis/worker-mesh-records.js';

before(() => loadKernelInNode());

function clientWith(kinds, options = {}) {
  const made = [];
  const client = createHeavyGeometryClient({
    ...options,
    createWorker: () => {
      const w = new InProcessWorker(HEAVY_GEOMETRY_OPERATIONS, kinds[made.length] ?? {});
      made.push(w);
      return w;
    },
  });
  return { client, made };
}

const cube = () => new Mesh(new BoxGeometry(2, 2, 2, 3, 3, 3));
const records = (meshes) => serializeMeshesForWorker(meshes);

const PROTOCOL = [
  {
    name: 'defects report their steps in order and a closed cube has no defect',
    run: (c) => {
      const box = new Mesh(new BoxGeometry(2, 2, 2).toNonIndexed());
      return c.runDefects(records([box]), 3.46, (p, l) => c.progress.push([p, l]));
    },
    check: (r, progress) => {
      assert.equal(progress[0][1], 'Подготовка вершин…');
      assert.deepEqual(progress.at(-1), [90, 'Сборка дефектных рёбер…']);
      assert.ok(progress.some(([, l]) => l === 'Анализ топологии рёбер…'));
      progress.slice(1).forEach(([p], i) => assert.ok(p >= progress[i][0], 'progress never goes back'));
      // BoxGeometry has seams between faces (separate vertices), welded by the grid.
      assert.equal(r.openEdges, 0);
      assert.equal(r.nonManifoldEdges, 0);
      assert.equal(r.truncated, false);
    },
  },
  {
    name: 'thickness colours every vertex of every record by its mesh index',
    run: (c) => c.runThickness(records([cube()]), 3.46, (p, l) => c.progress.push([p, l])),
    check: (r, progress) => {
      assert.deepEqual(progress.slice(0, 2).map(([p]) => p), [8, 28]);
      assert.equal(r.colorsPerMesh[0].meshIndex, 0);
      assert.equal(r.colorsPerMesh[0].colors.length, new BoxGeometry(2, 2, 2, 3, 3, 3).attributes.position.count * 3);
      assert.ok(r.minThickness > 1.9 && r.minThickness < 2.1, `wall ${r.minThickness}`);
    },
  },
  {
    name: 'deviation of a mesh against itself is zero',
    run: (c) => {
      const m = cube();
      const soup = Float32Array.from(m.geometry.toNonIndexed().attributes.position.array);
      return c.runDeviation(records([m]), soup, 1, (p, l) => c.progress.push([p, l]));
    },
    check: (r, progress) => {
      assert.deepEqual(progress[0], [10, 'Индексация эталонной модели B (BVH)…']);
      assert.equal(progress[1][0], 25);
      for (const key of ['minMm', 'meanMm', 'rmsMm', 'maxMm']) assert.ok(Math.abs(r[key]) < 1e-6, key);
      assert.equal(r.scaleMaxMm, 0.01);
    },
  },
  {
    name: 'repair fills a missing triangle of a textured six-material box, keeps every group and the UVs',
    run: (c) => {
      const g = new BoxGeometry(2, 2, 2);
      g.setIndex(Array.from(g.index.array.subarray(0, 33)));
      g.groups[5].count = 3;
      const tiny = new Mesh(new BufferGeometry().setAttribute('position', new BufferAttribute(new Float32Array(6), 3)));
      const materials = g.groups.map(() => new MeshStandardMaterial());
      return c.runRepair(records([tiny, new Mesh(g, materials)]), (p, l) => c.progress.push([p, l]));
    },
    check: (r, progress) => {
      assert.deepEqual(progress, [[5, 'Ремонт меша 1 / 1…']]);
      assert.equal(r.report.holesFilled, 1);
      assert.equal(r.report.addedTriangles, 1);
      assert.equal(r.report.openEdgesLeft, 0);
      const [m] = r.meshes;
      assert.equal(m.meshIndex, 1);
      assert.equal(m.changed, true);
      assert.deepEqual(m.groups.map((g) => g.materialIndex), [0, 1, 2, 3, 4, 5]);
      assert.equal(m.groups.reduce((n, g) => n + g.count, 0), 36);
      assert.deepEqual(m.groups.map((g) => g.start), m.groups.map((_, i) => m.groups.slice(0, i).reduce((n, g) => n + g.count, 0)));
      assert.equal(m.uvs.length, (m.positions.length / 3) * 2);
      assert.equal(m.filledTriangles.length, 1);
    },
  },
  {
    name: 'repair of a clean box says it changed nothing',
    run: (c) => c.runRepair(records([new Mesh(new BoxGeometry(2, 2, 2))])),
    check: (r) => {
      assert.equal(r.meshes[0].changed, false);
      for (const kind of ['degenerateRemoved', 'duplicateTrisRemoved', 'flippedNormals', 'holesFilled', 'openEdgesLeft']) {
        assert.equal(r.report[kind], 0, kind);
      }
    },
  },
];

for (const c of PROTOCOL) {
  test(c.name, async () => {
    const { client } = clientWith([]);
    client.progress = [];
    c.check(await c.run(client), client.progress);
  });
}

test('an unknown operation is answered with an error, never silence', async () => {
  const replies = [];
  await answerJob(HEAVY_GEOMETRY_OPERATIONS, { id: 7, op: 'reticulate' }, (reply) => replies.push(reply));
  assert.deepEqual(replies.map(({ id, type, error }) => ({ id, type, error })),
    [{ id: 7, type: 'error', error: unknownOperationText('reticulate') }]);
});

test('cancel fails every pending job with WORKER_CANCELLED and the next job gets a new worker', async () => {
  const { client, made } = clientWith([{ silent: true }]);
  assert.equal(client.cancelWorkerJobs(), false);
  const a = client.runDefects(records([cube()]), 3.46);
  const b = client.runThickness(records([cube()]), 3.46);
  assert.equal(client.cancelWorkerJobs(), true);
  await assert.rejects(a, { message: WORKER_CANCELLED });
  await assert.rejects(b, { message: WORKER_CANCELLED });
  assert.equal(made[0].terminated, true);
  const r = await client.runDefects(records([cube()]), 3.46);
  assert.equal(made.length, 2);
  assert.equal(r.openEdges, 0);
});

test('a crashed worker fails its jobs with the crash text and is replaced', async () => {
  const { client, made } = clientWith([{ silent: true }]);
  const a = client.runDefects(records([cube()]), 3.46);
  made[0].crash();
  await assert.rejects(a, { message: HEAVY_WORKER_FAILED_TEXT });
  assert.equal((await client.runDefects(records([cube()]), 3.46)).openEdges, 0);
});

// A: a sphere in two records, one moved, with a NaN vertex, above the vertex count where
// vertices of one cell share a distance; B: a closed box A crosses, so distances are signed
// on both sides and some points fall outside the tolerance.
function spreadCase() {
  const sphere = new Mesh(new SphereGeometry(1.1, 300, 300));
  const moved = new Mesh(new SphereGeometry(0.7, 24, 16).toNonIndexed());
  moved.position.set(0.3, -0.2, 0.1);
  moved.geometry.attributes.position.array[4] = NaN;
  for (const m of [sphere, moved]) m.updateMatrixWorld(true);
  const soup = Float32Array.from(new BoxGeometry(2, 2, 2, 4, 4, 4).toNonIndexed().attributes.position.array);
  return { meshes: [sphere, moved], soup };
}

const runCase = (client, onProgress) => {
  const { meshes, soup } = spreadCase();
  return client.runDeviation(records(meshes), soup, 25.4, onProgress, { toleranceMm: 2.5 });
};

// Shared memory (as in Node and cross-origin isolated pages) or copies for every worker.
for (const isolated of [undefined, false]) {
  test(`a deviation spread over three workers gives exactly the one-worker colours and statistics (${isolated ?? 'shared'})`, async (t) => {
    const saved = Object.getOwnPropertyDescriptor(globalThis, 'crossOriginIsolated');
    Object.defineProperty(globalThis, 'crossOriginIsolated', { value: isolated, configurable: true });
    t.after(() => (saved ? Object.defineProperty(globalThis, 'crossOriginIsolated', saved) : delete globalThis.crossOriginIsolated));
    await checkSpread();
  });
}

async function checkSpread() {
  const want = await runCase(clientWith([], { shares: 1 }).client);
  const { client, made } = clientWith([], { shares: 3, spreadAbove: 0 });
  const progress = [];
  const got = await runCase(client, (p, l) => progress.push([p, l]));
  assert.equal(made.length, 4, 'three shares and the closedness check');
  assert.equal(got.isSigned, true);
  assert.ok(got.minSignedMm < 0 && got.maxSignedMm > 0 && got.withinTolerance < 1 && got.withinTolerance > 0);
  assert.equal(got.nonFiniteVertices, 1);
  assert.deepEqual(got, want);
  assert.deepEqual(progress[0], [10, 'Индексация эталонной модели B (BVH)…']);
  assert.deepEqual(progress.at(-1), [90, 'Вычисление 3D-отклонений (мм)…']);
  progress.slice(1).forEach(([p], i) => assert.ok(p >= progress[i][0], 'progress never goes back'));
  assert.equal(client.pendingCount, 0);
}

test('a spread deviation fails with a share\'s message, and cancel stops every worker of it', async () => {
  const every = (fails) => Array(4).fill({ fails });
  let shareJobs = 0;
  const secondShare = (r) => r.op === 'deviationShare' && ++shareJobs === 2;
  const failing = clientWith(every(secondShare), { shares: 3, spreadAbove: 0 });
  await assert.rejects(runCase(failing.client), { message: 'сбой deviationShare' });
  const side = clientWith(every((r) => r.op === 'deviationSide'), { shares: 3, spreadAbove: 0 });
  await assert.rejects(runCase(side.client), { message: 'сбой deviationSide' });

  const { client, made } = clientWith([], { shares: 3, spreadAbove: 0 });
  let cancelled = false;
  const job = runCase(client, (p) => {
    if (p > 25 && !cancelled) cancelled = client.cancelWorkerJobs();
  });
  await assert.rejects(job, { message: WORKER_CANCELLED });
  assert.equal(cancelled, true);
  assert.equal(client.pendingCount, 0);
  assert.equal(made.filter((w) => w.terminated).length, 3, 'every share\'s worker is terminated');
});

// A shell: an outer sphere, a smaller one inside it in a moved record without normals (made
// from its index) and with a NaN vertex, and an open plate whose rays escape.
function thicknessCase() {
  const outer = new Mesh(new SphereGeometry(1, 160, 120));
  const inner = new Mesh(new SphereGeometry(0.85, 48, 32));
  inner.geometry.deleteAttribute('normal');
  inner.geometry.attributes.position.array[7] = NaN;
  inner.position.set(0.08, 0, -0.04);
  const plate = new Mesh(new BoxGeometry(0.5, 0.02, 0.5, 8, 1, 8).toNonIndexed());
  plate.position.set(2, 0, 0);
  for (const m of [outer, inner, plate]) m.updateMatrixWorld(true);
  return [outer, inner, plate];
}

for (const isolated of [undefined, false]) {
  test(`a thickness map spread over three workers gives exactly the one-worker colours (${isolated ?? 'shared'})`, async (t) => {
    const saved = Object.getOwnPropertyDescriptor(globalThis, 'crossOriginIsolated');
    Object.defineProperty(globalThis, 'crossOriginIsolated', { value: isolated, configurable: true });
    t.after(() => (saved ? Object.defineProperty(globalThis, 'crossOriginIsolated', saved) : delete globalThis.crossOriginIsolated));
    const want = await clientWith([], { shares: 1 }).client.runThickness(records(thicknessCase()), 40);
    const { client, made } = clientWith([], { shares: 3, spreadAbove: 0 });
    assert.deepEqual(await client.runThickness(records(thicknessCase()), 40), want);
    assert.equal(made.length, 1, 'no helper started for a thickness map');
    await runCase(client); // a spread deviation starts three helpers
    const progress = [];
    const got = await client.runThickness(records(thicknessCase()), 40, (p, l) => progress.push([p, l]));
    assert.equal(made.length, 4);
    const shares = made.map((w) => w.sent.filter((m) => m.op === 'thicknessShare').length);
    assert.deepEqual(shares.sort(), [0, 1, 1, 1], 'one share on each of three warm workers');
    assert.ok(got.minThickness > 0 && got.minThickness < 0.05, 'the plate is the thinnest wall');
    const colours = new Set(Array.from(got.colorsPerMesh[0].colors.subarray(0, 3000), (c) => c.toFixed(4)));
    assert.ok(colours.size > 3, 'walls of several thicknesses');
    assert.deepEqual(got, want);
    assert.deepEqual(progress[0], [8, 'Построение BVH-дерева…']);
    assert.deepEqual(progress.at(-1), [96, 'Расчёт карты толщины…']);
    progress.slice(1).forEach(([p], i) => assert.ok(p >= progress[i][0], 'progress never goes back'));
    assert.equal(client.pendingCount, 0);
  });
}

test('a result for a model replaced meanwhile is dropped', async () => {
  let root = { name: 'A' };
  const kept = await forSameModel(() => root, async () => 1);
  assert.deepEqual(kept, { result: 1 });
  const dropped = await forSameModel(() => root, async () => { root = { name: 'B' }; return 2; });
  assert.deepEqual(dropped, { dropped: true });
});

test('records skip meshes without 3 positions, keep list positions, copy and transfer each buffer once', () => {
  const tiny = new Mesh(new BufferGeometry().setAttribute('position', new BufferAttribute(new Float32Array(6), 3)));
  const a = cube(), b = cube();
  b.position.set(5, 0, 0);
  const { records: recs, transfer } = serializeMeshesForWorker([a, tiny, b]);
  assert.deepEqual(recs.map((r) => r.meshIndex), [0, 2]);
  assert.equal(recs[1].matrixWorld[12], 5);
  assert.notEqual(recs[0].positions.buffer, a.geometry.attributes.position.array.buffer);
  assert.equal(new Set(transfer).size, transfer.length);
  assert.equal(transfer.length, 2 * 4); // positions, normals, uvs, indices of each
});

test('group colours of an untextured multi-material solid are baked; a textured one is not', () => {
  const geometry = new BoxGeometry(1, 1, 1);
  const colours = geometry.groups.map((_, i) => new MeshStandardMaterial({ color: i * 0x111111 }));
  const solid = new Mesh(geometry, colours);
  const baked = new Set();
  const { records: recs } = serializeMeshesForWorker([solid], null, baked);
  assert.ok(baked.has(solid));
  const first = geometry.index.getX(geometry.groups[1].start);
  assert.deepEqual(Array.from(recs[0].colors.subarray(3 * first, 3 * first + 3)), colours[1].color.toArray().map(Math.fround));
  const textured = new Mesh(new BoxGeometry(1, 1, 1), colours.map((m, i) => (i === 2 ? Object.assign(m.clone(), { map: {} }) : m)));
  const none = new Set();
  assert.equal(serializeMeshesForWorker([textured], null, none).records[0].colors, null);
  assert.equal(none.size, 0);
});
