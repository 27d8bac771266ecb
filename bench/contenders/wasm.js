// Our kernel as WebAssembly, called through the viewer's wrappers (viewer/kernel/).
import { loadKernelInNode } from '../../viewer/kernel/node-wasm.js';
import { rebuildCreaseNormals } from '../../viewer/kernel/crease-normals.js';
import { TriangleBvh } from '../../viewer/kernel/triangle-bvh.js';
import { castRays, closestDistances } from './distance-queries.js';

export const wasm = {
  name: 'wasm',
  async setup(path) {
    await loadKernelInNode(path);
  },
  build: (soup) => new TriangleBvh(soup),
  bytes: (tree) => tree.byteSize,
  dispose: (tree) => tree.dispose(),
  rays: castRays,
  closest: closestDistances,
  crease: (mesh) => rebuildCreaseNormals({ positions: mesh.positions, indices: mesh.indices }).normals.length / 3,
};
