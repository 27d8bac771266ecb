// The STL branch: binary files parsed into the mesh arrays with the file's usable normals,
// flat geometric normals where the file's are zero, off-unit or not finite, the same repair on
// the library reader's path, area and volume known without a second pass, and the same parse
// following a file piece by piece as it is read; a big file whose normals agree with its
// winding comes without normals, is drawn flat and gets its facet normals when asked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadModel } from '../loading/load-pipeline.js';
import { BinaryStlStream, FLAT_STL_FACETS, isPlainBinaryStl, parseBinaryStl } from '../loading/stl/binary-stl.js';
import { ensureNormals } from '../loading/stl/facet-normals.js';
import { requestAreaVolume } from '../analysis/stats-client.js';

// The unit cube from the origin to (2, 2, 2) as 12 outward facets.
const CUBE = (() => {
  const facets = [];
  for (const axis of [0, 1, 2]) {
    for (const side of [0, 2]) {
      const [u, v] = [(axis + 1) % 3, (axis + 2) % 3];
      const corner = (a, b) => { const p = [0, 0, 0]; p[axis] = side; p[u] = a; p[v] = b; return p; };
      const quad = [corner(0, 0), corner(2, 0), corner(2, 2), corner(0, 2)];
      const normal = [0, 0, 0];
      normal[axis] = side ? 1 : -1;
      const tris = side ? [[0, 1, 2], [0, 2, 3]] : [[0, 2, 1], [0, 3, 2]];
      for (const t of tris) facets.push({ normal, corners: t.map((i) => quad[i]) });
    }
  }
  return facets;
})();

function binaryStl(facets, { header = 'test cube', normalOf = (f) => f.normal } = {}) {
  const out = Buffer.alloc(84 + 50 * facets.length);
  out.write(header, 0, 'ascii');
  out.writeUInt32LE(facets.length, 80);
  facets.forEach((f, i) => {
    const at = 84 + 50 * i;
    normalOf(f, i).forEach((x, a) => out.writeFloatLE(x, at + 4 * a));
    f.corners.flat().forEach((x, k) => out.writeFloatLE(x, at + 12 + 4 * k));
  });
  return out.buffer.slice(out.byteOffset, out.byteOffset + out.length);
}

const dropped = (name, bytes) => new File([bytes], name);

function normalsOf(record) {
  const geometry = record.root.children[0].geometry;
  const n = geometry.getAttribute('normal');
  return Array.from({ length: n.count }, (_, i) => [n.getX(i), n.getY(i), n.getZ(i)]);
}

test('facet normals: kept when usable, flat from the corners when zero, off-unit or not finite', async () => {
  const cases = {
    'the file\'s own': (f) => f.normal,
    'all zero': () => [0, 0, 0],
    'not finite': () => [NaN, Infinity, 0],
    'far from unit length': (f) => f.normal.map((x) => x * 40),
  };
  for (const [name, normalOf] of Object.entries(cases)) {
    const record = await loadModel({ file: dropped('cube.stl', binaryStl(CUBE, { normalOf })) });
    const normals = normalsOf(record);
    assert.equal(normals.length, 36, name);
    normals.forEach((n, i) => {
      const want = CUBE[Math.floor(i / 3)].normal;
      assert.ok(n.every((x, a) => Math.abs(x - want[a]) < 0.01), `${name}: corner ${i} ${n} instead of ${want}`);
    });
  }
  // Mixed: only the unusable normals are replaced, a usable one is kept even where it is odd.
  const odd = [0.6, 0.8, 0];
  const mixed = await loadModel({
    file: dropped('mixed.stl', binaryStl(CUBE, { normalOf: (f, i) => (i === 0 ? odd : i % 2 ? [0, 0, 0] : f.normal) })),
  });
  const normals = normalsOf(mixed);
  assert.ok(normals[0].every((x, a) => Math.abs(x - odd[a]) < 0.01));
  assert.ok(normals[3].every((x, a) => Math.abs(x - CUBE[1].normal[a]) < 0.01));
});

test('ASCII and coloured binaries go through the library reader and get the same repair', async () => {
  const ascii = `solid t\n${CUBE.map((f) => `facet normal 0 0 0\nouter loop\n${f.corners.map((c) => `vertex ${c.join(' ')}`).join('\n')}\nendloop\nendfacet`).join('\n')}\nendsolid t\n`;
  const coloured = binaryStl(CUBE, { header: 'COLOR=\xff\x00\x00\xff', normalOf: () => [0, 0, 0] });
  assert.equal(isPlainBinaryStl(coloured), false);
  for (const [name, bytes] of [['ascii', new TextEncoder().encode(ascii).buffer], ['coloured', coloured]]) {
    const normals = normalsOf(await loadModel({ file: dropped(`${name}.stl`, bytes) }));
    normals.forEach((n, i) => {
      const want = CUBE[Math.floor(i / 3)].normal;
      assert.ok(n.every((x, a) => Math.abs(x - want[a]) < 1e-6), `${name}: corner ${i}`);
    });
  }
});

