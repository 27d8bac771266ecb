// The load pipeline in headless Chromium: one small file of every library-read format,
// opened by path through a stand-in host (its local-file URLs served from a temporary
// folder), texture lookup and missing-resource warnings, and bad bytes for every format.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBrowser } from '../support/browser.js';
import { LOCAL_FILES, openLoadingPage } from '../support/loading-host.js';
import { png, writeModelFixtures, writeProgramFixtures } from '../../tests/fixtures/model-fixtures.js';
import { RHINO_BLOCKED_MESSAGE } from '../../viewer/loading/rhino-reader.js';
import { VTK_EMPTY_MESSAGE, VTK_TRUNCATED_MESSAGE } from '../../viewer/loading/vtk-legacy-parser.js';
import { KMZ_DAMAGED_MESSAGE, KMZ_NO_MODEL_MESSAGE } from '../../viewer/loading/kmz-reader.js';
import { EMPTY_FILE_MESSAGE, missingSignatureMessage } from '../../viewer/loading/content-check.js';

let browser;
let page;
let files;
let written;
const dir = mkdtempSync(join(tmpdir(), 'kestrune-browser-load-'));
const mtlAnswers = new Map();

const hostInvoke = (command, args) => {
  if (command === 'check_sibling_mtl') return mtlAnswers.get(args.objPath) ?? null;
  throw new Error(`unexpected command ${command}`);
};
const openPage = (path) => openLoadingPage(browser, path, hostInvoke);

before(async () => {
  files = await writeModelFixtures(dir);
  written = writeProgramFixtures(join(dir, 'written'));
  mtlAnswers.set(written.objMeshlab, join(dir, 'written/meshlab/model.obj.mtl'));
  mtlAnswers.set(files.obj, join(dir, 'obj/model.mtl'));
  mtlAnswers.set(files.objBrokenMtl, join(dir, 'obj-broken-mtl/model.mtl'));
  mtlAnswers.set(files.objMissingTexture, join(dir, 'obj-missing-texture/model.mtl'));
  browser = await startBrowser();
  page = await openPage('/e2e/browser/pages/loading.html');
});

