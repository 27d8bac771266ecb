// The geometry swap of the heatmap modes: a result gives chosen meshes a coloured geometry
// and material; while the mode is shown the mesh carries them, and leaving the mode gives
// every mesh back the geometry it had before. Results stay cached until dropped.

export const HEATMAP_MODES = Object.freeze(['thickness', 'deviation', 'skin-weights']);

export class HeatmapSwaps {
  constructor() {
    // mode -> { result: Map<mesh, { geometry, material }>, saved: Map<mesh, geometry> | null }
    this.entries = new Map();
  }

  has(mode) {
    return this.entries.has(mode);
  }

  isActive(mode) {
    return Boolean(this.entries.get(mode)?.saved);
  }

  /** Stores a result for `mode` (replacing, and undoing, any previous one). */
  set(mode, result) {
    if (!HEATMAP_MODES.includes(mode)) throw new TypeError(`«${mode}» — не режим тепловой карты.`);
    this.drop(mode);
    this.entries.set(mode, { result, saved: null });
  }

  /** Gives the result's meshes their coloured geometry and material; false without a result. */
  swapIn(mode) {
    const entry = this.entries.get(mode);
    if (!entry) return false;
    if (entry.saved) return true;
    entry.saved = new Map();
    for (const [mesh, { geometry, material }] of entry.result) {
      entry.saved.set(mesh, mesh.geometry);
      mesh.geometry = geometry;
      mesh.material = material;
    }
    return true;
  }

  /** Gives every swapped mesh of `mode` its geometry back; the result stays cached. */
  swapOut(mode) {
    const entry = this.entries.get(mode);
    if (!entry?.saved) return;
    for (const [mesh, geometry] of entry.saved) mesh.geometry = geometry;
    entry.saved = null;
  }

  /** Every mode other than `keep` is swapped out. */
  swapOutAllBut(keep) {
    for (const mode of this.entries.keys()) if (mode !== keep) this.swapOut(mode);
  }

  /** Swaps out and forgets the result of `mode`, disposing what it made. */
  drop(mode) {
    const entry = this.entries.get(mode);
    if (!entry) return;
    this.swapOut(mode);
    for (const { geometry, material } of entry.result.values()) {
      geometry?.dispose?.();
      material?.dispose?.();
    }
    this.entries.delete(mode);
  }

  dropAll() {
    for (const mode of [...this.entries.keys()]) this.drop(mode);
  }

  /** The materials the results carry (they follow double-sided display). */
  materials() {
    const out = [];
    for (const entry of this.entries.values()) for (const { material } of entry.result.values()) out.push(material);
    return out;
  }
}
