// The measuring tool: clicks on the model become distance, angle, three-point circle and wall
// thickness records, drawn as pins and lines over the model with a floating label each. Values
// are kept in scene units and formatted in the display unit when shown.
import { BufferGeometry, DoubleSide, Float32BufferAttribute, Matrix3, Mesh, MeshBasicMaterial } from 'three';
import { MEASURE_KINDS, circleFromThreePoints, formatMeasurementPill, ringPoints, sanitizeMeasurement } from './measure-math.js';
import { makeLine, makeLoop, makePin, removeTagged } from './overlay-objects.js';

export const MEASURE_COLORS = Object.freeze({
  pending: 0xFACC15,
  distance: 0x58A6FF,
  angle: 0xFBBF24,
  thickness: 0x34D399,
  thicknessFar: 0x10B981,
  circle: 0x4ADE80,
  circleCenter: 0x22C55E,
  restoredFeature: 0x38BDF8,
  hoverSnapped: 0xFACC15,
});
export const FEATURE_COLORS = Object.freeze({ hole: 0x38BDF8, cylinder: 0xA78BFA, plane: 0x34D399, curved: 0xFBBF24 });
const FEATURE_FIELDS = ['featureType', 'labelPoint', 'area', 'diameter', 'radius', 'depth', 'parallelDist', 'axisLabel'];
const DEFAULT_DIAGONAL = 10;

const PROMPTS = {
  distance: ['Расстояние: выберите 1-ю точку на поверхности', 'Расстояние: выберите 2-ю точку (Esc — отмена)'],
  angle: ['Угол граней: кликните 1-ю грань модели', 'Угол граней: кликните 2-ю грань для расчёта угла'],
  thickness: ['Толщина стенки (BVH): кликните точку на поверхности для замера толщины насквозь'],
  feature: ['Авто-грань (CAD): 1 клик по отверстию, цилиндру или плоской грани'],
};

/** The prompt of a kind after n pending clicks. */
export function measurePrompt(kind, n) {
  if (kind === 'circle') return `Диаметр Ø (3 тчк): выберите точку ${n + 1} из 3 на кромке окружности`;
  const steps = PROMPTS[kind] ?? PROMPTS.distance;
  return steps[Math.min(n, steps.length - 1)];
}

const toArray = (v) => [v.x, v.y, v.z];
const midpoint = (a, b) => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2];

/** The hit face's normal in world space, or null for a hit without a face. */
function worldNormal(hit) {
  if (!hit.face?.normal || !hit.object) return null;
  return hit.face.normal.clone().applyMatrix3(new Matrix3().getNormalMatrix(hit.object.matrixWorld)).normalize();
}

export class Measurements {
  /**
   * @param {object} context
   * @param {import('three').Group} context.group holds every pin, line and ring (and the hover marker)
   * @param {HTMLElement} context.overlay the label layer over the viewport
   * @param {import('three').Mesh} context.hoverMarker
   * @param {import('three').Line} context.previewLine
   * @param {object} context.picking { getRaycastHit(x, y), applyVertexSnap(hit), setVertexSnap(on), ensureSceneBVH() }
   * @param {() => number | null} context.diagonal the model diagonal from its statistics
   * @param {() => { display: string, source: string }} context.units
   * @param {(name: string, payload: unknown) => void} context.emit
   * @param {(hit: object) => object | null} [context.recognize] the feature under a mesh hit
   */
  constructor({ group, overlay, hoverMarker, previewLine, picking, diagonal, units, emit, recognize = () => null }) {
    Object.assign(this, { group, overlay, hoverMarker, previewLine, picking, diagonal, units, emit, recognize });
    this.active = false;
    this.kind = 'distance';
    this.snap = true;
    this.pendingPoints = [];
    this.pendingNormals = [];
    this.measurements = [];
    this.idCounter = 0;
    this.labels = new Map();
  }

  /** Kinds whose clicks need a face: point clouds and lines are not picked for them. */
  needsFaces() {
    return this.active && (this.kind === 'angle' || this.kind === 'thickness');
  }

