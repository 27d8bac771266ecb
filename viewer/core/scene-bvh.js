// SceneBvh: the kernel's triangle hierarchy over the world triangles of every shown mesh of a
// model, with each triangle's source mesh (`triMeshIdx`, into `meshes`) and its own triangle
// number in that mesh (`triLocalIdx`); the three vertex indices of a hit are read from the
// mesh's geometry. Built at once here, or from a tree built on a worker (`fromParts`).
import { Vector3 } from 'three';
import { buildNumberedTriangleSoup, TriangleBvh } from '../kernel/triangle-bvh.js';
import { shownMeshRecords } from './mesh-records.js';

/** The world triangles of root's shown meshes: { meshes, soup, meshOf, triangleOf }. */
export function gatherSceneTriangles(root) {
  const records = shownMeshRecords(root);
  const { soup, meshOf, triangleOf } = buildNumberedTriangleSoup(records.map((r) => ({
    positions: r.positions, indices: r.indices, matrixWorld: r.matrix,
  })));
  return { meshes: records.map((r) => r.mesh), soup, meshOf, triangleOf };
}

export class SceneBvh {
  /** @param {{ meshes, meshOf, triangleOf }} gathered  @param {TriangleBvh} tree */
  constructor(gathered, tree) {
    this.meshes = gathered.meshes;
    this.triMeshIdx = gathered.meshOf;
    this.triLocalIdx = gathered.triangleOf;
    this.tree = tree;
    this.triCount = tree.triCount;
  }

  /** Builds the tree at once, on this thread. */
  static build(root) {
    const gathered = gatherSceneTriangles(root);
    return new SceneBvh(gathered, new TriangleBvh(gathered.soup));
  }

  /**
   * First hit along the ray not cut away by the planes: { point, distance, normal (world,
   * facing against the ray), mesh, faceIndex, vertexIndices }, or null.
   */
  raycastFirst(origin, direction, maxDistance = Infinity, planes = null) {
    const hit = this.tree.raycastFirst(origin, direction, maxDistance, planes);
    if (!hit) return null;
    const mesh = this.meshes[this.triMeshIdx[hit.triangle]];
    const faceIndex = this.triLocalIdx[hit.triangle];
    const index = mesh.geometry.getIndex();
    const vertexIndices = index
      ? [index.getX(3 * faceIndex), index.getX(3 * faceIndex + 1), index.getX(3 * faceIndex + 2)]
      : [3 * faceIndex, 3 * faceIndex + 1, 3 * faceIndex + 2];
    return {
      point: new Vector3(hit.point.x, hit.point.y, hit.point.z),
      distance: hit.distance,
      normal: new Vector3(hit.normal.x, hit.normal.y, hit.normal.z),
      mesh,
      faceIndex,
      vertexIndices,
    };
  }

  /** Wall thickness under a surface point: { thickness, oppositePoint } or null. */
  measureThicknessAt(point, normal, diagonal) {
    const probe = this.tree.measureThicknessAt(point, normal, diagonal);
    if (!probe) return null;
    const { x, y, z } = probe.oppositePoint;
    return { thickness: probe.thickness, oppositePoint: new Vector3(x, y, z) };
  }

  dispose() {
    this.tree.dispose();
  }
}
