// Shading modes on three.js objects (no renderer needed): every mode gives back the very same
// own materials on the way back to "pbr", channel modes fall back to flat values, the matcap
// generator follows its formula, double-sided display gives each material its loaded side back,
// and the W cycle and heatmap swaps behave as the switch expects.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BoxGeometry, DoubleSide, FrontSide, Group, Mesh, MeshPhongMaterial, MeshStandardMaterial, BackSide,
} from 'three';
import { Shading, SHADING_MODES } from '../core/shading.js';
import { createMatcapTexture, MATCAP_SIZE } from '../core/matcap.js';
import { nextWireMode } from '../shell/shading-commands.js';

function scene() {
  const root = new Group();
  const single = new MeshStandardMaterial({ color: 0x336699, roughness: 0.3, metalness: 0.7 });
  const first = new MeshPhongMaterial({ color: 0xff0000, side: DoubleSide });
  const second = new MeshStandardMaterial({ color: 0x00ff00, side: BackSide });
  const list = [first, second];
  const a = new Mesh(new BoxGeometry(), single);
  const b = new Mesh(new BoxGeometry(), list);
  root.add(a, b);
  const own = new Map([[a, single], [b, list]]);
  const groups = { edgeOverlayGroup: new Group(), wireOverlayGroup: new Group(), toonOutlineGroup: new Group() };
  const channelMaterials = new Set();
  const shading = new Shading({
    groups, root: () => root, ownMaterials: () => own, channelMaterials, featureEdges: async () => null,
  });
  shading.modelArriving({ isCadSolid: false });
  shading.modelShown();
  return { shading, a, b, single, list, first, second, channelMaterials, groups };
}

test('every mode and back to pbr gives each mesh its very own material or list again', () => {
  const s = scene();
  for (const mode of SHADING_MODES) {
    assert.equal(s.shading.setShadingMode(mode), true, mode);
    assert.equal(s.shading.setShadingMode('pbr'), true);
    assert.equal(s.a.material, s.single, `${mode}: single material`);
    assert.equal(s.b.material, s.list, `${mode}: the material list itself`);
    assert.deepEqual(s.b.material, [s.first, s.second], `${mode}: list contents`);
  }
  assert.equal(s.channelMaterials.size, 0, 'channel materials are disposed on the way back');
  assert.equal(s.shading.setShadingMode('no-such-mode'), false);
  assert.equal(s.shading.getShadingMode(), 'pbr');
});

test('shared mode materials replace the own ones; solid-wire keeps them and draws the wire overlay', () => {
  const s = scene();
  s.shading.setShadingMode('zebra');
  assert.equal(s.a.material, s.b.material, 'one shared zebra material');
  assert.equal(s.a.material.name, 'zebra');
  s.shading.setShadingMode('solid-wire');
  assert.equal(s.a.material, s.single);
  assert.equal(s.groups.wireOverlayGroup.children.length, 2);
  assert.equal(s.groups.wireOverlayGroup.children[0].geometry, s.a.geometry, 'the wire shares the mesh geometry');
  assert.equal(s.groups.wireOverlayGroup.visible, true);
  s.shading.setShadingMode('pbr');
  assert.equal(s.groups.wireOverlayGroup.visible, false);
});

test('channel modes without maps show the flat value of the material (or the defaults)', () => {
  const s = scene();
  const grey = (mesh) => mesh.material.color.r;
  const rows = [
    ['chan-roughness', 0.3, 0.5],
    ['chan-metalness', 0.7, 0],
  ];
  for (const [mode, own, fallback] of rows) {
    s.shading.setShadingMode(mode);
    assert.equal(s.a.material.type, 'MeshBasicMaterial', mode);
    assert.ok(Math.abs(grey(s.a) - own) < 1e-6, `${mode}: ${grey(s.a)} is the material's own value ${own}`);
    // The first material of a list counts; a Phong material has neither value.
    assert.ok(Math.abs(grey(s.b) - fallback) < 1e-6, `${mode}: ${grey(s.b)} is the default ${fallback}`);
    assert.equal(s.b.material.map, null);
  }
  s.shading.setShadingMode('chan-albedo');
  assert.equal(s.a.material.color.getHex(), 0x336699, 'albedo without a map is a copy of the colour');
  assert.notEqual(s.a.material.color, s.single.color);
  s.shading.setShadingMode('chan-normal');
  assert.equal(s.a.material.type, 'MeshNormalMaterial', 'no normal map: the normal material');
});

