// The shading state of the Viewer: the mode the model is shown in, the matcap, double-sided
// display and the overlay switches. The mode has this one owner; everything else reads it
// through `getShadingMode`.

/** Every shading mode, in the order the shading selector lists them. */
export const SHADING_MODES = Object.freeze([
  'pbr', 'clay', 'solid-wire', 'wireframe', 'xray', 'normals', 'zebra', 'overhang',
  'thickness', 'deviation', 'skin-weights', 'uv-checker',
  'chan-albedo', 'chan-roughness', 'chan-metalness', 'chan-normal',
]);

// Modes that belong to one model's analysis and never carry over to the next model.
const ANALYSIS_SHADING_MODES = new Set(['deviation', 'skin-weights', 'thickness']);

export class Shading {
  constructor() {
    this.shadingMode = 'pbr';
    this.matcapId = 'kestrune';
    this.showEdges = false;
    this.doubleSided = true;
    this.toonOutlineEnabled = false;
  }

  getShadingMode() {
    return this.shadingMode;
  }

  /** Takes a known mode; any other text leaves the mode as it is. True when the mode was taken. */
  setShadingMode(mode) {
    if (!SHADING_MODES.includes(mode)) return false;
    this.shadingMode = mode;
    return true;
  }

  /** A new model is shown: CAD solids start with their edges drawn, analysis modes fall back to "pbr". */
  modelShown({ isCadSolid }) {
    this.showEdges = !!isCadSolid;
    if (ANALYSIS_SHADING_MODES.has(this.shadingMode)) this.shadingMode = 'pbr';
  }
}
