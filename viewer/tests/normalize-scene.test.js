import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import {
  BoxGeometry, BufferGeometry, Float32BufferAttribute, Group, Mesh, MeshBasicMaterial, MeshPhongMaterial,
  MeshStandardMaterial, Points, Texture,
} from 'three';
import { normalizeScene, tuneLightGrey } from '../loading/normalize-scene.js';
import { loadKernelInNode } from '../kernel/node-wasm.js';

before(() => loadKernelInNode());

const triangle = () => {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute([0, 0, 0, 1, 0, 0, 0, 1, 0], 3));
  return geometry;
};

test('light-grey tuning turns near-white untextured materials into readable grey', () => {
  const cases = [
    ['white standard', () => new MeshStandardMaterial({ color: 0xffffff, roughness: 0.9, metalness: 0 }), false, true],
    ['white phong', () => new MeshPhongMaterial({ color: 0xf0f0f0 }), false, true],
    ['pale blue is left alone', () => new MeshStandardMaterial({ color: 0xd0e0ff }), false, false],
    ['mid grey is left alone', () => new MeshStandardMaterial({ color: 0x999999 }), false, false],
    ['vertex colours skip', () => new MeshStandardMaterial({ color: 0xffffff }), true, false],
    ['a colour map skips', () => new MeshStandardMaterial({ color: 0xffffff, map: new Texture() }), false, false],
    ['an emissive map skips', () => new MeshStandardMaterial({ color: 0xffffff, emissiveMap: new Texture() }), false, false],
    ['basic materials skip', () => new MeshBasicMaterial({ color: 0xffffff }), false, false],
  ];
  for (const [label, make, vertexColours, tuned] of cases) {
    const material = make();
    const before = material.color.getHex();
    tuneLightGrey(material, vertexColours);
    assert.equal(material.color.getHexString() === '828894', tuned, label);
    if (!tuned) assert.equal(material.color.getHex(), before, label);
  }
  const rough = new MeshStandardMaterial({ color: 0xffffff, roughness: 0.9, metalness: 0 });
  tuneLightGrey(rough, false);
  assert.equal(rough.roughness, 0.52);
  assert.equal(rough.metalness, 0.1);
  const smooth = new MeshStandardMaterial({ color: 0xffffff, roughness: 0.1, metalness: 0.5 });
  tuneLightGrey(smooth, false);
  assert.equal(smooth.roughness, 0.38);
  assert.equal(smooth.metalness, 0.5);
});

test('the FBX repair makes invisible materials opaque and mends shininess, only when asked', () => {
  const make = () => [
    new MeshPhongMaterial({ color: 0x204080, opacity: 0, transparent: true, shininess: Number.POSITIVE_INFINITY }),
    new MeshPhongMaterial({ color: 0x204080, opacity: 0, transparent: true, alphaMap: new Texture() }),
  ];
  const meshes = (materials) => materials.map((material) => new Mesh(new BoxGeometry(), material));
  const repaired = make();
  normalizeScene(new Group().add(...meshes(repaired)), { fbxRepair: true });
  assert.equal(repaired[0].opacity, 1);
  assert.equal(repaired[0].transparent, false);
  assert.equal(repaired[0].shininess, 30);
  assert.equal(repaired[1].opacity, 0, 'a material with an alpha map keeps its opacity');
  const untouched = make();
  normalizeScene(new Group().add(...meshes(untouched)));
  assert.equal(untouched[0].opacity, 0);
  assert.equal(untouched[0].shininess, Number.POSITIVE_INFINITY);
});

test('every mesh gets shadows, normals when it has none, and a usable material', () => {
  const withNormals = new Mesh(new BoxGeometry(), new MeshStandardMaterial({ color: 0x336699 }));
  const keptNormals = withNormals.geometry.getAttribute('normal');
  const bare = new Mesh(triangle(), null);
  const coloured = triangle();
  coloured.setAttribute('color', new Float32BufferAttribute(new Float32Array(9).fill(0.5), 3));
  const colouredMesh = new Mesh(coloured, [undefined]);
  const listWithoutGroups = new Mesh(new BufferGeometry().copy(triangle()),
    [new MeshStandardMaterial({ color: 0x112233 }), new MeshStandardMaterial(), new MeshStandardMaterial()]);
  const emptyList = new Mesh(triangle(), []);
  const grouped = new Mesh(new BoxGeometry(), [new MeshStandardMaterial({ color: 0x111111 }), new MeshStandardMaterial({ color: 0x222222 })]);
  const points = new Points(triangle());
  const scene = new Group().add(withNormals, bare, colouredMesh, listWithoutGroups, emptyList, grouped, points);
  scene.name = 'Scene';

  const root = normalizeScene(scene);
  assert.equal(root.name, 'Scene');
  assert.equal(root.children[0], scene);
  assert.equal(normalizeScene(new Group()).name, 'Model');
  for (const mesh of [withNormals, bare, colouredMesh, listWithoutGroups, emptyList, grouped]) {
    assert.equal(mesh.castShadow && mesh.receiveShadow, true);
    assert.ok(mesh.geometry.getAttribute('normal'));
  }
  assert.equal(withNormals.geometry.getAttribute('normal'), keptNormals, 'existing normals are kept');
  assert.equal(points.castShadow, false, 'point sets are left alone');
  assert.equal(points.geometry.getAttribute('normal'), undefined);

  assert.equal(bare.material.color.getHexString(), '808690');
  assert.equal(bare.material.vertexColors, false);
  assert.equal(bare.material.roughness, 0.45);
  assert.equal(colouredMesh.material.vertexColors, true, 'a list of one without groups becomes that material');
  assert.equal(colouredMesh.material.color.getHexString(), 'ffffff');
  assert.equal(listWithoutGroups.material.color.getHexString(), '112233', 'the first of a list without draw groups');
  assert.equal(emptyList.material.color.getHexString(), '808690');
  assert.ok(Array.isArray(grouped.material) && grouped.material.length === 2, 'a list with draw groups stays a list');
});

test('normals are rebuilt with the 42° crease: a 90° fold stays sharp, a 30° fold is smoothed', () => {
  const fold = (degrees) => {
    const a = Math.PI - (degrees * Math.PI) / 180;
    const geometry = new BufferGeometry();
    // Two triangles sharing the edge (0,0,0)–(1,0,0), folded by `degrees` out of their common plane.
    geometry.setAttribute('position', new Float32BufferAttribute([0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, Math.cos(a), Math.sin(a)], 3));
    geometry.setIndex([0, 1, 2, 1, 0, 3]);
    normalizeScene(new Group().add(new Mesh(geometry, new MeshStandardMaterial())));
    return geometry;
  };
  assert.equal(fold(90).getAttribute('position').count, 6, 'shared vertices split at a sharp edge');
  assert.equal(fold(30).getAttribute('position').count, 4, 'a gentle fold keeps shared vertices');
});
