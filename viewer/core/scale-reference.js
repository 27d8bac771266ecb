// The scale reference beside the model: a translucent 1.80 m human figure and the edges of a
// 1 m cube, sized in the model's units and standing right of the model, past any morph-target
// deformation of its shown meshes.
import {
  BoxGeometry, CylinderGeometry, EdgesGeometry, Group, LineBasicMaterial, LineSegments, Mesh, MeshStandardMaterial,
  SphereGeometry, Vector3,
} from 'three';
import { unitFactor } from '../base/units.js';

const COLOR = 0x38BDF8;
const MORPH_SAMPLES = 8000;
const MORPH_WEIGHT_MIN = 0.0001;

/** Scene units per metre for a source unit. */
export const unitsPerMetre = (sourceUnit) => 1000 / unitFactor(sourceUnit);

function isShown(object) {
  for (let o = object; o; o = o.parent) if (!o.visible) return false;
  return true;
}

/**
 * The largest world X of the shown meshes whose morph targets are in use, with their weights
 * applied, sampling every k-th vertex; -Infinity when no mesh is morphed.
 */
export function morphedMaxX(root) {
  let maxX = -Infinity;
  const p = new Vector3();
  root.updateMatrixWorld(true);
  root.traverse((mesh) => {
    const weights = mesh.morphTargetInfluences;
    const targets = mesh.geometry?.morphAttributes?.position;
    if (!mesh.isMesh || !weights || !targets || !weights.some((w) => Math.abs(w) > MORPH_WEIGHT_MIN) || !isShown(mesh)) return;
    const position = mesh.geometry.getAttribute('position');
    const relative = mesh.geometry.morphTargetsRelative;
    const step = Math.max(1, Math.floor(position.count / MORPH_SAMPLES));
    for (let i = 0; i < position.count; i += step) {
      p.fromBufferAttribute(position, i);
      const base = p.clone();
      weights.forEach((w, t) => {
        const target = targets[t];
        if (!target || Math.abs(w) <= MORPH_WEIGHT_MIN) return;
        const dx = target.getX(i) - (relative ? 0 : base.x);
        const dy = target.getY(i) - (relative ? 0 : base.y);
        const dz = target.getZ(i) - (relative ? 0 : base.z);
        p.x += w * dx; p.y += w * dy; p.z += w * dz;
      });
      p.applyMatrix4(mesh.matrixWorld);
      if (p.x > maxX) maxX = p.x;
    }
  });
  return maxX;
}

function figure(u, material) {
  const group = new Group();
  const part = (geometry, x, y) => {
    const mesh = new Mesh(geometry, material);
    mesh.position.set(x * u, y * u, 0);
    group.add(mesh);
  };
  part(new SphereGeometry(0.115 * u, 14, 12), 0, 1.685);
  part(new CylinderGeometry(0.17 * u, 0.14 * u, 0.58 * u, 12), 0, 1.24);
  for (const side of [-1, 1]) {
    part(new CylinderGeometry(0.065 * u, 0.05 * u, 0.9 * u, 10), side * 0.095, 0.45);
    part(new CylinderGeometry(0.048 * u, 0.04 * u, 0.66 * u, 8), side * 0.23, 1.15);
  }
  const cubeBox = new BoxGeometry(u, u, u);
  const cube = new LineSegments(new EdgesGeometry(cubeBox), new LineBasicMaterial({ color: COLOR, transparent: true, opacity: 0.65 }));
  cubeBox.dispose();
  cube.position.set(0.95 * u, 0.5 * u, 0);
  group.add(cube);
  return group;
}

export class ScaleReference {
  /**
   * @param {object} context
   * @param {import('three').Group} context.group "scaleRefGroup"
   * @param {() => import('three').Object3D | null} context.root the shown model
   * @param {() => import('three').Box3 | null} context.modelBox
   * @param {() => string} context.sourceUnit
   */
  constructor({ group, root, modelBox, sourceUnit }) {
    Object.assign(this, { group, root, modelBox, sourceUnit });
    this.visible = false;
    this.material = new MeshStandardMaterial({
      color: COLOR, transparent: true, opacity: 0.32, roughness: 0.4, metalness: 0.1, depthWrite: false,
    });
    this.figure = null;
  }

  setVisible(on) {
    this.visible = Boolean(on);
    this.rebuild();
  }

  /** Rebuilt while shown (model, placement, units or a morph weight changed); cleared otherwise. */
  rebuild() {
    this.clear();
    if (!this.visible) return;
    const u = unitsPerMetre(this.sourceUnit());
    const box = this.modelBox();
    let x = 0.65 * u;
    if (box && !box.isEmpty()) {
      const root = this.root();
      const right = Math.max(box.max.x, root ? morphedMaxX(root) : -Infinity);
      x = right + Math.max(0.65 * u, 0.35 * (box.max.x - box.min.x));
    }
    this.figure = figure(u, this.material);
    this.figure.position.set(x, 0, 0);
    this.group.add(this.figure);
  }

  /** x of the reference group, 0 when none is shown. */
  worldX() {
    return this.figure ? this.figure.position.x : 0;
  }

  clear() {
    if (!this.figure) return;
    this.figure.removeFromParent();
    this.figure.traverse((o) => {
      o.geometry?.dispose();
      if (o.material && o.material !== this.material) o.material.dispose();
    });
    this.figure = null;
  }

  dispose() {
    this.clear();
    this.material.dispose();
  }
}
