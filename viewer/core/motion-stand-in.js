// What a huge model is drawn as while the camera moves in software rendering: a sample of its
// triangles as round splats at their centres, lit by their face normals and sized to close the
// surface, about 300 000 in all (a few megabytes), cut by the section planes, drawn in one short
// frame (offscreen, copied onto the canvas once drawn, as the frames in steps are); the complete
// picture follows when the camera rests.
import { BufferAttribute, BufferGeometry, Color, Points, ShaderMaterial, Vector2 } from 'three';

/** Splats drawn for all the meshes together, at most. */
export const STAND_IN_POINTS = 300000;
const MIN_SIZE_PX = 1;
const MAX_SIZE_PX = 12;

const VERTEX = /* glsl */ `
uniform float uSize;
uniform float uScale;
uniform float uOrtho;
varying float vLit;
#include <clipping_planes_pars_vertex>
void main() {
  vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * mvPosition;
  #include <clipping_planes_vertex>
  float perspective = uOrtho > 0.5 ? 1.0 : 1.0 / max(-mvPosition.z, 1e-6);
  gl_PointSize = clamp(uSize * uScale * perspective, ${MIN_SIZE_PX.toFixed(1)}, ${MAX_SIZE_PX.toFixed(1)});
  vLit = abs(normalize(normalMatrix * normal).z);
}`;

const FRAGMENT = /* glsl */ `
uniform vec3 uColor;
varying float vLit;
#include <clipping_planes_pars_fragment>
void main() {
  #include <clipping_planes_fragment>
  vec2 d = gl_PointCoord - 0.5;
  if (dot(d, d) > 0.25) discard;
  gl_FragColor = vec4(uColor * (0.35 + 0.65 * vLit), 1.0);
}`;

/**
 * Every `step`-th triangle of `geometry`: its centre and unit face
 * normal, and the sampled triangles' mean area.
 */
function sample(geometry, step) {
  const position = geometry.attributes.position;
  const index = geometry.index;
  const triangles = Math.floor((index ? index.count : position.count) / 3);
  const count = Math.ceil(triangles / step);
  const centres = new Float32Array(3 * count);
  const normals = new Int8Array(3 * count);
  const corner = (t, k) => (index ? index.getX(3 * t + k) : 3 * t + k);
  let area = 0;
  for (let i = 0; i < count; i += 1) {
    const t = i * step;
    const a = corner(t, 0);
    const b = corner(t, 1);
    const c = corner(t, 2);
    const ax = position.getX(a), ay = position.getY(a), az = position.getZ(a);
    const ux = position.getX(b) - ax, uy = position.getY(b) - ay, uz = position.getZ(b) - az;
    const vx = position.getX(c) - ax, vy = position.getY(c) - ay, vz = position.getZ(c) - az;
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const length = Math.hypot(nx, ny, nz);
    area += 0.5 * length;
    centres[3 * i] = ax + (ux + vx) / 3;
    centres[3 * i + 1] = ay + (uy + vy) / 3;
    centres[3 * i + 2] = az + (uz + vz) / 3;
    if (length > 0) {
      normals[3 * i] = Math.round((127 * nx) / length);
      normals[3 * i + 1] = Math.round((127 * ny) / length);
      normals[3 * i + 2] = Math.round((127 * nz) / length);
    }
  }
  return { centres, normals, meanArea: count ? area / count : 0 };
}

export class MotionStandIn {
  constructor() {
    this.points = new WeakMap();
    this.bufferSize = new Vector2();
  }

  /** The splats of `mesh`, one in `step` of its triangles (made once per geometry and step). */
  splatsOf(mesh, step) {
    const { geometry } = mesh;
    const known = this.points.get(geometry);
    if (known?.step === step) return known.object;
    if (known) this.forget(geometry);
    const { centres, normals, meanArea } = sample(geometry, step);
    const splats = new BufferGeometry();
    splats.setAttribute('position', new BufferAttribute(centres, 3));
    splats.setAttribute('normal', new BufferAttribute(normals, 3, true));
    const material = new ShaderMaterial({
      uniforms: {
        uSize: { value: Math.sqrt(meanArea * step) * 1.4 }, uScale: { value: 1 }, uOrtho: { value: 0 },
        uColor: { value: new Color(0.7, 0.7, 0.72) },
      },
      vertexShader: VERTEX, fragmentShader: FRAGMENT, clipping: true,
    });
    const object = new Points(splats, material);
    object.matrixAutoUpdate = false;
    object.frustumCulled = false;
    this.points.set(geometry, { step, object });
    geometry.addEventListener('dispose', () => this.forget(geometry));
    return object;
  }

  /**
   * Draws the frame with `meshes` replaced by their splats into `target` (cleared first): the
   * scene as it is otherwise, the shadow map as it was last drawn. Returns its draw calls.
   */
  draw(renderer, scene, camera, meshes, target) {
    const triangles = meshes.reduce((sum, mesh) => sum + (mesh.geometry.index?.count ?? mesh.geometry.attributes.position.count) / 3, 0);
    const step = Math.max(1, Math.ceil(triangles / STAND_IN_POINTS));
    const { y: height } = renderer.getDrawingBufferSize(this.bufferSize);
    const scale = camera.isOrthographicCamera
      ? (height * camera.zoom) / Math.max(camera.top - camera.bottom, 1e-9)
      : height / (2 * Math.tan((camera.fov * Math.PI) / 360));
    const shown = [];
    for (const mesh of meshes) {
      const splats = this.splatsOf(mesh, step);
      splats.matrix.copy(mesh.matrixWorld);
      const { uniforms } = splats.material;
      uniforms.uScale.value = scale;
      uniforms.uOrtho.value = camera.isOrthographicCamera ? 1 : 0;
      const color = [].concat(mesh.material)[0]?.color;
      if (color) uniforms.uColor.value.copy(color).convertLinearToSRGB();
      shown.push([mesh, mesh.visible, splats]);
      mesh.visible = false;
      scene.add(splats);
    }
    const { autoClear } = renderer;
    const shadowUpdate = renderer.shadowMap.needsUpdate;
    try {
      renderer.autoClear = true;
      renderer.shadowMap.needsUpdate = false;
      renderer.setRenderTarget(target);
      renderer.render(scene, camera);
      return renderer.info.render.calls;
    } finally {
      renderer.setRenderTarget(null);
      renderer.autoClear = autoClear;
      renderer.shadowMap.needsUpdate = shadowUpdate;
      for (const [mesh, visible, splats] of shown) {
        mesh.visible = visible;
        scene.remove(splats);
      }
    }
  }

  /** Frees the splats of `geometry`. */
  forget(geometry) {
    const known = this.points.get(geometry);
    if (!known) return;
    this.points.delete(geometry);
    known.object.geometry.dispose();
    known.object.material.dispose();
  }
}
