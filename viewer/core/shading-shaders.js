// The three shader materials of the shading modes and overlays: the overhang check for 3D
// printing, the zebra stripes of surface continuity and the ink outline (an inverted hull).
// All three honour the renderer's clipping planes; their colours are written as shown. On a mesh
// drawn flat (FLAT_SHADED: a soup without normals) the overhang and zebra take each facet's
// normal from its corners, which faces the viewer as a turned back-face normal does.
import { BackSide, Color, DoubleSide, ShaderMaterial } from 'three';

const CLIPPED_VERTEX = /* glsl */ `
#include <common>
#include <clipping_planes_pars_vertex>
varying vec3 vViewNormal;
varying vec3 vViewPosition;
varying vec3 vWorldPosition;
void main() {
  vec4 worldPosition = modelMatrix * vec4(position, 1.0);
  vWorldPosition = worldPosition.xyz;
  vec4 mvPosition = viewMatrix * worldPosition;
  vViewPosition = mvPosition.xyz;
  #ifndef FLAT_SHADED
  vViewNormal = normalize(normalMatrix * normal);
  #endif
  gl_Position = projectionMatrix * mvPosition;
  #include <clipping_planes_vertex>
}`;

const OVERHANG_FRAGMENT = /* glsl */ `
uniform float uThresholdSin;
uniform float uMinY;
uniform float uFloorEps;
varying vec3 vViewNormal;
varying vec3 vViewPosition;
varying vec3 vWorldPosition;
#include <clipping_planes_pars_fragment>
void main() {
  #include <clipping_planes_fragment>
  #ifdef FLAT_SHADED
  vec3 vn = normalize(cross(dFdx(vViewPosition), dFdy(vViewPosition)));
  #else
  vec3 vn = normalize(vViewNormal);
  if (!gl_FrontFacing) vn = -vn;
  #endif
  // The view rotation is orthonormal: multiplying from the left applies its inverse.
  vec3 wn = normalize((vec4(vn, 0.0) * viewMatrix).xyz);
  float light = 0.32 + 0.68 * max(dot(vn, normalize(vec3(0.45, 0.65, 0.72))), 0.0);
  float down = -wn.y;
  bool onBed = vWorldPosition.y <= uMinY + uFloorEps;
  vec3 colour = vec3(0.45, 0.50, 0.58) * light;
  float warnFrom = 0.72 * uThresholdSin;
  if (!onBed && down > warnFrom) {
    float warn = smoothstep(warnFrom, uThresholdSin, down);
    float crit = smoothstep(uThresholdSin, min(0.98, uThresholdSin + 0.25), down);
    vec3 amber = vec3(0.96, 0.68, 0.14) * (0.45 + 0.55 * light);
    vec3 red = vec3(0.94, 0.22, 0.22) * (0.50 + 0.50 * light);
    colour = mix(colour, mix(amber, red, crit), warn);
  }
  gl_FragColor = vec4(colour, 1.0);
}`;

const ZEBRA_FRAGMENT = /* glsl */ `
uniform float uBands;
varying vec3 vViewNormal;
varying vec3 vViewPosition;
varying vec3 vWorldPosition;
#include <clipping_planes_pars_fragment>
void main() {
  #include <clipping_planes_fragment>
  #ifdef FLAT_SHADED
  vec3 n = normalize(cross(dFdx(vViewPosition), dFdy(vViewPosition)));
  #else
  vec3 n = normalize(vViewNormal);
  if (!gl_FrontFacing) n = -n;
  #endif
  vec3 v = normalize(-vViewPosition);
  vec3 r = reflect(-v, n);
  float coord = (0.88 * r.y + 0.24 * r.x) * uBands;
  float wave = sin(3.141592653589793 * coord);
  float w = max(fwidth(wave), 0.001);
  float stripe = smoothstep(-w, w, wave);
  float fresnel = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 2.5);
  vec3 colour = mix(vec3(0.08, 0.09, 0.11), vec3(0.92, 0.95, 0.99), stripe);
  colour = mix(colour, vec3(0.42, 0.62, 0.88), 0.22 * fresnel);
  gl_FragColor = vec4(colour, 1.0);
}`;

const OUTLINE_VERTEX = /* glsl */ `
#include <common>
#include <clipping_planes_pars_vertex>
uniform float uThickness;
void main() {
  vec3 pushed = position + normalize(normal) * uThickness;
  vec4 mvPosition = modelViewMatrix * vec4(pushed, 1.0);
  gl_Position = projectionMatrix * mvPosition;
  #include <clipping_planes_vertex>
}`;

const OUTLINE_FRAGMENT = /* glsl */ `
uniform vec3 uColor;
#include <clipping_planes_pars_fragment>
void main() {
  #include <clipping_planes_fragment>
  gl_FragColor = vec4(uColor, 1.0);
}`;

export const OVERHANG_DEFAULT_ANGLE_DEG = 45;
export const ZEBRA_BANDS = 18;

export function createOverhangMaterial(angleDeg = OVERHANG_DEFAULT_ANGLE_DEG) {
  return new ShaderMaterial({
    name: 'overhang',
    uniforms: {
      uThresholdSin: { value: Math.sin((angleDeg * Math.PI) / 180) },
      uMinY: { value: 0 },
      uFloorEps: { value: 0.05 },
    },
    vertexShader: CLIPPED_VERTEX,
    fragmentShader: OVERHANG_FRAGMENT,
    side: DoubleSide,
    clipping: true,
  });
}

export function createZebraMaterial(bands = ZEBRA_BANDS) {
  return new ShaderMaterial({
    name: 'zebra',
    uniforms: { uBands: { value: bands } },
    vertexShader: CLIPPED_VERTEX,
    fragmentShader: ZEBRA_FRAGMENT,
    side: DoubleSide,
    clipping: true,
  });
}

export function createOutlineMaterial() {
  return new ShaderMaterial({
    name: 'ink-outline',
    uniforms: { uColor: { value: new Color('#090b10') }, uThickness: { value: 0.01 } },
    vertexShader: OUTLINE_VERTEX,
    fragmentShader: OUTLINE_FRAGMENT,
    side: BackSide,
    clipping: true,
  });
}
