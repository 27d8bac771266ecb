// What stands on the studio floor besides the grid: the soft shadow catcher, the painted contact
// shadow under the model and the coordinate axes, all sized for the model extent.
import {
  AxesHelper, CanvasTexture, Mesh, MeshBasicMaterial, PlaneGeometry, ShadowMaterial, SRGBColorSpace,
} from 'three';

function floorPlane(material) {
  const mesh = new Mesh(new PlaneGeometry(1, 1).rotateX(-Math.PI / 2), material);
  mesh.userData.__viewerHelper = true;
  return mesh;
}

function contactShadowTexture(document) {
  const canvas = document.createElement('canvas');
  canvas.width = 256;
  canvas.height = 256;
  const context = canvas.getContext('2d');
  if (context) {
    const gradient = context.createRadialGradient(128, 128, 10, 128, 128, 124);
    gradient.addColorStop(0, 'rgba(0,0,0,0.44)');
    gradient.addColorStop(0.52, 'rgba(0,0,0,0.18)');
    gradient.addColorStop(1, 'rgba(0,0,0,0.0)');
    context.fillStyle = gradient;
    context.fillRect(0, 0, 256, 256);
  }
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  texture.userData.__sharedStaticTex = true;
  return texture;
}

export class StudioFloor {
  constructor(document) {
    this.shadowCatcher = floorPlane(new ShadowMaterial({ opacity: 0.28 }));
    this.shadowCatcher.receiveShadow = true;
    this.contactTexture = contactShadowTexture(document);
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
