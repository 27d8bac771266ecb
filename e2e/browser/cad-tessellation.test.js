// STEP, IGES and BREP files through the real CAD worker and occt-import-js in headless Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';
import { routeCadWasm } from './cad-wasm-routes.js';

const FIXTURES = '/tests/fixtures/cad/';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

/**
 * A page with the CAD client; `overrides` may answer a /wasm/ file itself (fulfil options or null).
 * The client starts its worker on the first load, after the routes are in place.
 */
async function openCadPage(overrides) {
  const page = await browser.open('/e2e/browser/pages/cad.html');
  page.wasmRequests = await routeCadWasm(page, overrides);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  return page;
}

/** Opens a fixture URL or a generated STEP as a dropped file through the load pipeline. */
const load = (page, source, fileName, cadQuality = 'standard') =>
  page.evaluate(([s, f, q]) => window.loadCad(s, f, q), [source, fileName, cadQuality]);

function meshesOf(node, out = []) {
  if (node.type === 'mesh') out.push(node);
  else node.children.forEach((child) => meshesOf(child, out));
  return out;
}
const triangles = (tree) => meshesOf(tree).reduce((sum, mesh) => sum + mesh.triangles, 0);
const groupsCoverOnce = (mesh) => {
  const covered = new Array(mesh.triangles).fill(0);
  for (const [start, count] of mesh.groups) for (let t = start / 3; t < (start + count) / 3; t++) covered[t]++;
  return covered.every((n) => n === 1);
};

const GREY = [0.5, 0.5, 0.5];
const BLOCK = { parts: { BLOCK: { color: GREY, solids: [{ box: [20, 10, 5], faceColors: { 1: [1, 0, 0], 5: [0, 0, 1] } }] } }, root: 'BLOCK' };
const FIXTURE_ASM = {
  parts: {
    PLATE: { color: [0, 0.5, 0], solids: [{ box: [40, 40, 4] }] },
    PIN: { color: [0.8, 0.6, 0.2], solids: [{ cylinder: [3, 20] }] },
  },
  root: {
    name: 'FIXTURE_ASM',
    children: [
      { part: 'PLATE' },
      { name: 'PIN_PAIR', children: [{ part: 'PIN', at: [10, 10, 4] }, { part: 'PIN', at: [30, 30, 4] }] },
    ],
  },
};

test('B-Rep files open as CAD solids with their parts, names and colours', async () => {
  const page = await openCadPage();

  const part = await load(page, BLOCK, 'block.step');
  assert.equal(part.ok, true, part.error);
  assert.deepEqual(part.fields, {
    animations: [],
    loaderName: 'OpenCASCADE (WASM B-Rep)',
    isCadSolid: true,
    usedBlenderBridge: false,
    defaultUp: 'z',
    defaultSourceUnit: 'mm',
    warnings: [],
  });
  assert.equal(part.tree.name, 'block.step');
  const [block] = meshesOf(part.tree);
  assert.equal(block.name, 'BLOCK');
  assert.equal(block.triangles, 12);
  // A grey body with a red and a blue face; OpenCascade's components are linear, so the file's
  // sRGB grey comes back unchanged.
  assert.deepEqual(block.colors, ['#808080', '#ff0000', '#0000ff']);
  assert.ok(groupsCoverOnce(block));

  const assembly = await load(page, FIXTURE_ASM, 'fixture.stp');
  assert.equal(assembly.ok, true, assembly.error);
  const [top] = assembly.tree.children;
  assert.equal(top.name, 'FIXTURE_ASM');
  assert.deepEqual(top.children.map((c) => [c.name, c.type]), [['PLATE', 'group'], ['PIN_PAIR', 'group']]);
  assert.deepEqual(meshesOf(top).map((m) => [m.name, m.colors]),
    [['PLATE', ['#008000']], ['PIN', ['#cc9933']], ['PIN', ['#cc9933']]]);

  const iges = await load(page, `${FIXTURES}two-patches.igs`, 'patches.igs');
  assert.equal(iges.ok, true, iges.error);
  assert.deepEqual(iges.tree.children.map((c) => c.name), ['RED(0)', 'BLUE(0)']);
  assert.deepEqual(meshesOf(iges.tree).map((m) => [m.name, m.colors.slice(1)]), [['Деталь 1', ['#ff0000']], ['Деталь 2', ['#0000ff']]]);

  const brep = await load(page, `${FIXTURES}box-10x20x30.brep`, 'Box.BREP');
  assert.equal(brep.ok, true, brep.error);
  assert.equal(brep.tree.name, 'Box.BREP');
  assert.deepEqual(meshesOf(brep.tree).map((m) => [m.name, m.triangles, m.colors]), [['Деталь 1', 12, ['#9fb4cc']]]);

  assert.equal(await page.evaluate(() => window.workersStarted), 1);
  assert.deepEqual(page.wasmRequests.filter((n) => n !== 'occt-worker.js'), ['occt-import-js.js', 'occt-import-js.wasm']);
  assert.deepEqual(page.errors, []);
});