  setMode(on, kind) {
    if (kind !== undefined && MEASURE_KINDS.includes(kind)) this.kind = kind;
    this.active = Boolean(on);
    this.discardPending();
    if (!this.active) this.hideHover();
    this.emitPrompt();
  }

  setKind(kind) {
    if (!MEASURE_KINDS.includes(kind)) return;
    this.kind = kind;
    this.discardPending();
    if (this.active) this.emitPrompt();
  }

  setSnap(on) {
    this.snap = Boolean(on);
    this.picking.setVertexSnap(this.snap);
  }

  emitPrompt() {
    this.emit('measure-step', this.active ? measurePrompt(this.kind, this.pendingPoints.length) : null);
  }

  get d() {
    return this.diagonal() ?? DEFAULT_DIAGONAL;
  }

  pinRadius() {
    return Math.max(0.0085 * this.d, 0.002);
  }

  hideHover() {
    this.hoverMarker.visible = false;
    this.previewLine.visible = false;
  }

  /** Pointer move while measuring: the marker follows the (snapped) surface point. */
  hover(clientX, clientY) {
    const hit = this.picking.getRaycastHit(clientX, clientY);
    if (!hit) {
      this.hideHover();
      return;
    }
    const { point, snapped } = this.picking.applyVertexSnap(hit);
    this.hoverMarker.position.copy(point);
    this.hoverMarker.scale.setScalar(Math.max((snapped ? 0.0095 : 0.007) * this.d, 0.0015));
    this.hoverMarker.material.color.setHex(snapped ? MEASURE_COLORS.hoverSnapped : MEASURE_COLORS.distance);
    this.hoverMarker.visible = true;
    const showPreview = this.kind === 'distance' && this.pendingPoints.length === 1;
    if (showPreview) {
      const [a] = this.pendingPoints;
      const position = this.previewLine.geometry.getAttribute('position');
      position.setXYZ(0, a[0], a[1], a[2]);
      position.setXYZ(1, point.x, point.y, point.z);
      position.needsUpdate = true;
    }
    this.previewLine.visible = showPreview;
  }

  /** A click while measuring, at a client position. */
  click(clientX, clientY) {
    const hit = this.picking.getRaycastHit(clientX, clientY);
    if (hit) this.clickHit(hit);
  }

  clickHit(hit) {
    if (this.kind === 'distance' || this.kind === 'circle') {
      const point = toArray(this.picking.applyVertexSnap(hit).point);
      if (this.kind === 'distance') this.clickDistance(point);
      else this.clickCircle(point);
    } else if (this.kind === 'angle') this.clickAngle(hit);
    else if (this.kind === 'thickness') this.clickThickness(hit);
    else if (this.kind === 'feature') this.detectFeatureAtHit(hit);
  }

  /** Recognises and records the feature under a mesh hit; the new record, or null. */
  detectFeatureAtHit(hit) {
    if (!hit?.object?.isMesh || !Number.isInteger(hit.faceIndex)) return null;
    const result = this.recognize(hit);
    if (!result) return null;
    const fields = { kind: 'feature' };
    for (const key of FEATURE_FIELDS) if (result[key] !== undefined) fields[key] = result[key];
    return structuredClone(this.complete(fields, { feature: result }));
  }

  addPending(point, normal = null) {
    this.pendingPoints.push(point);
    this.pendingNormals.push(normal);
    this.group.add(makePin(point, this.pinRadius(), MEASURE_COLORS.pending, { __pendingPin: true }));
    this.emitPrompt();
  }

  discardPending() {
    this.pendingPoints = [];
    this.pendingNormals = [];
    removeTagged(this.group, (data) => data.__pendingPin === true);
    this.previewLine.visible = false;
  }

