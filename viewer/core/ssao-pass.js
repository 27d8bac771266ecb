// Screen-space ambient occlusion multiplied over the finished frame: a depth pre-pass of the
// model, 16 hemisphere samples per pixel into a half-resolution buffer, then a 5 × 5 bilateral
// blur composited by multiplication. Never darker than 0.22 of the colour.
import {
  CustomBlending, DepthTexture, DoubleSide, LinearFilter, Matrix4, Mesh, MeshBasicMaterial, NearestFilter,
  OneFactor, OrthographicCamera, PlaneGeometry, ShaderMaterial, UnsignedIntType, Vector2, Vector4,
  WebGLRenderTarget, ZeroFactor, DstColorFactor, AddEquation,
} from 'three';

export const DEFAULT_SSAO_INTENSITY = 0.72;
export const MAX_SSAO_INTENSITY = 1.5;
export const AO_FLOOR = 0.22;
const MIN_INTENSITY = 0.01;

const QUAD_VERTEX = /* glsl */ `
varying vec2 vUv;
void main() {
  vUv = uv;
  gl_Position = vec4(position.xy, 0.0, 1.0);
}`;

const AO_FRAGMENT = /* glsl */ `
uniform sampler2D tDepth;
uniform mat4 uInverseProjection;
uniform mat4 uProjection;
uniform vec2 uResolution;
uniform float uRadius;
uniform float uIntensity;
varying vec2 vUv;
vec3 viewPositionAt(vec2 uv, float depth) {
  vec4 v = uInverseProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
  return v.xyz / v.w;
}
vec3 viewPositionAt(vec2 uv) { return viewPositionAt(uv, texture2D(tDepth, uv).r); }
float hash(vec2 p) {
  vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
void main() {
  float depth = texture2D(tDepth, vUv).r;
  if (depth >= 0.99995) { gl_FragColor = vec4(1.0); return; }
  vec3 P = viewPositionAt(vUv, depth);
  vec2 px = vec2(1.0 / uResolution.x, 0.0);
  vec2 py = vec2(0.0, 1.0 / uResolution.y);
  vec3 right = viewPositionAt(vUv + px), left = viewPositionAt(vUv - px);
  vec3 up = viewPositionAt(vUv + py), down = viewPositionAt(vUv - py);
  vec3 dx = abs(right.z - P.z) < abs(P.z - left.z) ? right - P : P - left;
  vec3 dy = abs(up.z - P.z) < abs(P.z - down.z) ? up - P : P - down;
  vec3 N = normalize(cross(dx, dy) + vec3(0.0, 0.0, 0.00001));
  vec3 axis = abs(N.z) < 0.99 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
  vec3 T = normalize(cross(axis, N));
  vec3 B = cross(N, T);
  float rho = 6.283185307179586 * hash(gl_FragCoord.xy);
  float bias = 0.045 * uRadius;
  float sum = 0.0;
  for (int i = 0; i < 16; i++) {
    float f = (float(i) + 0.5) / 16.0;
    float r = sqrt(f) * uRadius;
    float theta = 2.3999632 * float(i) + rho;
    float h = 0.18 + 0.82 * fract(3.7 * f + 0.159 * rho);
    float s = sqrt(1.0 - h * h);
    vec3 S = P + (T * (cos(theta) * s) + B * (sin(theta) * s) + N * h) * r;
    vec4 clip = uProjection * vec4(S, 1.0);
    vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) continue;
    float sampleDepth = texture2D(tDepth, uv).r;
    if (sampleDepth >= 0.99995) continue;
    vec3 Q = viewPositionAt(uv, sampleDepth);
    if (Q.z - S.z > bias) sum += smoothstep(0.0, 1.0, uRadius / (abs(P.z - Q.z) + 0.00001));
  }
  float ao = clamp(1.0 - sum / 16.0 * uIntensity, ${AO_FLOOR}, 1.0);
  gl_FragColor = vec4(ao, ao, ao, 1.0);
}`;

