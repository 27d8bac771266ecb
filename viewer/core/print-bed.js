// The printer bed around the model: the plate, a 50 mm grid, the edges of the build volume and
// a front marker, green when the model fits and red when it does not, rebuilt with its fit
// status whenever the preset, the units or the model box change.
import {
  BoxGeometry, BufferGeometry, DoubleSide, EdgesGeometry, Float32BufferAttribute, Group, LineBasicMaterial,
  LineSegments, Line, Mesh, MeshBasicMaterial, PlaneGeometry,
} from 'three';
import { unitFactor } from '../base/units.js';
import { computePrintFit, CUSTOM_PRINTER_ID, customPrinter, PRINT_BED_PRESETS } from './print-fit.js';

const GRID_MM = 50;
const COLORS = { fits: { line: 0x10B981, plate: 0x1E293B }, over: { line: 0xEF4444, plate: 0x451A1A } };

function lineMaterial(color, opacity) {
  return new LineBasicMaterial({ color, transparent: true, opacity, depthWrite: false });
}

/** Grid lines every 50 mm across the bed (in model units, `k` mm per unit) at height `t`. */
function gridPositions(preset, k, t) {
  const positions = [];
  const halfW = preset.wMm / 2 / k;
  const halfD = preset.dMm / 2 / k;
  for (let mm = -Math.floor(preset.wMm / 100) * GRID_MM; mm <= preset.wMm / 2; mm += GRID_MM) {
    positions.push(mm / k, t, -halfD, mm / k, t, halfD);
  }
  for (let mm = -Math.floor(preset.dMm / 100) * GRID_MM; mm <= preset.dMm / 2; mm += GRID_MM) {
    positions.push(-halfW, t, mm / k, halfW, t, mm / k);
  }
  return positions;
}

function bedDrawing(preset, k, fits) {
  const colors = fits ? COLORS.fits : COLORS.over;
  const width = preset.wMm / k;
  const depth = preset.dMm / k;
  const height = preset.hMm / k;
  const t = Math.max(width, depth) * 0.0012;
  const group = new Group();
  group.name = '__printBedHelper';
  group.userData.__viewerHelper = true;

  const plate = new Mesh(new PlaneGeometry(width, depth), new MeshBasicMaterial({
    color: colors.plate, transparent: true, opacity: fits ? 0.24 : 0.32, side: DoubleSide, depthWrite: false,
  }));
  plate.rotation.x = -Math.PI / 2;
  plate.position.y = Math.max(width, depth) * 0.0005;
  group.add(plate);

  const grid = new BufferGeometry().setAttribute('position', new Float32BufferAttribute(gridPositions(preset, k, t), 3));
  group.add(new LineSegments(grid, lineMaterial(colors.line, 0.34)));

  const box = new BoxGeometry(width, height, depth);
  const volume = new LineSegments(new EdgesGeometry(box), lineMaterial(colors.line, fits ? 0.65 : 0.92));
  box.dispose();
  volume.position.y = height / 2;
  group.add(volume);

  const front = depth / 2;
  const m = Math.min(0.14 * width, 24 / k);
  const q = Math.min(0.06 * depth, 10 / k);
  const marker = new BufferGeometry().setAttribute('position', new Float32BufferAttribute([
    -m, 1.4 * t, front, 0, 1.4 * t, front + q, m, 1.4 * t, front,
  ], 3));
  group.add(new Line(marker, lineMaterial(colors.line, 0.9)));
  return group;
}

export class PrintBed {
  /**
   * @param {object} context
   * @param {import('three').Group} context.group "printBedGroup"
   * @param {() => import('three').Box3 | null} context.modelBox the shown model's box, null without one
   * @param {() => string} context.sourceUnit
   * @param {(name: string, payload: unknown) => void} context.emit reports "print-bed"
   */
  constructor({ group, modelBox, sourceUnit, emit }) {
    Object.assign(this, { group, modelBox, sourceUnit, emit });
    this.presetId = 'none';
    this.custom = null;
    this.status = null;
    this.drawing = null;
  }

  /** The preset record of an id ("custom" only once its sizes are set), or null. */
  preset(id = this.presetId) {
    if (id === CUSTOM_PRINTER_ID) return this.custom;
    return PRINT_BED_PRESETS.find((p) => p.id === id) ?? null;
  }

  /** Takes a known preset id; "none" (or an unknown id) hides the bed. */
  setPreset(id) {
    this.presetId = this.preset(id) ? id : 'none';
    this.rebuild();
  }

  /** The user's own printer's sizes in mm; true when they are usable. */
  setCustom(sizes) {
    const custom = customPrinter(sizes);
    if (!custom) return false;
    this.custom = custom;
    if (this.presetId === CUSTOM_PRINTER_ID) this.rebuild();
    return true;
  }

  /** Drawing and status again from the preset, the units and the model box (none without a model). */
  rebuild() {
    this.clear();
    const preset = this.preset();
    const box = this.modelBox();
    if (preset && box) {
      const unit = this.sourceUnit();
      this.status = computePrintFit(preset, unit, box);
      this.drawing = bedDrawing(preset, unitFactor(unit) || 1, this.status.fits);
      this.group.add(this.drawing);
    }
    this.emit('print-bed', this.status);
  }

  clear() {
    this.status = null;
    if (!this.drawing) return;
    this.drawing.removeFromParent();
    this.drawing.traverse((o) => {
      o.geometry?.dispose();
      o.material?.dispose();
    });
    this.drawing = null;
  }

}
