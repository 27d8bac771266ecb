// What stands on the studio floor besides the grid: the soft shadow catcher, the painted contact
// shadow under the model and the coordinate axes, all sized for the model extent.
import {
  AxesHelper, DataTexture, LinearFilter, LinearMipmapLinearFilter, Mesh, MeshBasicMaterial, PlaneGeometry, RGBAFormat,
  ShadowMaterial, SRGBColorSpace,
} from 'three';

function floorPlane(material) {
  const mesh = new Mesh(new PlaneGeometry(1, 1).rotateX(-Math.PI / 2), material);
  mesh.userData.__viewerHelper = true;
  return mesh;
}

// The contact shadow: black whose opacity falls off radially, 0.44 within 10 px of the centre
// of a 256-pixel square, 0.18 at about half way and nothing from 124 px on, with its mip levels
// (each the 2 × 2 mean of the one above). It is computed here instead of painted on a 2D canvas:
// a canvas upload costs the web view half a second of colour conversion in software.
const CONTACT_SIZE = 256;
const CONTACT_STOPS = [[0, 0.44], [0.52, 0.18], [1, 0]];
const CONTACT_INNER = 10;
const CONTACT_OUTER = 124;

/** The opacity at distance `r` (in pixels of the full-size image) from the centre. */
function contactOpacity(r) {
  const t = Math.min(1, Math.max(0, (r - CONTACT_INNER) / (CONTACT_OUTER - CONTACT_INNER)));
  const k = t <= CONTACT_STOPS[1][0] ? 0 : 1;
  const [t0, a0] = CONTACT_STOPS[k];
  const [t1, a1] = CONTACT_STOPS[k + 1];
  return a0 + ((a1 - a0) * (t - t0)) / (t1 - t0);
}

function contactLevels() {
  const half = CONTACT_SIZE / 2;
  let size = CONTACT_SIZE;
  let alpha = new Float32Array(size * size);
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) alpha[y * size + x] = contactOpacity(Math.hypot(x + 0.5 - half, y + 0.5 - half));
  }
  const levels = [];
  for (;;) {
    const data = new Uint8Array(size * size * 4);
    for (let i = 0; i < alpha.length; i += 1) data[i * 4 + 3] = Math.round(alpha[i] * 255);
    levels.push({ data, width: size, height: size });
    if (size === 1) return levels;
    const next = size / 2;
    const smaller = new Float32Array(next * next);
    for (let y = 0; y < next; y += 1) {
      for (let x = 0; x < next; x += 1) {
        const at = 2 * y * size + 2 * x;
        smaller[y * next + x] = (alpha[at] + alpha[at + 1] + alpha[at + size] + alpha[at + size + 1]) / 4;
      }
    }
    alpha = smaller;
    size = next;
  }
}

function contactShadowTexture() {
  const levels = contactLevels();
  const texture = new DataTexture(levels[0].data, CONTACT_SIZE, CONTACT_SIZE, RGBAFormat);
  texture.mipmaps = levels;
  texture.generateMipmaps = false;
  texture.magFilter = LinearFilter;
  texture.minFilter = LinearMipmapLinearFilter;
  texture.colorSpace = SRGBColorSpace;
  texture.userData.__sharedStaticTex = true;
  texture.needsUpdate = true;
  return texture;
}

export class StudioFloor {
  constructor() {
    this.shadowCatcher = floorPlane(new ShadowMaterial({ opacity: 0.28 }));
    this.shadowCatcher.receiveShadow = true;
    this.contactTexture = contactShadowTexture();
    this.contactShadow = floorPlane(new MeshBasicMaterial({
      map: this.contactTexture, transparent: true, opacity: 0.85, depthWrite: false,
    }));
    this.contactShadow.renderOrder = 2;
    this.axes = null;
  }

  /**
   * Sizes everything for extent `e` and a model footprint `sizeX` × `sizeZ` (null without a model),
   * replacing the axes; returns the new axes for the caller to place in the scene.
   */
  layout(e, sizeX, sizeZ) {
    const shadowSize = Math.max(5 * e, 10);
    this.shadowCatcher.scale.set(shadowSize, 1, shadowSize);
    this.shadowCatcher.position.y = -0.0003 * e;
    const footprintX = sizeX ?? 0.5 * e;
    const footprintZ = sizeZ ?? 0.5 * e;
    this.contactShadow.scale.set(Math.max(1.48 * footprintX, 0.35 * e), 1, Math.max(1.48 * footprintZ, 0.35 * e));
    this.contactShadow.position.set(0, 0.00025 * e, 0);
    this.disposeAxes();
    this.axes = new AxesHelper(Math.max(0.45 * e, 0.5));
    this.axes.position.y = 0.0006 * e;
    this.axes.userData.__viewerHelper = true;
    return this.axes;
  }

  disposeAxes() {
    if (!this.axes) return;
    this.axes.removeFromParent();
    this.axes.dispose();
    this.axes = null;
  }

  dispose() {
    this.disposeAxes();
    for (const mesh of [this.shadowCatcher, this.contactShadow]) {
      mesh.removeFromParent();
      mesh.geometry.dispose();
      mesh.material.dispose();
    }
    this.contactTexture.dispose();
  }
}
