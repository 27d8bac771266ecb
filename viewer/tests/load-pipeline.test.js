// The load pipeline in Node: messages, naming, units, the PLY rule and the Blender and MTL
// routes against a stand-in host whose local files are served over HTTP.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { loadModel } from '../loading/load-pipeline.js';
import { FBX_FALLBACK_WARNING } from '../loading/dispatch-table.js';
import { MTL_FAILED_WARNING } from '../loading/mesh-readers.js';
import { HOST_ABSENT_TEXT } from '../host/host-bridge.js';
import { glb, objText, plyMesh, plyPoints, stlBinary, QUAD } from '../../tests/fixtures/model-fixtures.js';
import { loadKernelInNode } from '../kernel/node-wasm.js';

before(() => loadKernelInNode());

// three's file reader reports progress with the browser's ProgressEvent, which Node lacks.
globalThis.ProgressEvent ??= class ProgressEvent extends Event {
  constructor(type, init = {}) {
    super(type);
    Object.assign(this, init);
  }
};

let server;
let prefix;
const dir = mkdtempSync(join(tmpdir(), 'kestrune-load-'));

before(async () => {
  server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname.replace(/^\/posix/, ''));
    try {
      response.end(readFileSync(path));
    } catch {
      response.writeHead(404).end(`File not found: ${path}`);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  prefix = `http://127.0.0.1:${server.address().port}`;
});
after(() => {
  server.close();
  rmSync(dir, { recursive: true, force: true });
});
afterEach(() => { delete globalThis.__KESTRUNE_INTERNALS__; });

function put(name, data) {
  const path = join(dir, name);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, data);
  return path;
}

/** A host whose commands answer from `answers` (a function of the arguments, or an Error to reject). */
function fakeHost(answers = {}) {
  const calls = [];
  globalThis.__KESTRUNE_INTERNALS__ = {
    platform: 'linux',
    fileUrlPrefix: prefix,
    async invoke(command, args) {
      calls.push({ command, args });
      const answer = answers[command];
      if (answer instanceof Error) throw answer.message;
      return typeof answer === 'function' ? answer(args) : answer ?? null;
    },
    listen: () => () => {},
  };
  return calls;
}

const dropped = (name, data) => new File([data], name);
const rejectsWith = (request, message) => assert.rejects(loadModel(request), { message });

test('requests without a source and extensions without a reader fail with their messages', async () => {
  await rejectsWith({}, 'Не указан путь к файлу.');
  await rejectsWith({ filePath: '' }, 'Не указан путь к файлу.');
  const unsupported = [
    ['README', 'Формат .readme пока не поддерживается.'],
    ['model.', 'Формат .(без расширения) пока не поддерживается.'],
    ['pack.ZIP', 'Формат .zip пока не поддерживается.'],
    ['session.v3dproj', 'Формат .v3dproj пока не поддерживается.'],
    ['notes.txt', 'Формат .txt пока не поддерживается.'],
  ];
  for (const [name, message] of unsupported) await rejectsWith({ file: dropped(name, 'x') }, message);
  await rejectsWith({ filePath: '/models/part.stl' }, HOST_ABSENT_TEXT);
});

test('a dropped part.STL: named meshes, Z up, millimetres, status text', async () => {
  const statuses = [];
  const record = await loadModel({ file: dropped('part.STL', stlBinary()), onStatus: (text) => statuses.push(text) });
  assert.equal(record.root.name, 'part.STL');
  assert.equal(record.root.children[0].name, 'part');
  assert.equal(record.root.children[0].geometry.getAttribute('position').count, 12);
  assert.deepEqual([record.loaderName, record.defaultUp, record.defaultSourceUnit], ['STLLoader', 'z', 'mm']);
  assert.deepEqual([record.isCadSolid, record.usedBlenderBridge, record.animations, record.warnings], [false, false, [], []]);
  assert.deepEqual(statuses, ['Загрузка STL геометрии…']);
  const unnamed = await loadModel({ file: dropped('.stl', stlBinary()) });
  assert.equal(unnamed.root.children[0].name, 'STL Mesh');
});

