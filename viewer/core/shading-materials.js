// The shared materials of the shading modes and overlays, made once by the Viewer and never
// disposed with a model, with their studio-theme colours.
import {
  DoubleSide, FrontSide, LineBasicMaterial, MeshBasicMaterial, MeshMatcapMaterial, MeshNormalMaterial,
  MeshPhysicalMaterial,
} from 'three';
import { createOutlineMaterial, createOverhangMaterial, createZebraMaterial } from './shading-shaders.js';

// Colours of the wire, edge and outline materials: at start, under a dark and a light studio.
const THEME_COLOURS = Object.freeze({
  start: { wireOnly: 0x58A6FF, wireOverlay: [0x16171A, 0.24], edges: [0x121418, 0.65], outline: '#090b10' },
  dark: { wireOnly: 0x58A6FF, wireOverlay: [0xE2E8F0, 0.22], edges: [0x0F1218, 0.65], outline: '#05070a' },
  light: { wireOnly: 0x0284C7, wireOverlay: [0x1E293B, 0.2], edges: [0x1E293B, 0.55], outline: '#0f172a' },
});

/**
 * The materials every mode shares; `sided` lists those that follow double-sided display. The
 * matcap material gets its texture from the Shading when it is first shown (computing one takes
 * a fifth of a second).
 */
export function createShadingMaterials() {
  const materials = {
    matcap: new MeshMatcapMaterial({ side: DoubleSide }),
    xray: new MeshPhysicalMaterial({
      color: 0x58A6FF, roughness: 0.2, metalness: 0.1, transparent: true, opacity: 0.26, depthWrite: false, side: DoubleSide,
    }),
    normal: new MeshNormalMaterial({ side: DoubleSide }),
    wireOnly: new MeshBasicMaterial({ wireframe: true, side: DoubleSide }),
    wireOverlay: new MeshBasicMaterial({
      wireframe: true, transparent: true, depthTest: true, polygonOffset: true, polygonOffsetFactor: -1, polygonOffsetUnits: -1,
    }),
    edges: new LineBasicMaterial({ transparent: true }),
    overhang: createOverhangMaterial(),
    zebra: createZebraMaterial(),
    outline: createOutlineMaterial(),
  };
  applyThemeColours(materials, 'start');
  return materials;
}

/** `theme`: "start", "dark" or "light". */
export function applyThemeColours(materials, theme) {
  const colours = THEME_COLOURS[theme];
  materials.wireOnly.color.setHex(colours.wireOnly);
  materials.wireOverlay.color.setHex(colours.wireOverlay[0]);
  materials.wireOverlay.opacity = colours.wireOverlay[1];
  materials.edges.color.setHex(colours.edges[0]);
  materials.edges.opacity = colours.edges[1];
  materials.outline.uniforms.uColor.value.set(colours.outline);
}

/** The shared materials whose side follows double-sided display. */
export function sidedMaterials(materials) {
  return [materials.matcap, materials.normal, materials.xray, materials.wireOnly, materials.overhang, materials.zebra];
}

export const sideFor = (doubleSided) => (doubleSided ? DoubleSide : FrontSide);