const BLUR_FRAGMENT = /* glsl */ `
uniform sampler2D tDepth;
uniform sampler2D tAO;
uniform vec2 uResolution;
varying vec2 vUv;
void main() {
  float centre = texture2D(tDepth, vUv).r;
  if (centre >= 0.99995) { gl_FragColor = vec4(1.0); return; }
  vec2 texel = vec2(2.0 / uResolution.x, 2.0 / uResolution.y);
  float sum = 0.0;
  float weights = 0.0;
  for (int y = -2; y <= 2; y++) {
    for (int x = -2; x <= 2; x++) {
      vec2 uv = clamp(vUv + vec2(float(x), float(y)) * texel, 0.001, 0.999);
      float w = exp(-0.25 * float(x * x + y * y)) * exp(-240.0 * abs(texture2D(tDepth, uv).r - centre));
      sum += texture2D(tAO, uv).r * w;
      weights += w;
    }
  }
  float result = weights <= 0.0001 ? 1.0 : sum / weights;
  gl_FragColor = vec4(vec3(result), 1.0);
}`;

const clampIntensity = (value) => Math.min(MAX_SSAO_INTENSITY, Math.max(0, Number(value) || 0));

export class SsaoPass {
  constructor(width, height) {
    this.enabled = true;
    this.intensity = DEFAULT_SSAO_INTENSITY;
    const depthTexture = new DepthTexture(1, 1, UnsignedIntType);
    depthTexture.minFilter = NearestFilter;
    depthTexture.magFilter = NearestFilter;
    this.depthTarget = new WebGLRenderTarget(1, 1, {
      depthTexture, depthBuffer: true, stencilBuffer: false, minFilter: NearestFilter, magFilter: NearestFilter,
    });
    this.aoTarget = new WebGLRenderTarget(1, 1, { depthBuffer: false, minFilter: LinearFilter, magFilter: LinearFilter });
    this.depthMaterial = new MeshBasicMaterial({ colorWrite: false, depthWrite: true, depthTest: true, side: DoubleSide });
    this.aoMaterial = new ShaderMaterial({
      uniforms: {
        tDepth: { value: depthTexture }, uInverseProjection: { value: new Matrix4() }, uProjection: { value: new Matrix4() },
        uResolution: { value: new Vector2(1, 1) }, uRadius: { value: 1 }, uIntensity: { value: this.intensity },
      },
      vertexShader: QUAD_VERTEX, fragmentShader: AO_FRAGMENT, depthTest: false, depthWrite: false,
    });
    this.blurMaterial = new ShaderMaterial({
      uniforms: { tDepth: { value: depthTexture }, tAO: { value: this.aoTarget.texture }, uResolution: { value: new Vector2(1, 1) } },
      vertexShader: QUAD_VERTEX, fragmentShader: BLUR_FRAGMENT, depthTest: false, depthWrite: false, transparent: true,
      blending: CustomBlending, blendEquation: AddEquation, blendSrc: DstColorFactor, blendDst: ZeroFactor,
      blendEquationAlpha: AddEquation, blendSrcAlpha: ZeroFactor, blendDstAlpha: OneFactor,
    });
    this.quad = new Mesh(new PlaneGeometry(2, 2), this.aoMaterial);
    this.quad.frustumCulled = false;
    this.quadCamera = new OrthographicCamera(-1, 1, 1, -1, 0, 1);
    this.savedViewport = new Vector4();
    this.savedScissor = new Vector4();
    this.setSize(width, height);
  }

  /** Sets `enabled`; a given intensity is clamped to 0..1.5. */
  set(enabled, intensity) {
    this.enabled = Boolean(enabled);
    if (intensity !== undefined) this.intensity = clampIntensity(intensity);
  }

  /** Drawing-buffer size: the depth target follows it, the AO target half of it. */
  setSize(width, height) {
    const w = Math.max(1, Math.floor(width));
    const h = Math.max(1, Math.floor(height));
    this.depthTarget.setSize(w, h);
    this.aoTarget.setSize(Math.max(1, w >> 1), Math.max(1, h >> 1));
    this.aoMaterial.uniforms.uResolution.value.set(w, h);
    this.blurMaterial.uniforms.uResolution.value.set(w, h);
  }

  /** Whether a render would draw anything. */
  isActive() {
    return this.enabled && this.intensity > MIN_INTENSITY;
  }

