// Our kernel as WebAssembly, called through the viewer's wrappers (viewer/kernel/).
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { rebuildCreaseNormals } from '../../viewer/kernel/crease-normals.js';
import { TriangleBvh } from '../../viewer/kernel/triangle-bvh.js';

export const wasm = {
  name: 'wasm',
  async setup(path) {
    await loadKernelInNode(path);
  },
  build: (soup) => new TriangleBvh(soup),
  bytes: (tree) => tree.byteSize,
  dispose: (tree) => tree.dispose(),
  rays(tree, rays) {
    let hits = 0, sum = 0;
    for (let i = 0; i < rays.length; i += 6) {
      const t = tree.raycastDist(rays[i], rays[i + 1], rays[i + 2], rays[i + 3], rays[i + 4], rays[i + 5], Infinity);
      if (t >= 0) { hits += 1; sum += t; }
    }
    return { hits, sum };
  },
  closest(tree, points) {
    let sum = 0;
    for (let i = 0; i < points.length; i += 3) sum += tree.closestDist(points[i], points[i + 1], points[i + 2]);
    return { sum };
  },
  crease: (mesh) => rebuildCreaseNormals({ positions: mesh.positions, indices: mesh.indices }).normals.length / 3,
};