  clickDistance(point) {
    if (this.pendingPoints.length === 0) {
      this.addPending(point);
      return;
    }
    const [p1] = this.pendingPoints;
    this.discardPending();
    const [dx, dy, dz] = [0, 1, 2].map((i) => Math.abs(point[i] - p1[i]));
    this.complete({
      kind: 'distance', labelPoint: midpoint(p1, point), p1, p2: point, distance: Math.hypot(dx, dy, dz), dx, dy, dz,
    });
  }

  clickAngle(hit) {
    const normal = worldNormal(hit);
    if (!normal) return;
    const point = toArray(hit.point);
    const n = toArray(normal);
    if (this.pendingPoints.length === 0) {
      this.addPending(point, n);
      return;
    }
    const [p1] = this.pendingPoints;
    const [n1] = this.pendingNormals;
    this.discardPending();
    const cos = Math.min(1, Math.max(-1, n1[0] * n[0] + n1[1] * n[1] + n1[2] * n[2]));
    const angleDeg = (Math.acos(cos) * 180) / Math.PI;
    this.complete({ kind: 'angle', labelPoint: midpoint(p1, point), angleDeg, surfaceAngleDeg: 180 - angleDeg }, { points: [p1, point], normals: [n1, n] });
  }

  clickThickness(hit) {
    const normal = worldNormal(hit);
    const bvh = normal ? this.picking.ensureSceneBVH() : null;
    if (!bvh) return;
    const probe = bvh.measureThicknessAt(hit.point, normal, this.d);
    if (!probe) return;
    const p1 = toArray(hit.point);
    const p2 = toArray(probe.oppositePoint);
    this.complete({ kind: 'thickness', labelPoint: midpoint(p1, p2), p1, p2, thickness: probe.thickness });
  }

  clickCircle(point) {
    if (this.pendingPoints.length < 2) {
      this.addPending(point);
      return;
    }
    const [a, b] = this.pendingPoints;
    this.discardPending();
    const circle = circleFromThreePoints(a, b, point);
    if (!circle) {
      this.emitPrompt();
      return;
    }
    this.complete(
      { kind: 'circle', labelPoint: circle.center, diameter: circle.diameter, radius: circle.radius },
      { points: [a, b, point], circle },
    );
  }

  /** Adds a finished record (its id given here), draws it, labels it and announces the list. */
  complete(fields, extra = {}) {
    this.idCounter += 1;
    const record = { id: this.idCounter, ...fields };
    this.measurements.push(record);
    this.draw(record, extra, this.pinRadius());
    this.addLabel(record);
    this.emitPrompt();
    this.announce();
    return record;
  }

  /** Pins and lines of a fresh record; `extra` carries what only a live click knows (normals, ring). */
  draw(m, extra, radius) {
    const tags = { __measureId: m.id };
    const pin = (p, color) => this.group.add(makePin(p, radius, color, tags));
    const line = (a, b, color) => this.group.add(makeLine(a, b, color, tags));
    if (m.kind === 'distance' || m.kind === 'thickness') {
      const near = m.kind === 'thickness' ? MEASURE_COLORS.thickness : MEASURE_COLORS.distance;
      pin(m.p1, near);
      pin(m.p2, m.kind === 'thickness' ? MEASURE_COLORS.thicknessFar : near);
      line(m.p1, m.p2, near);
    } else if (m.kind === 'angle') {
      const length = Math.max(0.12 * this.d, 0.05);
      extra.points.forEach((p, i) => {
        const n = extra.normals[i];
        pin(p, MEASURE_COLORS.angle);
        line(p, [p[0] + n[0] * length, p[1] + n[1] * length, p[2] + n[2] * length], MEASURE_COLORS.angle);
      });
    } else if (m.kind === 'circle') {
      for (const p of extra.points) pin(p, MEASURE_COLORS.circle);
      pin(extra.circle.center, MEASURE_COLORS.circleCenter);
      this.group.add(makeLoop(ringPoints(extra.circle.center, extra.circle.normal, extra.circle.radius), MEASURE_COLORS.circle, tags));
    } else if (m.kind === 'feature') this.drawFeature(extra.feature, tags);
  }