test('the PLY rule: declared faces or an index make a mesh, otherwise points', async () => {
  const cases = [
    ['mesh with faces', plyMesh(), 'isMesh', 'mesh'],
    ['faces declared but unreadable', plyMesh(undefined, { faceLines: ['x y z', 'nope'] }), 'isMesh', 'mesh'],
    ['zero faces declared', plyPoints(5, { declareEmptyFaces: true }), 'isPoints', 'mesh (Points)'],
    ['no face element', plyPoints(5), 'isPoints', 'mesh (Points)'],
  ];
  for (const [label, text, kind, name] of cases) {
    const record = await loadModel({ file: dropped('mesh.ply', text) }).catch((error) => assert.fail(`${label}: ${error.message}`));
    const object = record.root.children[0];
    assert.equal(object[kind], true, label);
    assert.equal(object.name, name, label);
    assert.deepEqual([record.root.name, record.loaderName, record.defaultUp], ['mesh.ply', 'PLYLoader', 'y'], label);
    if (kind === 'isPoints') {
      assert.equal(object.material.size, 2.5, label);
      assert.equal(object.material.color.getHexString(), 'ffffff', `${label}: vertex colours draw white`);
    } else {
      assert.ok(object.geometry.getAttribute('normal'), label);
    }
  }
});

test('built-in parsers set the unit and reader names', async () => {
  const dxf = '0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n5\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n';
  const cases = [
    ['plan.dxf', dxf, 'DXF Parser', 'z', 'cm'],
    ['scan.pts', '1\n1 2 3', 'PTS PointCloud Parser', 'z', 'm'],
    ['scan.XYZ', '1 2 3', 'XYZ PointCloud Parser', 'z', 'm'],
    ['print.gcode', 'G1 X1 E1', 'Layered G-Code Parser', 'z', 'mm'],
    ['shape.off', 'OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2', 'OFF Parser', 'y', 'mm'],
  ];
  for (const [name, text, loaderName, up, unit] of cases) {
    const record = await loadModel({ file: dropped(name, text) });
    assert.deepEqual([record.root.name, record.loaderName, record.defaultUp, record.defaultSourceUnit], [name, loaderName, up, unit]);
    assert.equal(Object.keys(record.root.userData).some((key) => key === '__sourceUnit'), false);
  }
  await rejectsWith({ file: dropped('empty.off', 'OFF\n4 0 0\n') }, 'Файл не содержит 3D-геометрии для отображения.');
});

test('library readers fail with a Russian sentence that keeps their own text', async () => {
  const error = await loadModel({ file: dropped('broken.fbx', 'not an fbx at all') }).catch((e) => e);
  assert.match(error.message, /^Не удалось прочитать файл \.FBX \(FBXLoader\): .+/);
  await assert.rejects(loadModel({ file: dropped('empty.stl', new Uint8Array(0)) }), /^Error: Файл пуст/);
  await assert.rejects(loadModel({ file: dropped('cut.stl', new Uint8Array(90)) }), /^Error: Файл STL обрезан/);
  await rejectsWith({ file: dropped('empty.stl', `solid ${'n'.repeat(90)}\nendsolid\n`) }, 'Файл не содержит 3D-геометрии для отображения.');
});

test('Blender routes: forced, Blender-only kinds, and their failures', async () => {
  const glbPath = put('converted/out.glb', glb(QUAD));
  const calls = fakeHost({ convert_via_blender: () => glbPath });
  const stlPath = put('models/part.stl', stlBinary());
  const statuses = [];
  const forced = await loadModel({ filePath: stlPath, forceBlender: true, blenderAvailable: true, onStatus: (t) => statuses.push(t) });
  assert.deepEqual(calls, [{ command: 'convert_via_blender', args: { inputPath: stlPath } }]);
  assert.deepEqual([forced.loaderName, forced.defaultUp, forced.defaultSourceUnit, forced.usedBlenderBridge],
    ['Blender Bridge → GLB', 'y', 'm', true]);
  assert.equal(forced.root.name, 'part.stl');
  assert.deepEqual(statuses, ['Конвертация .STL через локальный Blender…', 'Загрузка сконвертированной геометрии…']);

  const blend = put('models/scene.blend', 'BLENDER');
  assert.equal((await loadModel({ filePath: blend, blenderAvailable: true })).loaderName, 'Blender Bridge → GLB');
  await rejectsWith({ filePath: blend }, 'Для открытия .BLEND требуется локальный Blender (не обнаружен на системе).');
  await rejectsWith({ file: dropped('scene.abc', 'x'), blenderAvailable: true },
    'Формат .ABC требует запуска в десктопном приложении с локальным Blender.');
  fakeHost({ convert_via_blender: new Error('Blender завершился с ошибкой: код 1') });
  await rejectsWith({ filePath: blend, blenderAvailable: true }, 'Blender завершился с ошибкой: код 1');
});

