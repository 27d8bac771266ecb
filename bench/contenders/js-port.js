// The same algorithms ported to plain JavaScript (bench/js/).
import { jsRebuildCreaseNormals } from '../js/crease-normals.js';
import { JsTriangleBvh } from '../js/triangle-bvh.js';
import { castRays, closestDistances } from './distance-queries.js';

export const jsPort = {
  name: 'js port',
  async setup() {},
  build: (soup) => new JsTriangleBvh(soup),
  bytes: (tree) => tree.byteSize,
  dispose() {},
  rays: castRays,
  closest: closestDistances,
  crease: (mesh) => jsRebuildCreaseNormals({ positions: mesh.positions, indices: mesh.indices }).normals.length / 3,
};
