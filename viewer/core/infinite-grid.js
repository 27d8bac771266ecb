// Floor grid drawn by its own shader: minor and major lines that keep one pixel wide at any
// distance, red X and blue Z axis lines, faded out radially, with a 1-2-5 step that follows
// the viewing distance.
import { Color, DoubleSide, Mesh, PlaneGeometry, ShaderMaterial } from 'three';
import { formatLength } from '../base/formatters.js';

const STEP_CHANGE_EPSILON = 1e-9;

const vertexShader = /* glsl */ `
varying vec2 vFloor;
void main() {
  vec4 world = modelMatrix * vec4(position, 1.0);
  vFloor = world.xz;
  gl_Position = projectionMatrix * viewMatrix * world;
}`;

const fragmentShader = /* glsl */ `
uniform float uStep;
uniform float uFadeRadius;
uniform float uOpacity;
uniform vec3 uMinorColor;
uniform vec3 uMajorColor;
uniform vec3 uAxisXColor;
uniform vec3 uAxisZColor;
varying vec2 vFloor;

float lineStrength(vec2 p, float spacing) {
  vec2 q = p / spacing;
  vec2 g = abs(fract(q - 0.5) - 0.5) / max(fwidth(q), vec2(0.00001));
  return 1.0 - min(min(g.x, g.y), 1.0);
}

void main() {
  float fade = exp(-pow(length(vFloor) / uFadeRadius, 1.85));
  if (fade < 0.004) discard;
  float minor = 0.45 * lineStrength(vFloor, uStep);
  float major = 0.92 * lineStrength(vFloor, 10.0 * uStep);
  vec2 width = max(fwidth(vFloor), vec2(0.00001));
  float ax = 1.0 - min(abs(vFloor.y) / (1.45 * width.y), 1.0);
  float az = 1.0 - min(abs(vFloor.x) / (1.45 * width.x), 1.0);
  vec3 color = uMinorColor;
  float alpha = minor;
  if (major > minor) {
    color = mix(uMinorColor, uMajorColor, major);
    alpha = max(alpha, major);
  }
  if (ax > 0.01) {
    color = mix(color, uAxisXColor, ax);
    alpha = max(alpha, 0.95 * ax);
  }
  if (az > 0.01) {
    color = mix(color, uAxisZColor, az);
    alpha = max(alpha, 0.95 * az);
  }
  alpha *= fade * uOpacity;
  if (alpha < 0.005) discard;
  gl_FragColor = vec4(color, alpha);
  #include <colorspace_fragment>
}`;

/** Grid spacing in scene units for a viewing distance: the 1-2-5 value at or below distance / 26. */
export function adaptiveGridStep(distance) {
  const raw = Math.max(distance / 26, 0.0001);
  const power = 10 ** Math.floor(Math.log10(raw));
  const mantissa = raw / power;
  if (mantissa >= 5) return 5 * power;
  if (mantissa >= 2) return 2 * power;
  return power;
}

export class InfiniteGrid {
  constructor() {
    this.step = 10;
    this.uniforms = {
      uStep: { value: 10 },
      uFadeRadius: { value: 120 },
      uOpacity: { value: 0.72 },
      uMinorColor: { value: new Color(0x3A3E46) },
      uMajorColor: { value: new Color(0x5A606C) },
      uAxisXColor: { value: new Color(0xD9534F) },
      uAxisZColor: { value: new Color(0x4B8EF5) },
    };
    const geometry = new PlaneGeometry(2, 2).rotateX(-Math.PI / 2);
    const material = new ShaderMaterial({
      uniforms: this.uniforms, vertexShader, fragmentShader,
      transparent: true, side: DoubleSide, depthWrite: false, toneMapped: false,
    });
    this.mesh = new Mesh(geometry, material);
    this.mesh.frustumCulled = false;
    this.mesh.renderOrder = -10;
    this.mesh.userData.__viewerHelper = true;
    this.label = '';
    this.labelStep = NaN;
    this.labelDisplayUnit = '';
    this.labelSourceUnit = '';
  }

  setExtent(e) {
    const size = Math.max(14 * e, 20);
    this.mesh.scale.set(size, 1, size);
    this.mesh.position.y = -0.0005 * e;
    this.uniforms.uFadeRadius.value = Math.max(3.4 * e, 6);
  }

  setTheme(minor, major, light) {
    this.uniforms.uMinorColor.value.setHex(minor);
    this.uniforms.uMajorColor.value.setHex(major);
    this.uniforms.uOpacity.value = light ? 0.65 : 0.74;
  }

  /** Adapts the step to the viewing distance and returns the label; the text is rebuilt only on change. */
  updateAdaptiveStep(distance, displayUnit, sourceUnit) {
    const step = adaptiveGridStep(distance);
    if (Math.abs(step - this.step) > STEP_CHANGE_EPSILON) {
      this.step = step;
      this.uniforms.uStep.value = step;
    }
    if (this.step !== this.labelStep || displayUnit !== this.labelDisplayUnit || sourceUnit !== this.labelSourceUnit) {
      this.labelStep = this.step;
      this.labelDisplayUnit = displayUnit;
      this.labelSourceUnit = sourceUnit;
      this.label = `Сетка: ${formatLength(this.step, displayUnit, sourceUnit)}`;
    }
    return this.label;
  }

  dispose() {
    this.mesh.geometry.dispose();
    this.mesh.material.dispose();
    this.mesh.removeFromParent();
  }
}