test('fine quality gives more triangles than draft on the same worker', async () => {
  const page = await openCadPage();
  const counts = {};
  for (const preset of ['draft', 'standard', 'fine', 'no-such-preset']) {
    const model = await load(page, FIXTURE_ASM, 'fixture.step', preset);
    assert.equal(model.ok, true, model.error);
    counts[preset] = triangles(model.tree);
  }
  assert.ok(counts.draft < counts.standard && counts.standard < counts.fine, JSON.stringify(counts));
  assert.equal(counts['no-such-preset'], counts.standard);
  assert.equal(await page.evaluate(() => window.workersStarted), 1);
});

test('files without surfaces, unreadable files and unknown formats fail with their messages', async () => {
  const page = await openCadPage();
  const cases = [
    [`${FIXTURES}vertex-only.brep`, 'point.brep', 'CAD-файл не содержит тесселируемых твёрдых тел или поверхностей.'],
    [`${FIXTURES}two-patches.igs`, 'not-really.step', 'OpenCASCADE не смог разобрать твердотельную геометрию файла.'],
  ];
  for (const [source, fileName, message] of cases) {
    assert.deepEqual(await load(page, source, fileName), { ok: false, error: message });
  }
  assert.deepEqual(await page.evaluate((url) => window.tessellateAs(url, 'obj'), `${FIXTURES}box-10x20x30.brep`),
    { ok: false, error: 'Неподдерживаемый CAD формат для OCCT: obj' });
  // The worker stays usable after failures.
  assert.equal((await load(page, BLOCK, 'block.step')).ok, true);
  assert.equal(await page.evaluate(() => window.workersStarted), 1);
});

test('after the worker crashes the next CAD load starts a new worker and works', async () => {
  let crashes = 1;
  const crashingWorker = {
    body: "self.onmessage = () => setTimeout(() => { throw new Error('сбой модуля'); });",
    contentType: 'text/javascript',
  };
  const page = await openCadPage((name) => (name === 'occt-worker.js' && crashes-- > 0 ? crashingWorker : null));
  const crashed = await load(page, BLOCK, 'block.step');
  assert.equal(crashed.ok, false);
  assert.match(crashed.error, /сбой модуля/);

  const next = await load(page, BLOCK, 'block.step');
  assert.equal(next.ok, true, next.error);
  assert.equal(meshesOf(next.tree)[0].triangles, 12);
  assert.equal(await page.evaluate(() => window.workersStarted), 2);
  assert.deepEqual(page.errors, []);
});

test('a module that fails to start or traps is started afresh on the next request', async () => {
  let wasmMissing = 1;
  const page = await openCadPage((name) => (name === 'occt-import-js.wasm' && wasmMissing-- > 0 ? { status: 404, body: '' } : null));
  assert.deepEqual(await load(page, BLOCK, 'block.step'), { ok: false, error: 'Не удалось загрузить модуль OpenCASCADE: HTTP 404' });
  assert.equal((await load(page, BLOCK, 'block.step')).ok, true);

  // A stand-in module whose first instance traps on every read: the worker must not reuse it.
  const trappingModule = {
    contentType: 'text/javascript',
    body: `let instances = 0;
      self.occtimportjs = async () => {
        const instance = ++instances;
        return {
          ReadStepFile() {
            if (instance === 1) throw new WebAssembly.RuntimeError('unreachable');
            const mesh = { name: 'instance ' + instance, attributes: { position: { array: [0, 0, 0, 1, 0, 0, 0, 1, 0] } }, index: { array: [0, 1, 2] }, brep_faces: [] };
            return { success: true, root: { name: '', meshes: [0], children: [] }, meshes: [mesh] };
          },
        };
      };`,
  };
  const trapping = await openCadPage((name) => (name === 'occt-import-js.js' ? trappingModule : null));
  const trapped = await load(trapping, BLOCK, 'block.step');
  assert.equal(trapped.ok, false);
  assert.match(trapped.error, /unreachable/);
  const after = await load(trapping, BLOCK, 'block.step');
  assert.equal(after.ok, true, after.error);
  assert.deepEqual(meshesOf(after.tree).map((m) => m.name), ['instance 2']);
  assert.equal(await trapping.evaluate(() => window.workersStarted), 1);
});

test('a worker script that cannot be loaded fails with the generic worker text', async () => {
  const page = await openCadPage((name) => (name === 'occt-worker.js' ? { status: 404, body: '' } : null));
  assert.deepEqual(await load(page, BLOCK, 'block.step'), { ok: false, error: 'Ошибка Web Worker OpenCASCADE' });
});
