// The gizmo of the export pivot (the point the model lifecycle names for the preset, which
// becomes the file's origin on export): three axis lines and a sphere drawn over everything.
import {
  BufferGeometry, Float32BufferAttribute, Group, LineBasicMaterial, LineSegments, Mesh, MeshBasicMaterial,
  SphereGeometry, Vector3,
} from 'three';

export const PIVOT_BUTTON_TEXTS = Object.freeze({ bottom: 'Пивот: Низ', center: 'Пивот: Центр', corner: 'Пивот: Угол' });
const AXIS_COLORS = [0xEF4444, 0x22C55E, 0x3B82F6];
const SPHERE_COLOR = 0xF59E0B;

function gizmo(at, diagonal) {
  const length = 0.14 * Math.max(diagonal || 10, 0.01);
  const group = new Group();
  group.position.copy(at);
  group.userData.__viewerHelper = true;
  AXIS_COLORS.forEach((color, axis) => {
    const end = [0, 0, 0];
    end[axis] = length;
    const geometry = new BufferGeometry().setAttribute('position', new Float32BufferAttribute([0, 0, 0, ...end], 3));
    const line = new LineSegments(geometry, new LineBasicMaterial({ color, depthTest: false }));
    line.renderOrder = 992;
    group.add(line);
  });
  const sphere = new Mesh(new SphereGeometry(0.14 * length, 16, 12), new MeshBasicMaterial({ color: SPHERE_COLOR, depthTest: false }));
  sphere.renderOrder = 993;
  group.add(sphere);
  return group;
}

function disposeGroup(group) {
  group.traverse((o) => {
    o.geometry?.dispose();
    o.material?.dispose();
  });
}

export class Pivot {
  /**
   * @param {object} context
   * @param {import('three').Group} context.gizmoGroup gets the gizmo
   * @param {() => import('three').Vector3} context.point the pivot of the preset and placement now
   * @param {() => import('three').Box3 | null} context.modelBox
   * @param {() => number} context.diagonal the model diagonal, 0 when unknown
   */
  constructor({ gizmoGroup, point, modelBox, diagonal }) {
    Object.assign(this, { gizmoGroup, point, modelBox, diagonal });
    this.activePivotWorld = new Vector3();
    this.showPivotGizmo = false;
    this.gizmo = null;
  }

  /** The pivot point for the current preset and placement, with a fresh gizmo when shown. */
  update() {
    const box = this.modelBox();
    this.activePivotWorld.copy(this.point());
    this.removeGizmo();
    if (!this.showPivotGizmo || !box || box.isEmpty()) return;
    this.gizmo = gizmo(this.activePivotWorld, this.diagonal());
    this.gizmoGroup.add(this.gizmo);
  }

  setShowGizmo(on) {
    this.showPivotGizmo = Boolean(on);
    this.update();
  }

  /** Distance of the pivot from the world origin (the centre of the footprint). */
  offsetFromBase() {
    return this.activePivotWorld.length();
  }

  removeGizmo() {
    if (!this.gizmo) return;
    this.gizmo.removeFromParent();
    disposeGroup(this.gizmo);
    this.gizmo = null;
  }

  /** The model is taken away: the pivot back at the origin, no gizmo. */
  modelCleared() {
    this.activePivotWorld.set(0, 0, 0);
    this.removeGizmo();
  }
}