  /**
   * Multiplies occlusion over what `renderer` has drawn of `scene`. `hidden` are the groups
   * left out of the depth pre-pass; `clippingPlanes` the planes cutting the model away; with
   * `depthDrawn` the pre-pass was already drawn for this view (see renderDepth).
   */
  render(renderer, scene, camera, diagonal, hidden = [], clippingPlanes = [], { depthDrawn = false } = {}) {
    if (!this.isActive()) return false;
    // The frame's draw counts stay those of the main pass.
    const { info } = renderer;
    const counted = { ...info.render };
    const autoReset = info.autoReset;
    info.autoReset = false;
    const previousTarget = renderer.getRenderTarget();
    const previousAutoClear = renderer.autoClear;
    const previousScissorTest = renderer.getScissorTest();
    renderer.getViewport(this.savedViewport);
    renderer.getScissor(this.savedScissor);
    if (!depthDrawn) this.drawDepth(renderer, scene, camera, hidden, clippingPlanes, true);

    const u = this.aoMaterial.uniforms;
    u.uProjection.value.copy(camera.projectionMatrix);
    u.uInverseProjection.value.copy(camera.projectionMatrixInverse);
    u.uRadius.value = Math.max(0.042 * diagonal, 0.0001);
    u.uIntensity.value = this.intensity;
    this.quad.material = this.aoMaterial;
    renderer.setRenderTarget(this.aoTarget);
    renderer.render(this.quad, this.quadCamera);

    this.quad.material = this.blurMaterial;
    renderer.setRenderTarget(previousTarget);
    renderer.setViewport(this.savedViewport);
    renderer.setScissor(this.savedScissor);
    renderer.setScissorTest(previousScissorTest);
    renderer.autoClear = false;
    renderer.render(this.quad, this.quadCamera);
    renderer.autoClear = previousAutoClear;
    Object.assign(info.render, counted);
    info.autoReset = autoReset;
    return true;
  }

  /**
   * Draws the depth pre-pass of what is shown of `scene` (a frame of a huge model draws it in
   * pieces: `clear` only for the first); leaves the render target and viewport as they were.
   */
  renderDepth(renderer, scene, camera, hidden = [], clippingPlanes = [], clear = true) {
    if (!this.isActive()) return;
    const previousTarget = renderer.getRenderTarget();
    const previousScissorTest = renderer.getScissorTest();
    const { autoClear } = renderer;
    renderer.getViewport(this.savedViewport);
    renderer.getScissor(this.savedScissor);
    this.drawDepth(renderer, scene, camera, hidden, clippingPlanes, clear);
    renderer.setRenderTarget(previousTarget);
    renderer.setViewport(this.savedViewport);
    renderer.setScissor(this.savedScissor);
    renderer.setScissorTest(previousScissorTest);
    renderer.autoClear = autoClear;
  }

  drawDepth(renderer, scene, camera, hidden, clippingPlanes, clear) {
    const previousShadowUpdate = renderer.shadowMap.autoUpdate;
    const visibility = hidden.map((group) => group.visible);
    for (const group of hidden) group.visible = false;
    const previousOverride = scene.overrideMaterial;
    const { background } = scene;
    this.depthMaterial.clippingPlanes = clippingPlanes.length ? clippingPlanes : null;
    scene.overrideMaterial = this.depthMaterial;
    renderer.shadowMap.autoUpdate = false;
    renderer.autoClear = clear;
    if (!clear) scene.background = null;
    renderer.setRenderTarget(this.depthTarget);
    if (clear) renderer.clear();
    renderer.render(scene, camera);
    scene.background = background;
    scene.overrideMaterial = previousOverride;
    renderer.shadowMap.autoUpdate = previousShadowUpdate;
    hidden.forEach((group, i) => { group.visible = visibility[i]; });
  }

  dispose() {
    this.depthTarget.depthTexture?.dispose();
    this.depthTarget.dispose();
    this.aoTarget.dispose();
    this.depthMaterial.dispose();
    this.aoMaterial.dispose();
    this.blurMaterial.dispose();
    this.quad.geometry.dispose();
  }
}
