// The statistics record `ModelStats` of a model root: counts, world extents and, up to the
// exact-pass limit, surface area, volume and edge topology computed at once by the kernel.
// Larger models get counts and extents only; their area and volume come from the stats worker.
import { Box3, Vector3 } from 'three';
import { exactMeshStats } from '../kernel/mesh-stats.js';
import { isKernelLoaded } from '../kernel/loader.js';
import { flatPositions, indexEntries } from './mesh-arrays.js';

export const EXACT_PASS_TRIANGLE_LIMIT = 40000;
export const TOPOLOGY_SKIP_TRIANGLES = 250000;

const TEXTURE_SLOTS = ['map', 'normalMap', 'roughnessMap', 'metalnessMap', 'aoMap', 'emissiveMap', 'alphaMap'];

const objectBox = new Box3();

function triangleCount(geometry, position) {
  return Math.floor((geometry.index ? geometry.index.count : position.count) / 3);
}

function lineSegmentCount(line, count) {
  return line.isLineSegments ? Math.floor(count / 2) : Math.max(0, count - 1);
}

/** Grows `box` by the object's local geometry box carried through its world matrix. */
function growByGeometryBox(box, object) {
  const { geometry } = object;
  if (!geometry.boundingBox) geometry.computeBoundingBox();
  if (geometry.boundingBox.isEmpty()) return;
  box.union(objectBox.copy(geometry.boundingBox).applyMatrix4(object.matrixWorld));
}

function addMaterials(material, materials, textures) {
  for (const m of Array.isArray(material) ? material : [material]) {
    if (!m) continue;
    materials.add(m);
    for (const slot of TEXTURE_SLOTS) if (m[slot]) textures.add(m[slot]);
  }
}

function extents(box) {
  const size = box.getSize(new Vector3());
  const center = box.getCenter(new Vector3());
  return {
    sizeX: size.x, sizeY: size.y, sizeZ: size.z,
    diagonal: size.length(),
    min: box.min.toArray(), max: box.max.toArray(), center: center.toArray(),
  };
}

/** Counts over the visible subtree, the box of step one and the meshes for the exact pass. */
function survey(root) {
  const counts = { vertices: 0, triangles: 0, lines: 0, points: 0, meshes: 0 };
  const materials = new Set();
  const textures = new Set();
  const box = new Box3();
  const meshes = [];
  root.traverseVisible((object) => {
    const geometry = object.geometry;
    if (!geometry) return;
    const position = geometry.getAttribute?.('position');
    if (object.isMesh) {
      counts.meshes += 1;
      if (position) {
        counts.vertices += position.count;
        counts.triangles += triangleCount(geometry, position);
        growByGeometryBox(box, object);
        meshes.push(object);
      }
      addMaterials(object.material, materials, textures);
    } else if (object.isPoints) {
      const count = position?.count ?? 0;
      counts.points += count;
      counts.vertices += count;
      growByGeometryBox(box, object);
    } else if (object.isLine) {
      const count = position?.count ?? 0;
      counts.lines += lineSegmentCount(object, count);
      counts.vertices += count;
      growByGeometryBox(box, object);
    }
  });
  if (box.isEmpty()) box.set(new Vector3(), new Vector3());
  return { counts: { ...counts, materials: materials.size, textures: textures.size }, box, meshes };
}

function kernelMesh(mesh) {
  const geometry = mesh.geometry;
  return {
    positions: flatPositions(geometry.getAttribute('position'), { copy: false }),
    indices: indexEntries(geometry),
    matrix: mesh.matrixWorld.elements,
  };
}

/**
 * `ModelStats` of the visible objects under `root` (an object counts when it and its
 * ancestors are visible). Lengths are in model units. Without a loaded kernel the exact pass
 * cannot run, and the record is marked for the background worker like a large model.
 */
export function computeModelStats(root) {
  root.updateWorldMatrix(true, true);
  const { counts, box, meshes } = survey(root);
  const base = { ...counts, ...extents(box) };

  if (counts.triangles > EXACT_PASS_TRIANGLE_LIMIT || (counts.triangles > 0 && !isKernelLoaded())) {
    return {
      ...base, surfaceArea: 0, volume: 0, isWatertight: null, openEdges: null, nonManifoldEdges: null,
      topologySkipped: counts.triangles > TOPOLOGY_SKIP_TRIANGLES, statsComputing: true,
    };
  }

  const exact = counts.triangles > 0 ? exactMeshStats(base.diagonal, meshes.map(kernelMesh)) : null;
  const exactBox = exact?.box && counts.points === 0 && counts.lines === 0 ? exact.box : null;
  const shown = exactBox
    ? extents(new Box3(new Vector3().fromArray(exactBox.min), new Vector3().fromArray(exactBox.max)))
    : {};
  const topology = exact?.topologyValid
    ? {
      isWatertight: exact.openEdges === 0 && exact.nonManifoldEdges === 0 && exact.edges > 0,
      openEdges: exact.openEdges,
      nonManifoldEdges: exact.nonManifoldEdges,
    }
    : { isWatertight: null, openEdges: null, nonManifoldEdges: null };
  return {
    ...base, ...shown,
    surfaceArea: exact?.surfaceArea ?? 0,
    volume: Math.abs(exact?.signedVolume ?? 0),
    ...topology,
    topologySkipped: false,
    statsComputing: false,
  };
}
