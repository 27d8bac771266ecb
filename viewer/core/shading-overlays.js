// The overlays drawn over the model: CAD feature edges, the wire mesh over the solid and the
// ink outline. Each item copies its mesh's placement (no automatic update), carries the mesh's
// uuid and takes the mesh's effective visibility.
import { BufferAttribute, BufferGeometry, LineSegments, Matrix4, Mesh } from 'three';
import { ensureNormals } from '../loading/stl/facet-normals.js';

export const EDGE_ANGLE_DEG = 26;
export const EDGE_ANGLE_LARGE_DEG = 38;
export const LARGE_MODEL_TRIANGLES = 150000;
const OUTLINE_WIDTH = 0.0042;
const DEFAULT_DIAGONAL = 10;

const scratch = new Matrix4();

export function meshesOf(root) {
  const meshes = [];
  root?.traverse((o) => {
    if (o.isMesh && o.geometry?.getAttribute?.('position')) meshes.push(o);
  });
  return meshes;
}

export function triangleCount(meshes) {
  let n = 0;
  for (const mesh of meshes) {
    const { geometry } = mesh;
    n += (geometry.index ? geometry.index.count : geometry.getAttribute('position').count) / 3;
  }
  return Math.floor(n);
}

export function isEffectivelyVisible(object) {
  for (let o = object; o; o = o.parent) if (!o.visible) return false;
  return true;
}

/** The mesh's placement relative to the overlay group (which sits beside the model root). */
function placeLike(item, mesh, group) {
  item.matrixAutoUpdate = false;
  mesh.updateWorldMatrix(true, false);
  group.updateWorldMatrix(true, false);
  item.matrix.copy(scratch.copy(group.matrixWorld).invert().multiply(mesh.matrixWorld));
  item.matrixWorldNeedsUpdate = true;
  item.userData.__sourceUuid = mesh.uuid;
  item.userData.__viewerHelper = true;
  item.visible = isEffectivelyVisible(mesh);
}

function clearGroup(group, disposeGeometry) {
  for (const child of [...group.children]) {
    group.remove(child);
    if (disposeGeometry) child.geometry?.dispose();
  }
}

export class ShadingOverlays {
  /**
   * @param {object} context
   * @param {object} context.groups edgeOverlayGroup, wireOverlayGroup, toonOutlineGroup
   * @param {object} context.materials the shared shading materials
   * @param {(geometry: BufferGeometry, angleDeg: number) => Promise<Float32Array>} context.featureEdges
   * @param {() => void} context.built the edges were added after their asynchronous build
   */
  constructor({ groups, materials, featureEdges, built = () => {} }) {
    this.groups = groups;
    this.built = built;
    this.materials = materials;
    this.featureEdges = featureEdges;
    this.edgesBuilt = false;
    this.wireBuilt = false;
    this.edgeBuild = 0;
    this.edgesPending = null;
  }

  /** The edges, or null while they are being built; builds them once per model state. */
  ensureEdges(root) {
    if (this.edgesBuilt || this.edgesPending) return this.edgesPending;
    const build = ++this.edgeBuild;
    const meshes = meshesOf(root);
    const angle = triangleCount(meshes) > LARGE_MODEL_TRIANGLES ? EDGE_ANGLE_LARGE_DEG : EDGE_ANGLE_DEG;
    const group = this.groups.edgeOverlayGroup;
    this.edgesPending = (async () => {
      const items = [];
      for (const mesh of meshes) {
        const positions = await this.featureEdges(mesh.geometry, angle);
        if (build !== this.edgeBuild) return false;
        if (!positions?.length) continue;
        const geometry = new BufferGeometry();
        geometry.setAttribute('position', new BufferAttribute(positions, 3));
        const lines = new LineSegments(geometry, this.materials.edges);
        placeLike(lines, mesh, group);
        items.push(lines);
      }
      if (build !== this.edgeBuild) {
        for (const item of items) item.geometry.dispose();
        return false;
      }
      if (items.length) group.add(...items);
      this.edgesBuilt = true;
      this.edgesPending = null;
      this.built();
      return true;
    })();
    this.edgesPending.catch((error) => {
      if (build === this.edgeBuild) this.edgesPending = null;
      console.error(error);
    });
    return this.edgesPending;
  }

  setEdgesShown(root, on) {
    this.groups.edgeOverlayGroup.visible = Boolean(on);
    if (on && root) this.ensureEdges(root);
  }

  syncWire(root, on) {
    const group = this.groups.wireOverlayGroup;
    group.visible = Boolean(on);
    if (!on || !root || this.wireBuilt) return;
    for (const mesh of meshesOf(root)) {
      const wire = new Mesh(mesh.geometry, this.materials.wireOverlay);
      placeLike(wire, mesh, group);
      group.add(wire);
    }
    this.wireBuilt = true;
  }

  /** Rebuilds the outline over the effectively visible meshes (or clears it when off). */
  rebuildOutline(root, on, { diagonal, userScale }) {
    const group = this.groups.toonOutlineGroup;
    clearGroup(group, false);
    if (!on || !root) return;
    const d = Math.max(Number.isFinite(diagonal) ? diagonal : DEFAULT_DIAGONAL, 0.01);
    this.materials.outline.uniforms.uThickness.value = (d * OUTLINE_WIDTH) / Math.max(userScale, 0.00001);
    for (const mesh of meshesOf(root)) {
      if (!isEffectivelyVisible(mesh)) continue;
      ensureNormals(mesh.geometry);
      const hull = new Mesh(mesh.geometry, this.materials.outline);
      placeLike(hull, mesh, group);
      group.add(hull);
    }
  }

  /** Every edge and wire item takes the effective visibility of its mesh. */
  syncVisibility(root) {
    const byUuid = new Map(meshesOf(root).map((m) => [m.uuid, m]));
    for (const group of [this.groups.edgeOverlayGroup, this.groups.wireOverlayGroup]) {
      for (const item of group.children) {
        const mesh = byUuid.get(item.userData.__sourceUuid);
        item.visible = Boolean(mesh) && isEffectivelyVisible(mesh);
      }
    }
  }

  /** Drops the edge and wire overlays; they are built again when next shown. */
  drop() {
    this.edgeBuild += 1;
    this.edgesPending = null;
    this.edgesBuilt = false;
    this.wireBuilt = false;
    clearGroup(this.groups.edgeOverlayGroup, true);
    clearGroup(this.groups.wireOverlayGroup, false);
  }

  clear() {
    this.drop();
    clearGroup(this.groups.toonOutlineGroup, false);
  }
}
