// Section caps drawn with the stencil buffer: for each active plane the scene is rendered
// twice without colour (back faces count up, front faces down), so the stencil is non-zero
// where a ray enters the solid behind the cut; a hatched square in the plane, clipped by the
// other planes, then fills exactly those pixels.
import {
  AlwaysStencilFunc, BackSide, Color, DecrementWrapStencilOp, DoubleSide, FrontSide,
  IncrementWrapStencilOp, Mesh, MeshBasicMaterial, NotEqualStencilFunc, PlaneGeometry,
  ReplaceStencilOp, Scene, ShaderMaterial, Vector3,
} from 'three';

export const CAP_SIDE_FACTOR = 1.65;
const HATCH_SCALE = 24;

function countingMaterial(side, op) {
  return new MeshBasicMaterial({
    side, colorWrite: false, depthWrite: false, depthTest: false,
    stencilWrite: true, stencilFunc: AlwaysStencilFunc, stencilFail: op, stencilZFail: op, stencilZPass: op,
  });
}

const CAP_VERTEX = /* glsl */ `
#include <clipping_planes_pars_vertex>
varying vec2 vUv;
void main() {
  vUv = uv;
  #include <begin_vertex>
  #include <project_vertex>
  #include <clipping_planes_vertex>
}`;

const CAP_FRAGMENT = /* glsl */ `
#include <clipping_planes_pars_fragment>
uniform vec3 capColor;
uniform float hatchScale;
varying vec2 vUv;
void main() {
  #include <clipping_planes_fragment>
  float c = (vUv.x + vUv.y) * hatchScale;
  float stripe = smoothstep(0.42, 0.48, abs(fract(c) - 0.5));
  gl_FragColor = vec4(mix(capColor * 0.78, capColor * 1.06, stripe), 1.0);
  #include <tonemapping_fragment>
  #include <colorspace_fragment>
}`;

function capMaterial() {
  return new ShaderMaterial({
    uniforms: { capColor: { value: new Color('#d97736') }, hatchScale: { value: HATCH_SCALE } },
    vertexShader: CAP_VERTEX,
    fragmentShader: CAP_FRAGMENT,
    clipping: true,
    toneMapped: true,
    side: DoubleSide,
    depthTest: true,
    depthWrite: true,
    stencilWrite: true,
    stencilRef: 0,
    stencilFunc: NotEqualStencilFunc,
    stencilFail: ReplaceStencilOp,
    stencilZFail: ReplaceStencilOp,
    stencilZPass: ReplaceStencilOp,
  });
}

/** Turns and places a unit square lying in the plane of `axis` at `coord`, centred on the box. */
export function placeInPlane(object, axis, coord, center, side) {
  object.rotation.set(0, 0, 0);
  if (axis === 'x') object.rotation.y = Math.PI / 2;
  else if (axis === 'y') object.rotation.x = Math.PI / 2;
  object.position.copy(center);
  object.position[axis] = coord;
  object.scale.set(side, side, 1);
  object.updateMatrixWorld(true);
}

export class StencilCapRenderer {
  constructor() {
    this.backMaterial = countingMaterial(BackSide, IncrementWrapStencilOp);
    this.frontMaterial = countingMaterial(FrontSide, DecrementWrapStencilOp);
    this.capMaterial = capMaterial();
    this.square = new Mesh(new PlaneGeometry(1, 1), this.capMaterial);
    this.capScene = new Scene();
    this.capScene.add(this.square);
    this.center = new Vector3();
    this.size = new Vector3();
  }

  /** Cap colour as CSS text; an unreadable text keeps the colour. */
  setColor(css) {
    try {
      this.capMaterial.uniforms.capColor.value.setStyle(css);
    } catch {
      // three.js warns and leaves the colour unchanged for unknown styles.
    }
  }

  /**
   * Draws the caps of every active plane ({ axis, plane, coord }) after the scene was drawn,
   * with `hide` (groups that are not model content) hidden meanwhile. Leaves renderer and
   * scene as it found them.
   */
  renderCaps(renderer, scene, camera, box, active, hide = []) {
    if (active.length === 0 || !box || box.isEmpty()) return;
    box.getCenter(this.center);
    box.getSize(this.size);
    const side = CAP_SIDE_FACTOR * Math.max(this.size.x, this.size.y, this.size.z, 0.01);
    const visibility = hide.map((group) => group.visible);
    for (const group of hide) group.visible = false;
    const { overrideMaterial, background } = scene;
    const { autoClear, clippingPlanes } = renderer;
    const shadowUpdate = renderer.shadowMap.autoUpdate;
    const all = active.map((entry) => entry.plane);
    scene.background = null;
    renderer.autoClear = false;
    renderer.shadowMap.autoUpdate = false;
    try {
      for (const entry of active) {
        renderer.clearStencil();
        renderer.clippingPlanes = all;
        scene.overrideMaterial = this.backMaterial;
        renderer.render(scene, camera);
        scene.overrideMaterial = this.frontMaterial;
        renderer.render(scene, camera);
        scene.overrideMaterial = overrideMaterial;
        renderer.clippingPlanes = all.filter((plane) => plane !== entry.plane);
        placeInPlane(this.square, entry.axis, entry.coord, this.center, side);
        renderer.render(this.capScene, camera);
      }
    } finally {
      scene.overrideMaterial = overrideMaterial;
      scene.background = background;
      renderer.clippingPlanes = clippingPlanes;
      renderer.autoClear = autoClear;
      renderer.shadowMap.autoUpdate = shadowUpdate;
      hide.forEach((group, i) => { group.visible = visibility[i]; });
    }
  }

  dispose() {
    this.backMaterial.dispose();
    this.frontMaterial.dispose();
    this.capMaterial.dispose();
    this.square.geometry.dispose();
  }
}
