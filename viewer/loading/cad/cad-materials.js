// Materials of tessellated CAD meshes: the base material from the shape's colour and one
// material per distinct face colour.
import { Color, DoubleSide, LinearSRGBColorSpace, MeshStandardMaterial } from 'three';

const UNCOLOURED = '#9FB4CC';

/**
 * A colour from OpenCascade's components, or null when there are fewer than three finite ones.
 * Components above 1 mean a 0–255 scale; they are taken as linear values, as the renderer holds them.
 */
export function cadColor(components) {
  if (!components || components.length < 3) return null;
  let [r, g, b] = components;
  if (![r, g, b].every(Number.isFinite)) return null;
  if (r > 1 || g > 1 || b > 1) {
    r /= 255;
    g /= 255;
    b /= 255;
  }
  return new Color().setRGB(r, g, b, LinearSRGBColorSpace);
}

/** Colours are the same slot when their components agree to 4 decimals. */
export function cadColorKey(color) {
  return `${color.r.toFixed(4)} ${color.g.toFixed(4)} ${color.b.toFixed(4)}`;
}

/** Material of a coloured shape or face. */
export function cadColorMaterial(color) {
  return new MeshStandardMaterial({ color, roughness: 0.36, metalness: 0.16, side: DoubleSide });
}

/** The shape's base material: its colour, or the neutral CAD blue-grey when it has none. */
export function cadBaseMaterial(color) {
  if (color) return cadColorMaterial(color);
  return new MeshStandardMaterial({ color: UNCOLOURED, roughness: 0.38, metalness: 0.18, side: DoubleSide });
}
