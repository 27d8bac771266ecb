// The host bridges in the real desktop app: a ZIP opens its first model with its texture and
// the arrow keys step through the archive's models; a Blender-only file opens through a
// stand-in Blender; the sibling applications are found and take a dry-run hand-off. Every
// cache lands in the private per-user folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { zipSync, strToU8 } from 'fflate';
import { startDesktop } from '../support/desktop.js';
import { tetrahedronStl } from '../support/models.js';
import { QUAD, glb, mtlText, objText, png } from '../../tests/fixtures/model-fixtures.js';

const folder = mkdtempSync(join(tmpdir(), 'kestrune-bridges-'));
const cacheHome = join(folder, 'cache-home');
const appCache = join(cacheHome, 'com.quenlor.viewer3d.kestrune');
const archive = join(folder, 'Набор деталей.zip');
const scene = join(folder, 'scene.blend');
const fakeBlender = join(folder, 'blender', 'blender');
const suiteRoot = join(folder, 'opt');
const dunvey = join(suiteRoot, 'Pimbrook', 'Dunvey', 'dunvey');
let desktop;

// An OBJ with its material library and a texture in a side folder, and a second model deeper down.
writeFileSync(archive, zipSync({
  'a_textured.obj': strToU8(objText(QUAD, { mtl: 'a_textured.mtl', material: 'wood' })),
  'a_textured.mtl': strToU8(mtlText('wood', 'textures/wood.png')),
  'textures/wood.png': png([180, 120, 60]),
  'parts/b.stl': strToU8(tetrahedronStl('b', 10)),
  '__MACOSX/._a_textured.obj': strToU8('junk'),
}));

// Blender stand-in: logs its arguments and writes a GLB to the output path after "--".
writeFileSync(join(folder, 'converted.glb'), glb(QUAD));
writeFileSync(scene, 'BLENDER-v304 not really');
mkdirSync(join(folder, 'blender'));
writeFileSync(fakeBlender, [
  '#!/bin/sh',
  `echo "$*" >> '${folder}/blender.log'`,
  'while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do shift; done',
  `cp '${folder}/converted.glb' "$3"`,
  '',
].join('\n'));
chmodSync(fakeBlender, 0o755);
mkdirSync(join(suiteRoot, 'Pimbrook', 'Dunvey'), { recursive: true });
writeFileSync(dunvey, '#!/bin/sh\n');
chmodSync(dunvey, 0o755);

before(async () => {
  desktop = await startDesktop([archive], {
    windowManager: true,
    env: { XDG_CACHE_HOME: cacheHome, KESTRUNE_BLENDER: fakeBlender, KESTRUNE_PIMBROOK_ROOT: suiteRoot },
  });
  await desktop.waitFor(() => document.documentElement.dataset.booted === 'true', 60000);
});

after(async () => {
  await desktop?.close();
  rmSync(folder, { recursive: true, force: true });
});

const title = () => desktop.evaluate(() => document.title);

test('a ZIP on the command line opens its first model with the texture from the archive', async () => {
  await desktop.waitFor(() => document.title === 'a_textured.obj — Kestrune', 30000);
  assert.equal(await desktop.windowTitle(), 'a_textured.obj — Kestrune');
  await desktop.waitFor(async () => (await window.__v5Api.inspectActiveTextures()).validImages === 1, 15000);
  assert.deepEqual(await desktop.evaluate(() => window.__v5Api.inspectActiveTextures()), { count: 1, validImages: 1 });
  const path = await desktop.evaluate(() => window.__v5Api.getActiveRootState().currentFilePath);
  assert.ok(path.startsWith(join(appCache, 'kestrune-zip-cache', 'pkg_')), path);
  assert.equal(statSync(join(appCache, 'kestrune-zip-cache')).mode & 0o777, 0o700);
  assert.equal(statSync(appCache).mode & 0o022, 0);  // shared with the web engine's own cache, never writable by others
  const toasts = await desktop.evaluate(() => [...document.querySelectorAll('#toast-stack .toast')].map((t) => t.textContent));
  assert.ok(toasts.includes('Архив распакован: найдено моделей — 2'), toasts.join(' | '));
});

test('the arrow keys step through the archive models and wrap around', async () => {
  await desktop.key('Right');
  await desktop.waitFor(() => document.title === 'b.stl — Kestrune', 15000);
  await desktop.key('Right');
  await desktop.waitFor(() => document.title === 'a_textured.obj — Kestrune', 15000);
  await desktop.key('Left');
  await desktop.waitFor(() => document.title === 'b.stl — Kestrune', 15000);
  assert.equal(await desktop.evaluate(() => window.__v5Api.getOpenTabsCount()), 1);
  // Reopening the unchanged archive reuses its package.
  const packages = () => readdirSync(join(appCache, 'kestrune-zip-cache')).filter((n) => n.startsWith('pkg_'));
  assert.equal(packages().length, 1);
  await desktop.evaluate((p) => window.__v4Api.openPath(p), archive);
  assert.equal(await title(), 'a_textured.obj — Kestrune');
  assert.equal(packages().length, 1);
});

test('a Blender-only file opens through the local Blender and its result is cached', async () => {
  assert.equal(await desktop.evaluate(() => window.__KESTRUNE_INTERNALS__.invoke('detect_blender', {})), fakeBlender);
  assert.equal(await desktop.evaluate((p) => window.__v4Api.openPath(p), scene), true);
  assert.equal(await title(), 'scene.blend — Kestrune');
  assert.match(await desktop.evaluate(() => document.getElementById('status-main')?.textContent ?? ''), /Blender Bridge → GLB/);
  const log = readFileSync(join(folder, 'blender.log'), 'utf8').trim().split('\n');
  assert.equal(log.length, 1);
  assert.ok(log[0].startsWith('--background --factory-startup --python-exit-code 1 --python '), log[0]);
  assert.ok(readdirSync(join(appCache, 'kestrune-blender-cache')).some((n) => n.startsWith('model_v3_')));
  assert.equal(statSync(join(appCache, 'kestrune-blender-cache')).mode & 0o777, 0o700);
  await desktop.evaluate((p) => window.__v4Api.openPath(p), scene);
  assert.equal(readFileSync(join(folder, 'blender.log'), 'utf8').trim().split('\n').length, 1);
});

test('the sibling applications are detected and a dry-run hand-off only writes the file', async () => {
  assert.deepEqual(await desktop.evaluate(() => window.__v5Api.getPimbrookPaths()),
    { dunvey, ravlin: null, sollip: null, mirvane: null, tesquor: null });
  const written = await desktop.evaluate(() => window.__KESTRUNE_INTERNALS__.invoke('open_bytes_in_pimbrook',
    new TextEncoder().encode('glTF'), { headers: { 'x-app': 'dunvey', 'x-filename': encodeURIComponent('деталь v2.glb'), 'x-dry-run': '1' } }));
  assert.equal(written, join(appCache, 'kestrune-pimbrook-bridge', 'деталь_v2.glb'));
  assert.equal(readFileSync(written, 'utf8'), 'glTF');
  assert.equal(statSync(join(appCache, 'kestrune-pimbrook-bridge')).mode & 0o777, 0o700);
});