after(async () => {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

const loadPath = (filePath, on = page) => on.evaluate((path) => window.loadForTest({ filePath: path }), filePath);

test('every library-read format opens into a record with its reader, axis, unit and size', { timeout: 120000 }, async () => {
  const cases = [
    ['stl', 'STLLoader', 'z', 'mm', 4, 0],
    ['obj', 'OBJLoader (+MTL)', 'y', 'm', 2, 0],
    ['plyMesh', 'PLYLoader', 'y', 'mm', 4, 0],
    ['plyPoints', 'PLYLoader', 'y', 'mm', 0, 5],
    ['threeMf', 'ThreeMFLoader', 'z', 'mm', 4, 0],
    ['amf', 'AMFLoader', 'z', 'mm', 4, 0],
    ['gltf', 'GLTFLoader (Draco + Meshopt)', 'y', 'm', 2, 0],
    ['glbDraco', 'GLTFLoader (Draco + Meshopt)', 'y', 'm', 30720, 0],
    ['glbMeshopt', 'GLTFLoader (Draco + Meshopt)', 'y', 'm', 4, 0],
    ['fbx', 'FBXLoader', 'y', 'cm', 4, 0],
    ['dae', 'ColladaLoader', 'y', 'm', 4, 0],
    ['tds', 'TDSLoader', 'z', 'cm', 4, 0],
    ['wrl', 'VRMLLoader', 'y', 'm', 2, 0],
    ['usda', 'USDLoader', 'y', 'm', 2, 0],
    ['usdz', 'USDLoader', 'y', 'm', 2, 0],
    ['kmz', 'KMZLoader', 'z', 'm', 4, 0],
    ['kmzFlat', 'KMZLoader', 'z', 'm', 2, 0],
    ['lwo', 'LWOLoader', 'y', 'm', 4, 0],
    ['vox', 'VOXLoader', 'y', 'mm', 32, 0],
    ['vtk', 'VTKLoader', 'y', 'mm', 2, 0],
    ['pcd', 'PCDLoader', 'z', 'm', 0, 6],
    ['rhino', 'Rhino3dmLoader (OpenNURBS WASM)', 'z', 'cm', 4, 0],
  ];
  for (const [key, loaderName, up, unit, triangles, points] of cases) {
    const record = await loadPath(files[key]);
    assert.equal(record.ok, true, `${key}: ${record.message}`);
    assert.deepEqual([record.loaderName, record.defaultUp, record.defaultSourceUnit], [loaderName, up, unit], key);
    assert.equal(record.rootName, files[key].split('/').pop(), key);
    assert.deepEqual(record.warnings, [], key);
    assert.equal(record.points, points, key);
    assert.equal(record.triangles, triangles, key);
  }
  // Crease-angle normals come from the kernel: every edge of the tetrahedron is sharper than
  // 42°, so each of its corners is split per face (plain smooth normals would keep 4).
  assert.equal((await loadPath(files.plyMesh)).meshVertices, 12);
  // Both documents are in centimetres: the COLLADA reader scales them into metres.
  const dae = await loadPath(files.dae);
  assert.deepEqual(dae.size.map((v) => +v.toFixed(6)), [0.1, 0.1, 0.1]);
  const flat = await loadPath(files.kmzFlat);
  assert.deepEqual(flat.size.map((v) => +v.toFixed(6)), [0.01, 0.01, 0],
    'a Z-up KMZ stays in its own frame for the viewer to turn upright');
  assert.deepEqual(page.uncaught, []);
});

test('files as other programs write them open through their readers', { timeout: 120000 }, async () => {
  const cases = [
    ['daeUtf16', 'ColladaLoader', { triangles: 4 }, []],
    ['objUtf8Bom', 'OBJLoader (+MTL)', { triangles: 2 }, []],
    ['dxfBinary', 'DXF Parser', { segments: 4 }, []],
    ['vtkBinary', 'VTK Parser (legacy)', { triangles: 2, segments: 2 }, []],
    ['gcodeCnc', 'Layered G-Code Parser', { segments: 4 + 4 }, []],
    ['fbxColours', 'FBXLoader', { triangles: 4 }, []],
    ['lwoLayers', 'LWOLoader', { triangles: 8 }, []],
    ['lwob', 'LWOB Parser', { triangles: 2 }, []],
    ['wrlBackground', 'VRMLLoader', { triangles: 2 }, ['Узел VRML Background пропущен: фон сцены задаёт программа.']],
    ['usdLayered', 'USDLoader', { triangles: 4 }, []],
    ['kmzTextured', 'KMZLoader', { triangles: 2 }, ['Не найдена внешняя текстура/ресурс: gone.png']],
    ['objMeshlab', 'OBJLoader (+MTL)', { triangles: 2 }, []],
    ['plyTextured', 'PLYLoader', { triangles: 2 }, []],
    ['glbAsObj', 'GLTFLoader (Draco + Meshopt)', { triangles: 2 }, ['Содержимое файла — GLB, а не OBJ: файл открыт как GLB.']],
    ['stlAsObj', 'STLLoader', { triangles: 4 }, ['Содержимое файла — STL, а не OBJ: файл открыт как STL.']],
    ['kmzAs3mf', 'KMZLoader', { triangles: 4 }, ['Содержимое файла — KMZ, а не 3MF: файл открыт как KMZ.']],
    ['objAsStl', 'OBJLoader (+MTL)', { triangles: 2 }, ['Содержимое файла — OBJ, а не STL: файл открыт как OBJ.']],
  ];
  for (const [key, loaderName, counts, warnings] of cases) {
    const record = await loadPath(written[key]);
    assert.equal(record.ok, true, `${key}: ${record.message}`);
    assert.equal(record.loaderName, loaderName, key);
    for (const [what, count] of Object.entries(counts)) {
      if (what === 'segments' && key === 'gcodeCnc') assert.ok(record.segments >= count, `${key}: ${record.segments} segments`);
      else assert.equal(record[what], count, `${key} ${what}`);
    }
    assert.deepEqual(record.warnings, warnings, key);
  }
  assert.equal((await loadPath(written.gcodeCnc)).defaultSourceUnit, 'in', 'G20 says inches');
  // The KML links to another host: the package's own model is read, its texture found by name
  // in another folder of the package, and nothing is fetched from outside.
  const kmz = await loadPath(written.kmzTextured);
  assert.deepEqual(kmz.textures.map((t) => t.width), [2]);
  for (const key of ['objMeshlab', 'plyTextured']) {
    const record = await loadPath(written[key]);
    assert.deepEqual(record.textures.map((t) => [t.width, t.opacity]), [[2, 1]], `${key}: its texture, opaque`);
  }
  // The two USD quads: the sublayer's where it is, the referenced one moved 5 along X.
  assert.deepEqual((await loadPath(written.usdLayered)).size.map((v) => +v.toFixed(4)), [6, 1, 0]);

  const alone = await loadPath(written.usdLayerMissing);
  assert.deepEqual([alone.ok, alone.message], [false, 'USD-файл берёт геометрию из других файлов, которых нет рядом с ним: gone.usda.']);
  const dropped = await page.evaluate((url) => window.dropForTest({ name: 'layered.usda', url }),
    `${LOCAL_FILES}/posix${written.usdLayered}`);
  assert.deepEqual([dropped.ok, dropped.message], [false, 'USD-файл берёт геометрию из других файлов, которых нет среди открытых: '
    + 'quad.usda. Откройте их вместе с ним или перетащите всю папку.'], 'a dropped layer has no folder to take its layers from');
  assert.deepEqual(page.uncaught, []);
});

test('a dropped model finds its buffers, MTL, textures and layers among the files dropped with it', { timeout: 60000 }, async () => {
  const url = (path) => `${LOCAL_FILES}/posix${path}`;
  const side = (path, name = path.split('/').pop()) => ({ name, url: url(path) });
  const drop = (model, sides) => page.evaluate((args) => window.dropForTest(args), { name: model.split('/').pop(), url: url(model), sides });
  const cases = [
    ['glTF with its buffer and texture', files.gltf, [side(join(dir, 'gltf/quad.bin')), side(join(dir, 'gltf/wood.png'), 'WOOD.PNG')],
      { triangles: 2, textures: [2], warnings: [] }],
    ['glTF whose texture was not dropped', files.gltf, [side(join(dir, 'gltf/quad.bin'))],
      { triangles: 2, textures: [], warnings: ['Не найдена внешняя текстура/ресурс: wood.png'] }],
    ['OBJ with its MTL and texture', files.obj, [side(join(dir, 'obj/model.mtl')), side(join(dir, 'obj/wood.png'))],
      { triangles: 2, textures: [2], warnings: [] }],
    ['USD layer with the layer it takes its geometry from', written.usdLayered, [side(join(dir, 'written/common/quad.usda'))],
      { triangles: 4, textures: [], warnings: [] }],
  ];
  for (const [label, model, sides, expected] of cases) {
    const record = await drop(model, sides);
    assert.equal(record.ok, true, `${label}: ${record.message}`);
    assert.equal(record.triangles, expected.triangles, label);
    assert.deepEqual(record.textures.map((t) => t.width), expected.textures, label);
    assert.deepEqual(record.warnings, expected.warnings, label);
  }
  const alone = await drop(files.gltf, []);
  assert.equal(alone.ok, false, 'without its buffer the glTF cannot open');
});

test('textures: found in the model folder by file name, and one warning per missing name', { timeout: 60000 }, async () => {
  const gltf = await loadPath(files.gltf);
  assert.deepEqual(gltf.textures.map((t) => t.width), [2], 'the texture of C:\\Users\\author\\textures\\wood.png');
  const obj = await loadPath(files.obj);
  assert.deepEqual(obj.textures.map((t) => t.width), [2], 'the MTL texture');

  const missing = await loadPath(files.gltfMissing);
  assert.equal(missing.ok, true, missing.message);
  assert.deepEqual([...missing.warnings].sort(), [
    'Не найдена внешняя текстура/ресурс: gone.png',
    'Не найдена внешняя текстура/ресурс: other.png',
  ]);

  const objMissing = await loadPath(files.objMissingTexture);
  assert.deepEqual(objMissing.warnings, ['Не найдена внешняя текстура/ресурс: absent.png']);
  // The 3DS reader returns before its textures load: their failures are in the record all the same.
  const tdsMissing = await loadPath(files.tdsMissingTexture);
  assert.deepEqual(tdsMissing.warnings, ['Не найдена внешняя текстура/ресурс: ABSENT.PNG']);

  const brokenMtl = await loadPath(files.objBrokenMtl);
  assert.deepEqual(brokenMtl.warnings, ['Не удалось загрузить сопутствующий MTL-файл; применён базовый материал.']);
  const noMtl = await loadPath(files.objNoMtl);
  assert.deepEqual(noMtl.warnings, []);
});

test('normalization releases the blob URLs of decoded texture images', async () => {
  const stillAnswering = await page.evaluate((bytes) => window.blobReleaseForTest(bytes), Array.from(png()));
  assert.deepEqual(stillAnswering, { decoded: false, loading: false });
});

test('a dropped file loads from its own bytes; a missing path fails with the host status', async () => {
  const dropped = await page.evaluate((url) => window.dropForTest({ name: 'meshopt.glb', url }),
    `${LOCAL_FILES}/posix${files.glbMeshopt}`);
  assert.equal(dropped.ok, true, dropped.message);
  assert.equal(dropped.triangles, 4);
  const absent = await loadPath(join(dir, 'nowhere/part.stl'));
  assert.equal(absent.ok, false);
  assert.match(absent.message, /^Ошибка чтения файла \(HTTP 404\): File not found: /);
});

const OWN_MESSAGES = new Set(['Файл не содержит 3D-геометрии для отображения.', 'Файл COLLADA не содержит 3D-сцены.',
  'USDLoader вернул пустую сцену', VTK_EMPTY_MESSAGE, VTK_TRUNCATED_MESSAGE('POINTS'), VTK_TRUNCATED_MESSAGE('POLYGONS'), KMZ_DAMAGED_MESSAGE, KMZ_NO_MODEL_MESSAGE, EMPTY_FILE_MESSAGE,
  ...['PLY', 'GLB', 'LWO', 'VOX', 'VTK', 'Rhino 3DM'].map(missingSignatureMessage)]);
const READER_FAILURE = /^Не удалось прочитать файл \.[A-Z0-9]+ \(.+\): \S/;

test('garbage and truncated bytes of every format end in a documented message or a usable model', { timeout: 240000 }, async () => {
  const garbage = Array.from({ length: 700 }, (_, i) => (i * 7919 + 13) % 256);
  const failures = [];
  for (const [key, path] of Object.entries(files)) {
    const name = path.split('/').pop();
    const bytes = Array.from(readFileSync(path));
    for (const [label, data] of [['garbage', garbage], ['truncated', bytes.slice(0, Math.ceil(bytes.length / 2))], ['empty', []]]) {
      const result = await page.evaluate((args) => window.dropForTest(args), { name, bytes: data });
      if (result.ok) {
        if (result.triangles + result.points === 0) failures.push(`${key} ${label}: loaded without geometry`);
      } else if (!result.isError || !(OWN_MESSAGES.has(result.message) || READER_FAILURE.test(result.message))) {
        failures.push(`${key} ${label}: ${result.message}`);
      }
    }
  }
  assert.deepEqual(failures, []);
  assert.deepEqual(page.uncaught, []);
  // The readers kept for the viewer's life still work after all that.
  for (const key of ['glbDraco', 'rhino']) assert.equal((await loadPath(files[key])).ok, true, key);
});

test('damaged copies of files other programs write end in a Russian message or a shown model', { timeout: 240000 }, async () => {
  const failures = [];
  for (const [key, path] of Object.entries(written)) {
    const name = path.split('/').pop();
    const bytes = Array.from(readFileSync(path));
    const flipped = bytes.map((b, i) => (i % 37 === 11 ? b ^ 0x5a : b));
    const variants = [['header only', bytes.slice(0, 64)], ['10 %', bytes.slice(0, Math.ceil(bytes.length / 10))],
      ['99 %', bytes.slice(0, Math.floor(bytes.length * 0.99))], ['flipped bytes', flipped], ['empty', []]];
    for (const [label, data] of variants) {
      const result = await page.evaluate((args) => window.dropForTest(args), { name, bytes: data });
      if (result.ok) {
        if (result.triangles + result.points + result.segments === 0) failures.push(`${key} ${label}: shown without geometry`);
      } else if (!result.isError || !/[А-Яа-яЁё]/.test(result.message) || result.message === 'TIMEOUT') {
        failures.push(`${key} ${label}: ${result.message}`);
      }
    }
  }
  assert.deepEqual(failures, []);
  assert.deepEqual(page.uncaught, []);
  assert.equal((await loadPath(written.vtkBinary)).ok, true, 'the next file opens');
});

test('under the application security policy the 3DM reader fails at once instead of never answering', async () => {
  const strict = await openPage('/e2e/browser/pages/loading-strict.html');
  const rhino = await loadPath(files.rhino, strict);
  assert.deepEqual([rhino.ok, rhino.message], [false, RHINO_BLOCKED_MESSAGE]);
  for (const key of ['glbDraco', 'glbMeshopt', 'wrl', 'stl']) {
    const record = await loadPath(files[key], strict);
    assert.equal(record.ok, true, `${key}: ${record.message}`);
  }
  await strict.close();
});