test('double-sided display overrides each own side and gives the loaded side back when off', () => {
  const s = scene();
  for (const material of [s.single, s.first, s.second]) assert.equal(material.side, DoubleSide);
  s.shading.setShadingMode('clay');
  assert.equal(s.a.material.side, DoubleSide);
  s.shading.setDoubleSided(false);
  assert.equal(s.single.side, FrontSide, 'loaded front');
  assert.equal(s.first.side, DoubleSide, 'a file that asked for both sides keeps them');
  assert.equal(s.second.side, BackSide);
  assert.equal(s.a.material.side, FrontSide, 'the shared matcap shows its front');
  s.shading.setDoubleSided(true);
  const sides = s.shading.withLoadedSides(() => [s.single.side, s.first.side, s.second.side]);
  assert.deepEqual(sides, [FrontSide, DoubleSide, BackSide], 'an export sees the loaded sides');
  assert.equal(s.single.side, DoubleSide, 'and the override is back afterwards');
  s.shading.modelCleared();
  assert.deepEqual([s.single.side, s.first.side, s.second.side], [FrontSide, DoubleSide, BackSide], 'a cleared model keeps its own sides');
});

test('a heatmap swaps the geometry in while shown and gives it back when left', () => {
  const s = scene();
  const ownGeometry = s.a.geometry;
  const heat = { geometry: new BoxGeometry(2, 2, 2), material: new MeshStandardMaterial() };
  s.shading.setShadingMode('thickness');
  assert.equal(s.a.geometry, ownGeometry, 'without a result the model is shown unchanged');
  s.shading.setHeatmapResult('thickness', new Map([[s.a, heat]]));
  assert.equal(s.a.geometry, heat.geometry);
  assert.equal(s.a.material, heat.material);
  s.shading.setShadingMode('xray');
  assert.equal(s.a.geometry, ownGeometry);
  s.shading.setShadingMode('thickness');
  assert.equal(s.a.geometry, heat.geometry, 'the cached result is reused');
  s.shading.modelArriving({ isCadSolid: true });
  assert.equal(s.shading.getShadingMode(), 'pbr', 'a new model falls back from an analysis mode');
  assert.equal(s.shading.getShowEdges(), true, 'CAD solids start with their edges');
  s.shading.modelCleared();
  assert.equal(s.a.geometry, ownGeometry);
});

test('W steps pbr → solid-wire → wireframe → pbr and goes to pbr from any other mode', () => {
  const rows = [['pbr', 'solid-wire'], ['solid-wire', 'wireframe'], ['wireframe', 'pbr'], ['xray', 'pbr'], ['clay', 'pbr']];
  for (const [from, to] of rows) assert.equal(nextWireMode(from), to, from);
});

test('matcaps: a pixel follows the formula, one texture per id, an unknown id is chrome', () => {
  const texture = createMatcapTexture('kestrune');
  assert.equal(createMatcapTexture('kestrune'), texture);
  assert.equal(texture.userData.__sharedStaticTex, true);
  // Image row i = 128, column j = 300, by the formula written out here.
  const i = 128;
  const j = 300;
  const y = 1 - (2 * (i + 0.5)) / 512;
  const x = (2 * (j + 0.5)) / 512 - 1;
  const n = [x, y, Math.sqrt(1 - x * x - y * y)];
  const unit = (v) => v.map((c) => c / Math.hypot(...v));
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const sat = (v) => Math.min(1, Math.max(0, v));
  const K = unit([-0.48, 0.56, 0.67]);
  const F = unit([0.68, 0.15, 0.42]);
  const B = unit([0.18, -0.45, -0.82]);
  const H = unit([K[0], K[1], K[2] + 1]);
  const S = sat(dot(n, K));
  const Fd = sat(dot(n, F));
  const Sp = sat(dot(n, H));
  const Rim = (1 - sat(n[2])) ** 2.4;
  const Back = sat(dot(n, B) + 0.55) * Rim;
  const L = 0.11 + 0.52 * S ** 0.92 + 0.14 * Fd + 0.08 * (0.5 * n[1] + 0.5);
  const Q = 0.28 * Sp ** 24;
  const E = 0.22 * Back;
  const expected = [0.88 * L + 0.96 * Q + 0.85 * E, 0.91 * L + 0.98 * Q + 0.92 * E, 0.96 * L + Q + E]
    .map((c) => Math.round(sat(c) ** (1 / 1.12) * 255));
  const row = MATCAP_SIZE - 1 - i; // texture rows run bottom-up
  const at = (row * MATCAP_SIZE + j) * 4;
  assert.deepEqual([...texture.image.data.slice(at, at + 4)], [...expected, 255]);

  const chrome = createMatcapTexture('chrome').image.data;
  const unknown = createMatcapTexture('no-such-matcap');
  assert.notEqual(unknown, createMatcapTexture('chrome'));
  assert.deepEqual(unknown.image.data, chrome, 'an unknown id draws the chrome image');
  assert.notDeepEqual(createMatcapTexture('titanium').image.data, chrome);
});
