// Mesh repair of the shown model: the visible, editable meshes go to the heavy-geometry worker,
// the changed ones get their repaired geometries (draw groups kept), and one undo brings back
// the geometries from before the repair. Also the world-space triangles and edges the repair
// touched, for the overlay that shows them.
import { BufferAttribute, BufferGeometry, Vector3 } from 'three';
import { isEditableMesh } from '../core/model-lifecycle.js';
import { serializeMeshesForWorker } from './worker-mesh-records.js';

/** Visible meshes a repair may change: not skinned, without skin or morph attributes. */
export function editableMeshes(root) {
  const meshes = [];
  root?.updateWorldMatrix(true, true);
  root?.traverseVisible((o) => {
    if (isEditableMesh(o)) meshes.push(o);
  });
  return meshes;
}

/** A geometry from one result entry of the worker's "repair". */
export function repairedGeometry(entry) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(entry.positions, 3));
  geometry.setAttribute('normal', new BufferAttribute(entry.normals, 3));
  if (entry.uvs) geometry.setAttribute('uv', new BufferAttribute(entry.uvs, 2));
  if (entry.colors) geometry.setAttribute('color', new BufferAttribute(entry.colors, 3));
  geometry.setIndex(new BufferAttribute(entry.indices, 1));
  for (const { start, count, materialIndex } of entry.groups ?? []) geometry.addGroup(start, count, materialIndex);
  geometry.computeBoundingBox();
  geometry.computeBoundingSphere();
  return geometry;
}

// World corners (9 floats per triangle) of the listed triangles of a mesh's current geometry.
function worldTriangles(mesh, triangles) {
  const position = mesh.geometry.getAttribute('position');
  const index = mesh.geometry.index;
  const out = new Float32Array(triangles.length * 9);
  const p = new Vector3();
  triangles.forEach((t, i) => {
    for (let k = 0; k < 3; k += 1) {
      p.fromBufferAttribute(position, index.getX(3 * t + k)).applyMatrix4(mesh.matrixWorld);
      p.toArray(out, 9 * i + 3 * k);
    }
  });
  return out;
}

function worldPoints(mesh, local) {
  const out = new Float32Array(local.length);
  const p = new Vector3();
  for (let i = 0; i < local.length; i += 3) p.fromArray(local, i).applyMatrix4(mesh.matrixWorld).toArray(out, i);
  return out;
}

function joined(arrays) {
  const out = new Float32Array(arrays.reduce((n, a) => n + a.length, 0));
  let at = 0;
  for (const a of arrays) {
    out.set(a, at);
    at += a.length;
  }
  return out;
}

/**
 * viewer: the Viewer; client: the heavy-geometry client. Returns { repairActiveModel,
 * undoRepair, canUndoRepair }. The undo is of the last repair that changed something, and
 * lasts while that model stays shown with the repaired geometries recorded (a level of detail
 * shown over them does not end it).
 */
export function createMeshRepair({ viewer, client }) {
  let undo = null; // { root, meshes: [{ mesh, before, after }] }

  const undoValid = () => Boolean(undo) && undo.root === viewer.getLoadedRoot()
    && undo.meshes.every(({ mesh, after }) => viewer.getRecordedGeometry(mesh) === after);

  function dropUndo() {
    if (!undo) return;
    for (const { mesh, before } of undo.meshes) viewer.releaseMeshGeometry(mesh, before);
    undo = null;
  }

  viewer.on('tree', () => {
    if (undo && undo.root !== viewer.getLoadedRoot()) dropUndo();
  });

  /**
   * Repairs the visible editable meshes. Resolves null without a model or editable mesh, or
   * when the model was replaced meanwhile; else { stats, report, changed, highlights:
   * { filled, flipped (world triangles, 9 floats each), openEdges (world edges, 6 each) } }.
   * Only meshes whose shape changed get new geometries; when none did, nothing is replaced.
   */
  async function repairActiveModel(onProgress) {
    const root = viewer.getLoadedRoot();
    if (!root) return null;
    // A repair works on the full geometries: a reduced level of detail is put away first.
    viewer.returnToFullResolution();
    const meshes = editableMeshes(root);
    if (meshes.length === 0) return null;
    const result = await client.runRepair(serializeMeshesForWorker(meshes), onProgress);
    if (viewer.getLoadedRoot() !== root) return null;
    const changed = result.meshes.filter((entry) => entry.changed);
    const highlights = { filled: new Float32Array(0), flipped: new Float32Array(0) };
    if (changed.length > 0) {
      dropUndo();
      const replacements = changed.map((entry) => ({ mesh: meshes[entry.meshIndex], geometry: repairedGeometry(entry) }));
      undo = { root, meshes: replacements.map(({ mesh, geometry }) => ({ mesh, before: viewer.getRecordedGeometry(mesh), after: geometry })) };
      viewer.replaceMeshGeometries(replacements, { keepPrevious: true });
      root.updateMatrixWorld(true);
      highlights.filled = joined(changed.map((entry) => worldTriangles(meshes[entry.meshIndex], entry.filledTriangles)));
      highlights.flipped = joined(changed.map((entry) => worldTriangles(meshes[entry.meshIndex], entry.flippedTriangles)));
    }
    highlights.openEdges = joined(result.meshes.map((entry) => worldPoints(meshes[entry.meshIndex], entry.openEdgePositions)));
    return { stats: viewer.currentStats, report: result.report, changed: changed.length > 0, highlights };
  }

  /** Puts back the geometries from before the last repair; false when there is nothing to undo. */
  function undoRepair() {
    if (!undoValid()) {
      dropUndo();
      return false;
    }
    const { meshes } = undo;
    undo = null;
    viewer.replaceMeshGeometries(meshes.map(({ mesh, before }) => ({ mesh, geometry: before })));
    return true;
  }

  return { repairActiveModel, undoRepair, canUndoRepair: undoValid };
}