test('FBX and USD fall back to Blender only from disk with Blender present', async () => {
  const glbPath = put('converted/fallback.glb', glb(QUAD));
  const calls = fakeHost({ convert_via_blender: () => glbPath });
  const fbx = put('models/odd.fbx', 'Kaydara FBX Binary  \0garbage');
  const record = await loadModel({ filePath: fbx, blenderAvailable: true });
  assert.deepEqual(record.warnings, [FBX_FALLBACK_WARNING]);
  assert.deepEqual([record.loaderName, record.usedBlenderBridge, record.defaultUp, record.defaultSourceUnit],
    ['Blender Fallback (FBX → GLB)', true, 'y', 'm']);
  await assert.rejects(loadModel({ filePath: fbx }), /FBXLoader/);
  await assert.rejects(loadModel({ file: dropped('odd.fbx', readFileSync(fbx)), blenderAvailable: true }), /FBXLoader/);

  const usd = put('models/empty.usda', '#usda 1.0\n');
  const usdRecord = await loadModel({ filePath: usd, blenderAvailable: true });
  assert.deepEqual([usdRecord.loaderName, usdRecord.warnings], ['Blender Fallback (USD → GLB)', []]);
  await rejectsWith({ filePath: usd }, 'USDLoader вернул пустую сцену');
  assert.equal(calls.length, 2);
});

test('Blender availability may still be a search under way: its answer decides the fallback', async () => {
  const glbPath = put('converted/later.glb', glb(QUAD));
  const calls = fakeHost({ convert_via_blender: () => glbPath });
  const fbx = put('models/later.fbx', 'Kaydara FBX Binary  \0garbage');
  const found = await loadModel({ filePath: fbx, blenderAvailable: Promise.resolve(true) });
  assert.equal(found.loaderName, 'Blender Fallback (FBX → GLB)');
  await assert.rejects(loadModel({ filePath: fbx, blenderAvailable: Promise.resolve(false) }), /FBXLoader/);
  const blend = put('models/later.blend', 'BLENDER');
  await rejectsWith({ filePath: blend, blenderAvailable: Promise.resolve(null) },
    'Для открытия .BLEND требуется локальный Blender (не обнаружен на системе).');
  assert.equal(calls.length, 1);
});

test('OBJ companion MTL: none found loads quietly, a failing one adds its single warning', async () => {
  const quiet = put('obj-none/model.obj', objText(QUAD));
  fakeHost({ check_sibling_mtl: null });
  const plain = await loadModel({ filePath: quiet });
  assert.deepEqual([plain.loaderName, plain.defaultUp, plain.defaultSourceUnit, plain.warnings], ['OBJLoader (+MTL)', 'y', 'm', []]);

  const broken = put('obj-broken/model.obj', objText(QUAD));
  const calls = fakeHost({ check_sibling_mtl: ({ objPath }) => objPath.replace(/\.obj$/, '.mtl') });
  const statuses = [];
  const record = await loadModel({ filePath: broken, onStatus: (t) => statuses.push(t) });
  assert.deepEqual(calls.map((c) => c.command), ['check_sibling_mtl']);
  assert.deepEqual(record.warnings, [MTL_FAILED_WARNING]);
  assert.deepEqual(statuses, ['Загрузка Wavefront OBJ…', 'Загрузка материалов MTL…']);
  assert.ok(record.root.getObjectByProperty('isMesh', true));
});
