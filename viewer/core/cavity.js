// The cavity term patched into a model's own lit materials: screen-space curvature darkens
// creases and brightens ridges. One shared strength uniform reaches every patched material, so
// a slider change needs no recompilation.
//
// The curvature is taken from the view-space position itself: with it a convex surface (its
// normal turning the way the surface goes) has positive curvature and is brightened as a
// ridge, a concave one negative and is darkened as a valley. Taken from the negated position,
// as one might read "the vector to the eye", the sign flips and a sphere turns dark while a
// bowl lights up.

export const DEFAULT_CAVITY_STRENGTH = 0.85;
export const MAX_CAVITY_STRENGTH = 1.5;
const CACHE_SUFFIX = 'cavity_v3';
const PATCHED_CLASSES = new Set(['MeshStandardMaterial', 'MeshPhysicalMaterial', 'MeshPhongMaterial']);

const CAVITY_TERM = /* glsl */ `
if (uCavityStrength > 0.001) {
  vec3 cavityP = -vViewPosition;
  vec3 cavityDpx = dFdx(cavityP);
  vec3 cavityDpy = dFdy(cavityP);
  vec3 cavityDnx = dFdx(normal);
  vec3 cavityDny = dFdy(normal);
  float cavityScale = max(length(cavityDpx) + length(cavityDpy), 0.000001);
  float cavityCurvature = (dot(cavityDpx, cavityDnx) + dot(cavityDpy, cavityDny)) / cavityScale;
  float cavityValley = clamp(-0.62 * cavityCurvature, 0.0, 1.0);
  float cavityRidge = clamp(0.45 * cavityCurvature, 0.0, 1.0);
  float cavityNdv = clamp(abs(dot(normal, normalize(cavityP))), 0.0, 1.0);
  float cavityGraze = mix(0.68, 1.0, pow(cavityNdv, 0.46));
  float cavityCs = clamp(uCavityStrength, 0.0, 1.5);
  outgoingLight *= mix(1.0, cavityGraze * (1.0 - 0.72 * cavityValley), cavityCs);
  outgoingLight += outgoingLight * 0.34 * cavityRidge * cavityCs;
}
#include <opaque_fragment>`;

export function createCavityUniform(value = DEFAULT_CAVITY_STRENGTH) {
  return { value };
}

export const clampCavityStrength = (value) => Math.min(MAX_CAVITY_STRENGTH, Math.max(0, Number(value) || 0));

/** Whether `material` is of a kind the cavity term is patched into. */
export const canEnhanceCavity = (material) => Boolean(material) && PATCHED_CLASSES.has(material.type);

/** Patches `material` once; true when it is (now or already) patched. */
export function enhanceCavity(material, strengthUniform) {
  if (!canEnhanceCavity(material)) return false;
  if (material.userData.__cavityEnhanced) return true;
  material.userData.__cavityEnhanced = true;
  const previousCompile = material.onBeforeCompile;
  const previousKey = material.customProgramCacheKey;
  material.onBeforeCompile = function onBeforeCompile(shader, renderer) {
    previousCompile.call(this, shader, renderer);
    shader.uniforms.uCavityStrength = strengthUniform;
    shader.fragmentShader = `uniform float uCavityStrength;\n${shader.fragmentShader.replace('#include <opaque_fragment>', CAVITY_TERM)}`;
  };
  material.customProgramCacheKey = function customProgramCacheKey() {
    const key = previousKey.call(this);
    return key ? `${key}_${CACHE_SUFFIX}` : CACHE_SUFFIX;
  };
  material.needsUpdate = true;
  return true;
}