  /** A translucent patch over the recognised surface; for cylinders both end rings and the axis. */
  drawFeature(result, tags) {
    const color = FEATURE_COLORS[result.featureType];
    if (result.patchTriPositions.length >= 9) {
      const geometry = new BufferGeometry();
      geometry.setAttribute('position', new Float32BufferAttribute(result.patchTriPositions, 3));
      const patch = new Mesh(geometry, new MeshBasicMaterial({
        color, transparent: true, opacity: 0.34, side: DoubleSide, depthWrite: false,
        polygonOffset: true, polygonOffsetFactor: -2, polygonOffsetUnits: -2,
      }));
      patch.renderOrder = 990;
      Object.assign(patch.userData, tags);
      this.group.add(patch);
    }
    const { axisDir, radius, cylinderTopCenter: top, cylinderBottomCenter: bottom } = result;
    if (!axisDir || !radius || !top || !bottom) return;
    for (const end of [top, bottom]) this.group.add(makeLoop(ringPoints(end.toArray(), axisDir.toArray(), radius), color, tags));
    const axis = makeLine(bottom.toArray(), top.toArray(), color, tags);
    axis.renderOrder = 997;
    this.group.add(axis);
  }

  addLabel(m) {
    const element = this.overlay.ownerDocument.createElement('div');
    element.className = 'measure-pill';
    this.labels.set(m.id, element);
    this.overlay.appendChild(element);
    this.relabel(m);
  }

  relabel(m) {
    const { display, source } = this.units();
    const element = this.labels.get(m.id);
    if (element) element.textContent = formatMeasurementPill(m, display, source);
  }

  /** Re-formats every label (the display or source unit changed). */
  relabelAll() {
    for (const m of this.measurements) this.relabel(m);
  }

  announce() {
    this.emit('measurements', this.getMeasurements());
  }

  getMeasurements() {
    return structuredClone(this.measurements);
  }

  /** Label anchors for the per-frame placement. */
  labelEntries() {
    return this.measurements.map((m) => ({ element: this.labels.get(m.id), point: m.labelPoint, lift: 0.5 }));
  }

  deleteMeasurement(id) {
    const index = this.measurements.findIndex((m) => m.id === id);
    if (index < 0) return;
    this.measurements.splice(index, 1);
    this.removeDrawing(id);
    this.announce();
  }

  removeDrawing(id) {
    removeTagged(this.group, (data) => data.__measureId === id);
    this.labels.get(id)?.remove();
    this.labels.delete(id);
  }

  clear() {
    this.discardPending();
    if (this.active) this.emitPrompt();
    const hadAny = this.measurements.length > 0;
    for (const m of this.measurements) this.removeDrawing(m.id);
    this.measurements = [];
    if (hadAny) this.announce();
  }

  /** Shows stored records again (new ids); records that cannot be shown are skipped. */
  restore(list) {
    for (const m of this.measurements) this.removeDrawing(m.id);
    this.measurements = [];
    this.discardPending();
    const radius = Math.max(0.0085 * Math.max(this.d, 0.01), 0.002);
    for (const stored of Array.isArray(list) ? list : []) {
      const fields = sanitizeMeasurement(stored);
      if (!fields) continue;
      this.idCounter += 1;
      const m = { id: this.idCounter, ...fields };
      this.measurements.push(m);
      const tags = { __measureId: m.id };
      if ((m.kind === 'distance' || m.kind === 'thickness') && m.p1 && m.p2) {
        const color = m.kind === 'thickness' ? MEASURE_COLORS.thickness : MEASURE_COLORS.distance;
        this.group.add(makePin(m.p1, radius, color, tags), makePin(m.p2, radius, color, tags), makeLine(m.p1, m.p2, color, tags));
      } else {
        const color = m.kind === 'feature' ? MEASURE_COLORS.restoredFeature : MEASURE_COLORS.circle;
        this.group.add(makePin(m.labelPoint, radius, color, tags));
      }
      this.addLabel(m);
    }
    this.announce();
  }
}
