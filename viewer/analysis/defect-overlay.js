// The defect overlay: runs "defects" on the heavy-geometry worker over the visible meshes and
// draws the open edges (red-pink) and non-manifold edges (yellow) over everything in world
// coordinates, in the group "__defectOverlay"; one region at a time can be highlighted. After
// a repair it briefly shows what changed ("__repairHighlight"): filled holes green, flipped
// triangles blue, holes left open in the open-edge colour.
import {
  BufferAttribute, BufferGeometry, DoubleSide, Group, LineBasicMaterial, LineSegments, Mesh, MeshBasicMaterial,
} from 'three';
import { analysisDiagonal, serializeMeshesForWorker } from './worker-mesh-records.js';

const OPEN_COLOR = 0xff2e63;
const NON_MANIFOLD_COLOR = 0xfacc15;
const HIGHLIGHT_COLOR = 0xffffff;
const FILLED_COLOR = 0x22c55e;
const FLIPPED_COLOR = 0x38bdf8;
export const REPAIR_FLASH_MS = 6000;

function lines(positions, color, renderOrder) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(positions, 3));
  const material = new LineBasicMaterial({ color, depthTest: false, transparent: true, opacity: 0.92 });
  const segments = new LineSegments(geometry, material);
  segments.renderOrder = renderOrder;
  segments.userData.__viewerHelper = true;
  return segments;
}

function triangles(positions, color, renderOrder) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(positions, 3));
  const material = new MeshBasicMaterial({
    color, side: DoubleSide, depthTest: false, transparent: true, opacity: 0.6,
  });
  const mesh = new Mesh(geometry, material);
  mesh.renderOrder = renderOrder;
  mesh.userData.__viewerHelper = true;
  return mesh;
}

function disposeGroup(scene, g) {
  scene.remove(g);
  g.traverse((o) => { o.geometry?.dispose(); o.material?.dispose(); });
}

// Edges (6 floats each) of `positions` whose region number is `region`.
function regionEdges(positions, regionOf, region) {
  const out = [];
  regionOf.forEach((r, e) => { if (r === region) out.push(...positions.subarray(6 * e, 6 * e + 6)); });
  return Float32Array.from(out);
}

export function visibleMeshes(root) {
  const meshes = [];
  root?.updateWorldMatrix(true, true);
  root?.traverseVisible((o) => {
    if (o.isMesh && (o.geometry?.getAttribute?.('position')?.count ?? 0) >= 3) meshes.push(o);
  });
  return meshes;
}

/**
 * ctx: { scene, getRoot(), getDiagonal(), client (heavy-geometry client), invalidate() (asks
 * for a frame when the overlay changes on its own) }
 */
export function createDefectOverlay({ scene, getRoot, getDiagonal, client, invalidate = () => {} }) {
  let group = null;
  let report = null;
  let highlight = null;
  let flash = null;
  let flashTimer = null;

  function clearDefectOverlay() {
    if (!group) return;
    disposeGroup(scene, group);
    group = null;
    highlight = null;
    report = null;
  }

  function clearRepairFlash() {
    clearTimeout(flashTimer);
    if (!flash) return;
    disposeGroup(scene, flash);
    flash = null;
    invalidate();
  }

  /**
   * Shows for `ms` what a repair changed: filled and flipped triangles (world, 9 floats each)
   * and the edges of holes left open (world, 6 floats each). Returns whether anything is shown.
   */
  function flashRepairChanges({ filled, flipped, openEdges }, ms = REPAIR_FLASH_MS) {
    clearRepairFlash();
    if (!filled.length && !flipped.length && !openEdges.length) return false;
    flash = new Group();
    flash.name = '__repairHighlight';
    flash.userData.__viewerHelper = true;
    if (filled.length) flash.add(triangles(filled, FILLED_COLOR, 953));
    if (flipped.length) flash.add(triangles(flipped, FLIPPED_COLOR, 954));
    if (openEdges.length) flash.add(lines(openEdges, OPEN_COLOR, 955));
    scene.add(flash);
    invalidate();
    flashTimer = setTimeout(clearRepairFlash, ms);
    return true;
  }

  const none = { openEdges: 0, nonManifoldEdges: 0 };

  /** enable false only removes the overlay; returns the counts (and the rest of the report). */
  async function toggleDefectOverlayAsync(enable, onProgress) {
    clearDefectOverlay();
    if (!enable) return { ...none };
    const root = getRoot();
    const meshes = visibleMeshes(root);
    if (!root || meshes.length === 0) return { ...none };
    const result = await client.runDefects(serializeMeshesForWorker(meshes), analysisDiagonal(getDiagonal()), onProgress);
    if (getRoot() !== root) return { ...none };
    group = new Group();
    group.name = '__defectOverlay';
    group.userData.__viewerHelper = true;
    if (result.openEdges > 0) group.add(lines(result.openPositions, OPEN_COLOR, 950));
    if (result.nonManifoldEdges > 0) group.add(lines(result.nmPositions, NON_MANIFOLD_COLOR, 951));
    scene.add(group);
    report = result;
    return result;
  }

  /** Highlights region i of the last report (null: none); returns its box { min, max } or null. */
  function highlightRegion(i) {
    if (highlight) {
      group?.remove(highlight);
      highlight.geometry.dispose();
      highlight.material.dispose();
      highlight = null;
    }
    const region = report?.regions?.[i];
    if (!group || !region) return null;
    const edges = region.kind === 'open'
      ? regionEdges(report.openPositions, report.openRegion, i)
      : regionEdges(report.nmPositions, report.nmRegion, i);
    highlight = lines(edges, HIGHLIGHT_COLOR, 952);
    highlight.material.opacity = 1;
    group.add(highlight);
    return { min: region.min, max: region.max };
  }

  return {
    toggleDefectOverlayAsync,
    clearDefectOverlay,
    highlightRegion,
    flashRepairChanges,
    clearRepairFlash,
    getRepairFlash: () => flash,
    getDefectsVisible: () => group !== null,
    getReport: () => report,
  };
}
