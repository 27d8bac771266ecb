// Sections and picking at scale: the section contour of a 10^6-triangle mesh (kernel in
// WebAssembly against the same algorithm in plain JavaScript), the first pick after load on
// 10^6 and 2·10^6 triangles (what the interface thread does: gather the soup and adopt the tree;
// what the worker does: build it), and the cost of one hover pick. Writes
// bench/results/sections.json and prints a table.
// Run: KESTRUNE_BUILD_DIR=<build> node bench/sections/sections.bench.js
import { writeFileSync } from 'node:fs';
import { BufferAttribute, BufferGeometry, Group, Mesh, PerspectiveCamera, Plane, Vector3 } from 'three';
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { cutSection } from '../../viewer/kernel/section-contour.js';
import { TriangleBvh } from '../../viewer/kernel/triangle-bvh.js';
import { Picking } from '../../viewer/core/picking.js';
import { gatherSceneTriangles, SceneBvh } from '../../viewer/core/scene-bvh.js';
import { shownMeshRecords } from '../../viewer/core/mesh-records.js';
import { sectionProjection } from '../../viewer/core/section-contour.js';
import { measure } from '../measure.js';
import { latLongSphere } from '../meshes.js';
import { cutSectionJs } from './section-contour-js.js';

/** An indexed sphere of radius 50 standing on the floor, about `triangles` triangles, as a shown model. */
function sphere(triangles) {
  const { positions, index } = latLongSphere(triangles, 50, [0, 50, 0]);
  const geometry = new BufferGeometry().setAttribute('position', new BufferAttribute(positions, 3)).setIndex(new BufferAttribute(index, 1));
  const root = new Group().add(new Mesh(geometry));
  root.updateWorldMatrix(true, true);
  return { root, triangles: index.length / 3 };
}

await loadKernelInNode();
const rows = [];
const out = (name, value, unit) => rows.push({ name, value: Number(value.toPrecision(4)), unit });

{
  const { root, triangles } = sphere(1e6);
  const records = shownMeshRecords(root);
  const plane = new Plane(new Vector3(0, -1, 0), 37);
  const projection = sectionProjection('y', false, 1);
  const wasm = measure({ run: () => cutSection(records, plane, projection, 1e-5), minRuns: 3 }, 1000);
  const js = measure({ run: () => cutSectionJs(records, plane, projection, 1e-5), minRuns: 3 }, 1000);
  if (wasm.result.segmentCount !== js.result.segmentCount || wasm.result.polylines.length !== js.result.polylines.length) {
    throw new Error('the kernel and the JavaScript port disagree');
  }
  out(`section contour, ${triangles} triangles, kernel (wasm)`, wasm.ms, 'ms');
  out(`section contour, ${triangles} triangles, plain JS`, js.ms, 'ms');
  out('section contour speed-up (JS / kernel)', js.ms / wasm.ms, '×');
}

for (const size of [1e6, 2e6]) {
  const { root, triangles } = sphere(size);
  const gather = measure({ run: () => gatherSceneTriangles(root), minRuns: 2 }, 500);
  const soup = gather.result.soup;
  const build = measure({ run: () => new TriangleBvh(soup), cleanup: (t) => t.dispose(), minRuns: 2 }, 500);
  const tree = new TriangleBvh(soup);
  const parts = tree.parts();
  tree.dispose();
  const adopt = measure({ run: () => TriangleBvh.fromParts(parts), cleanup: (t) => t.dispose(), minRuns: 2 }, 500);
  out(`first pick, ${triangles} triangles: gather on the interface thread`, gather.ms, 'ms');
  out(`first pick, ${triangles} triangles: build on the worker`, build.ms, 'ms');
  out(`first pick, ${triangles} triangles: adopt the tree on the interface thread`, adopt.ms, 'ms');

  const camera = new PerspectiveCamera(50, 800 / 600, 0.1, 2000);
  camera.position.set(150, 120, 180);
  camera.lookAt(0, 50, 0);
  camera.updateMatrixWorld();
  const picking = new Picking({
    canvas: { getBoundingClientRect: () => ({ left: 0, top: 0, width: 800, height: 600 }) },
    camera: () => camera, root: () => root, clipPlanes: () => [new Plane(new Vector3(-1, 0, 0), 10)], diagonal: () => 173,
    isSplitView: () => false, viewportSize: () => ({ width: 800, height: 600 }), emit: () => {},
  });
  picking.sceneBvh = new SceneBvh(gather.result, TriangleBvh.fromParts(parts));
  let i = 0;
  const hover = measure({
    run: () => {
      for (let k = 0; k < 1000; k += 1, i += 1) picking.getRaycastHit(200 + ((i * 37) % 400), 150 + ((i * 53) % 300));
    },
    minRuns: 3,
  }, 500);
  out(`hover pick, ${triangles} triangles, one pointer move`, (hover.ms * 1000) / 1000, 'µs');
}

const width = Math.max(...rows.map((r) => r.name.length));
for (const r of rows) console.log(`${r.name.padEnd(width)}  ${String(r.value).padStart(10)} ${r.unit}`);
writeFileSync(new URL('../results/sections.json', import.meta.url),
  `${JSON.stringify({ date: new Date().toISOString(), node: process.version, rows }, null, 2)}\n`);
