// The JavaScript peers: three-mesh-bvh (default build: CENTER split, leaves of 10) for the
// tree, three.js's toCreasedNormals for crease normals.
import { BufferAttribute, BufferGeometry, DoubleSide, Ray, Vector3 } from 'three';
import { toCreasedNormals } from 'three/addons/utils/BufferGeometryUtils.js';
import { MeshBVH } from 'three-mesh-bvh';

const ray = new Ray();
const point = new Vector3();
const target = {};

export const peer = {
  name: 'three-mesh-bvh',
  async setup() {},
  // A fresh geometry per build: the tree reorders the index it is given.
  prepare(soup) {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(soup, 3));
    const index = new Uint32Array(soup.length / 3);
    for (let i = 0; i < index.length; i += 1) index[i] = i;
    geometry.setIndex(new BufferAttribute(index, 1));
    return geometry;
  },
  build: (geometry) => new MeshBVH(geometry),
  // The tree's own buffers, plus the index and positions it answers from.
  bytes: (tree) => tree._roots.reduce((sum, root) => sum + root.byteLength, 0) +
    tree.geometry.index.array.byteLength + tree.geometry.attributes.position.array.byteLength,
  dispose() {},
  rays(tree, rays) {
    let hits = 0, sum = 0;
    for (let i = 0; i < rays.length; i += 6) {
      ray.origin.set(rays[i], rays[i + 1], rays[i + 2]);
      ray.direction.set(rays[i + 3], rays[i + 4], rays[i + 5]);
      const hit = tree.raycastFirst(ray, DoubleSide);
      if (hit) { hits += 1; sum += hit.distance; }
    }
    return { hits, sum };
  },
  closest(tree, points) {
    let sum = 0;
    for (let i = 0; i < points.length; i += 3) {
      point.set(points[i], points[i + 1], points[i + 2]);
      sum += tree.closestPointToPoint(point, target).distance;
    }
    return { sum };
  },
  crease(mesh) {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(mesh.positions, 3));
    geometry.setIndex(new BufferAttribute(mesh.indices, 1));
    return toCreasedNormals(geometry, (42 * Math.PI) / 180).attributes.position.count;
  },
};
