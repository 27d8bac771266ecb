// Sectioning: up to three axis planes placed across the model box, their translucent frames,
// the renderer's global clipping list, the stencil caps and the section contour of the first
// active plane. The clipping record belongs to the viewer, not to the model: a new model
// keeps it.
import {
  BufferGeometry, DoubleSide, Float32BufferAttribute, LineBasicMaterial, LineSegments, Mesh,
  MeshBasicMaterial, Plane, PlaneGeometry, Vector3,
} from 'three';
import { computeSectionContour } from './section-contour.js';
import { placeInPlane, StencilCapRenderer } from './stencil-caps.js';
import { createClippingState } from './view-state.js';

export const AXES = Object.freeze(['x', 'y', 'z']);
export const PLANE_COLORS = Object.freeze({ x: 0xF87171, y: 0x4ADE80, z: 0x60A5FA });
const FRAME_SIDE_FACTOR = 1.25;
const CSS_HEX = /^#[0-9a-f]{6}$/i;

const BOOLEAN_KEYS = ['enabled', 'xEnabled', 'yEnabled', 'zEnabled', 'xFlip', 'yFlip', 'zFlip', 'showHelpers', 'capEnabled'];
const POSITION_KEYS = ['xPos', 'yPos', 'zPos'];

/**
 * The fields of an untrusted partial record that may be merged: booleans as booleans,
 * positions as finite numbers clamped to 0..1, the cap colour as "#rrggbb".
 */
export function sanitizeClippingPatch(patch) {
  const out = {};
  if (!patch || typeof patch !== 'object') return out;
  for (const key of BOOLEAN_KEYS) if (typeof patch[key] === 'boolean') out[key] = patch[key];
  for (const key of POSITION_KEYS) {
    const value = Number(patch[key]);
    if (patch[key] !== null && patch[key] !== '' && Number.isFinite(value)) out[key] = Math.min(1, Math.max(0, value));
  }
  if (typeof patch.capColor === 'string' && CSS_HEX.test(patch.capColor)) out.capColor = patch.capColor.toLowerCase();
  return out;
}

/** World coordinate of a plane at fraction `pos` across [min, max] widened by the margin. */
export function planeCoord(min, max, pos, margin) {
  return min - margin + (max - min + 2 * margin) * pos;
}

function planeFrame(axis) {
  const fill = new Mesh(new PlaneGeometry(1, 1), new MeshBasicMaterial({
    color: PLANE_COLORS[axis], transparent: true, opacity: 0.08, side: DoubleSide, depthWrite: false,
  }));
  const h = 0.5;
  const border = new BufferGeometry();
  border.setAttribute('position', new Float32BufferAttribute([-h, -h, 0, h, -h, 0, h, -h, 0, h, h, 0, h, h, 0, -h, h, 0, -h, h, 0, -h, -h, 0], 3));
  fill.add(new LineSegments(border, new LineBasicMaterial({ color: PLANE_COLORS[axis], transparent: true, opacity: 0.55 })));
  fill.userData.__viewerHelper = true;
  fill.name = `clipFrame_${axis}`;
  return fill;
}

export class Clipping {
  /**
   * @param {object} context
   * @param {import('three').WebGLRenderer} context.renderer its global clipping list is set here
   * @param {import('three').Group} context.helperGroup holds the plane frames
   * @param {() => import('three').Box3 | null} context.modelBox the shown model's world box
   */
  constructor({ renderer, helperGroup, modelBox }) {
    this.renderer = renderer;
    this.helperGroup = helperGroup;
    this.modelBox = modelBox;
    this.state = createClippingState();
    this.planes = { x: new Plane(new Vector3(-1, 0, 0), 0), y: new Plane(new Vector3(0, -1, 0), 0), z: new Plane(new Vector3(0, 0, -1), 0) };
    this.activeClipAxes = [];
    this.caps = new StencilCapRenderer();
    this.caps.setColor(this.state.capColor);
    this.center = new Vector3();
    this.size = new Vector3();
  }

  getState() {
    return { ...this.state };
  }

  /** Merges the usable fields of a partial record, sets the cap colour and recomputes the planes. */
  setState(patch) {
    Object.assign(this.state, sanitizeClippingPatch(patch));
    this.caps.setColor(this.state.capColor);
    this.update();
  }

  /** Recomputes planes and frames from the state and the model box. */
  update() {
    this.clearFrames();
    this.activeClipAxes = [];
    const box = this.modelBox();
    if (this.state.enabled && box && !box.isEmpty()) {
      box.getSize(this.size);
      box.getCenter(this.center);
      const margin = Math.max(0.02 * this.size.length(), 0.0001);
      const frameSide = FRAME_SIDE_FACTOR * Math.max(this.size.x, this.size.y, this.size.z, 0.01);
      for (const axis of AXES) {
        if (!this.state[`${axis}Enabled`]) continue;
        const coord = planeCoord(box.min[axis], box.max[axis], this.state[`${axis}Pos`], margin);
        const s = this.state[`${axis}Flip`] ? 1 : -1;
        const plane = this.planes[axis];
        plane.normal.set(0, 0, 0).setComponent(AXES.indexOf(axis), s);
        plane.constant = -s * coord;
        this.activeClipAxes.push({ axis, plane, coord });
        if (this.state.showHelpers) {
          const frame = planeFrame(axis);
          placeInPlane(frame, axis, coord, this.center, frameSide);
          this.helperGroup.add(frame);
        }
      }
    }
    this.renderer.clippingPlanes = this.activeClipAxes.map((entry) => entry.plane);
  }

  clearFrames() {
    for (const frame of [...this.helperGroup.children]) {
      frame.removeFromParent();
      frame.traverse((o) => {
        o.geometry?.dispose();
        o.material?.dispose();
      });
    }
  }

  /** The planes in force (the renderer's list). */
  activePlanes() {
    return this.activeClipAxes.map((entry) => entry.plane);
  }

  /** null when sectioning is off or no plane is active; else { axis, plane (a copy) } of the first. */
  getActivePrimaryClipPlane() {
    const first = this.activeClipAxes[0];
    return first ? { axis: first.axis, plane: first.plane.clone() } : null;
  }

  /** Whether the caps pass has anything to draw. */
  capsApply() {
    return this.state.enabled && this.state.capEnabled && this.activeClipAxes.length > 0;
  }

  renderCaps(renderer, scene, camera, hide) {
    if (!this.capsApply()) return;
    this.caps.renderCaps(renderer, scene, camera, this.modelBox(), this.activeClipAxes, hide);
  }

  /** SectionContour of the first active plane over the shown meshes of root; null without one. */
  computeContour(root, sourceUnit) {
    const primary = this.getActivePrimaryClipPlane();
    if (!root || !primary) return null;
    return computeSectionContour(root, primary.plane, primary.axis, sourceUnit);
  }

  dispose() {
    this.clearFrames();
    this.caps.dispose();
    this.renderer.clippingPlanes = [];
  }
}