test('the parse gives the box, sphere, area and signed volume; the stats take them as placed', async () => {
  const bytes = binaryStl(CUBE);
  assert.equal(isPlainBinaryStl(bytes), true);
  assert.equal(isPlainBinaryStl(bytes.slice(0, bytes.byteLength - 1)), false);
  const mesh = parseBinaryStl(bytes);
  assert.deepEqual([mesh.facets, mesh.fixedNormals, mesh.box], [12, 0, { min: [0, 0, 0], max: [2, 2, 2] }]);
  assert.deepEqual(mesh.sphere.center, [1, 1, 1]);
  assert.ok(Math.abs(mesh.sphere.radius - Math.sqrt(3)) < 1e-9);
  assert.ok(Math.abs(mesh.surfaceArea - 24) < 1e-9 && Math.abs(mesh.signedVolume - 8) < 1e-9);

  const record = await loadModel({ file: dropped('cube.stl', bytes) });
  record.root.scale.setScalar(3);
  record.root.rotation.set(-Math.PI / 2, 0, 0);
  const placed = await requestAreaVolume(record.root);
  assert.ok(Math.abs(placed.surfaceArea - 24 * 9) < 1e-9 && Math.abs(placed.volume - 8 * 27) < 1e-9, JSON.stringify(placed));
  // Once the positions change, the sums no longer stand (the worker would be asked).
  const position = record.root.children[0].geometry.getAttribute('position');
  position.needsUpdate = true;
  await assert.rejects(requestAreaVolume(record.root), /Worker is not defined/);
});

test('piece by piece the parse gives what the whole-file parse gives; other files come back whole', () => {
  const plain = binaryStl(CUBE, { normalOf: (f, i) => (i % 3 ? f.normal : [0, 0, 0]) });
  const whole = parseBinaryStl(plain);
  const coloured = binaryStl(CUBE, { header: 'COLOR=\xff\x00\x00\xff' });
  const short = plain.slice(0, 60);
  // Piece sizes that split the header, split facets in every way and end on facet boundaries.
  for (const sizes of [[plain.byteLength], [1], [83, 1, 50], [84, 49, 51], [7], [97, 3]]) {
    for (const [name, bytes] of [['plain', plain], ['coloured', coloured], ['short', short]]) {
      const stream = new BinaryStlStream(bytes.byteLength);
      for (let at = 0, i = 0; at < bytes.byteLength; i += 1) {
        const size = sizes[Math.min(i, sizes.length - 1)];
        stream.push(new Uint8Array(bytes, at, Math.min(size, bytes.byteLength - at)));
        at += size;
      }
      const out = stream.finish();
      if (name === 'plain') {
        assert.deepEqual(out.mesh, whole, `sizes ${sizes}`);
      } else {
        assert.equal(out.mesh, undefined);
        assert.deepEqual(new Uint8Array(out.bytes), new Uint8Array(bytes), `${name}, sizes ${sizes}`);
      }
    }
  }
  assert.equal(whole.fixedNormals, 4);
});

test('a big file whose normals agree with the winding is drawn flat without them; one against it keeps them; either reader', async () => {
  // Cubes side by side, just enough of them to reach the size drawn without normals.
  const cubes = Math.ceil(FLAT_STL_FACETS / CUBE.length);
  const facets = Array.from({ length: cubes * CUBE.length }, (_, i) => {
    const f = CUBE[i % CUBE.length];
    const dx = 3 * Math.floor(i / CUBE.length);
    return { normal: f.normal, corners: f.corners.map(([x, y, z]) => [x + dx, y, z]) };
  });
  const against = (f, i) => (i === 5 ? f.normal.map((x) => -x) : f.normal);
  const coloured = 'COLOR=\xff\x00\x00\xff';
  const cases = [
    ['the file\'s own', (f) => f.normal, false],
    ['all zero', () => [0, 0, 0], false],
    ['one against its winding', against, true],
    ['coloured, the file\'s own', (f) => f.normal, false, coloured],
    ['coloured, all zero', () => [0, 0, 0], false, coloured],
    ['coloured, one against its winding', against, true, coloured],
  ];
  for (const [name, normalOf, kept, header] of cases) {
    const bytes = binaryStl(facets, { normalOf, ...(header ? { header } : {}) });
    assert.equal(isPlainBinaryStl(bytes), !header, name);
    const mesh = (await loadModel({ file: dropped('big.stl', bytes) })).root.children[0];
    const { geometry, material } = mesh;
    assert.equal(Boolean(geometry.getAttribute('normal')), kept, name);
    // Drawn with any material, the mesh is flat while it has no normals; the material is given
    // its own shading back after the draw.
    mesh.onBeforeRender(null, null, null, geometry, material);
    assert.equal(material.flatShading, !kept, name);
    mesh.onAfterRender(null, null, null, geometry, material);
    assert.equal(material.flatShading, false, name);
    const normal = ensureNormals(geometry);
    assert.equal(normal, geometry.getAttribute('normal'), name);
    for (const i of [0, 5, 7, facets.length - 1]) {
      const want = (kept ? normalOf(facets[i], i) : facets[i].normal);
      for (let corner = 3 * i; corner < 3 * i + 3; corner += 1) {
        const n = [normal.getX(corner), normal.getY(corner), normal.getZ(corner)];
        assert.ok(n.every((x, a) => Math.abs(x - want[a]) < 0.01), `${name}: facet ${i} ${n} instead of ${want}`);
      }
    }
  }
});
