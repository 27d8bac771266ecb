// 3D notes: numbered review notes pinned to points of the model, each remembering the camera it
// was placed from so the view can be flown back to. Drawn as orange pins with a floating label.
import { Matrix3, Vector3 } from 'three';
import { isPoint3 } from './measure-math.js';
import { makePin, removeTagged } from './overlay-objects.js';

export const NOTE_COLOR = 0xF59E0B;
export const FOCUS_MS = 420;
const DEFAULT_DIAGONAL = 10;

const defaultText = (index) => `Замечание #${index}`;
const labelText = (note) => `${note.index} · ${note.text}`;

function cleanText(text) {
  if (text === undefined || text === null) return '';
  return String(text).trim();
}

export class Annotations {
  /**
   * @param {object} context
   * @param {import('three').Group} context.group holds one pin per note
   * @param {HTMLElement} context.overlay the label layer over the viewport
   * @param {import('three').Mesh} context.hoverMarker
   * @param {(x: number, y: number) => object | null} context.pick the surface hit under a client point
   * @param {() => { position: number[], target: number[] }} context.camera the camera now
   * @param {(position: Vector3, target: Vector3, ms: number) => void} context.flyTo
   * @param {() => number | null} context.diagonal
   * @param {(name: string, payload: unknown) => void} context.emit
   */
  constructor({ group, overlay, hoverMarker, pick, camera, flyTo, diagonal, emit }) {
    Object.assign(this, { group, overlay, hoverMarker, pick, camera, flyTo, diagonal, emit });
    this.active = false;
    this.pendingText = '';
    this.notes = [];
    this.idCounter = 0;
    this.labels = new Map();
  }

  get d() {
    return this.diagonal() ?? DEFAULT_DIAGONAL;
  }

  setMode(on, text = '') {
    this.active = Boolean(on);
    this.pendingText = cleanText(text);
    if (!this.active) this.hoverMarker.visible = false;
    this.emit('annotation-mode', this.active);
  }

  setPendingText(text) {
    this.pendingText = cleanText(text);
  }

  hover(clientX, clientY) {
    const hit = this.pick(clientX, clientY);
    this.hoverMarker.visible = Boolean(hit);
    if (!hit) return;
    this.hoverMarker.position.copy(hit.point);
    this.hoverMarker.scale.setScalar(Math.max(0.007 * this.d, 0.0015));
    this.hoverMarker.material.color.setHex(NOTE_COLOR);
  }

  click(clientX, clientY) {
    const hit = this.pick(clientX, clientY);
    if (!hit) return null;
    let normal = [0, 1, 0];
    if (hit.face?.normal && hit.object) {
      const n = hit.face.normal.clone().applyMatrix3(new Matrix3().getNormalMatrix(hit.object.matrixWorld)).normalize();
      normal = [n.x, n.y, n.z];
    }
    return this.addAt([hit.point.x, hit.point.y, hit.point.z], normal);
  }

  /** Creates a note at a point with its normal (arrays of 3); returns a copy of the record. */
  addAt(point, normal, text) {
    const index = this.notes.length + 1;
    const chosen = cleanText(text === undefined ? this.pendingText : text);
    const { position, target } = this.camera();
    this.idCounter += 1;
    const note = {
      id: this.idCounter, index, text: chosen || defaultText(index),
      point: point.slice(), normal: normal.slice(), cameraPos: position.slice(), cameraTarget: target.slice(),
    };
    const radius = Math.max(0.01 * Math.max(this.d, 0.01), 0.0025);
    this.group.add(makePin(note.point, radius, NOTE_COLOR, { __annotId: note.id }));
    const element = this.overlay.ownerDocument.createElement('div');
    element.className = 'annot-pill';
    element.textContent = labelText(note);
    this.labels.set(note.id, element);
    this.overlay.appendChild(element);
    this.notes.push(note);
    this.announce();
    return structuredClone(note);
  }

  find(id) {
    return this.notes.find((n) => n.id === id) ?? null;
  }

  focus(id) {
    const note = this.find(id);
    if (!note) return;
    this.flyTo(new Vector3(...note.cameraPos), new Vector3(...note.cameraTarget), FOCUS_MS);
  }

  updateText(id, text) {
    const note = this.find(id);
    if (!note) return;
    note.text = cleanText(text) || defaultText(note.index);
    this.labels.get(id).textContent = labelText(note);
    this.announce();
  }

  delete(id) {
    const note = this.find(id);
    if (!note) return;
    this.notes = this.notes.filter((n) => n !== note);
    this.removeDrawing(id);
    this.notes.forEach((n, i) => {
      n.index = i + 1;
      this.labels.get(n.id).textContent = labelText(n);
    });
    this.announce();
  }

  removeDrawing(id) {
    removeTagged(this.group, (data) => data.__annotId === id);
    this.labels.get(id)?.remove();
    this.labels.delete(id);
  }

  clear() {
    const hadAny = this.notes.length > 0;
    for (const n of this.notes) this.removeDrawing(n.id);
    this.notes = [];
    if (hadAny) this.announce();
  }

  /** Places stored notes again (new ids and numbers), each keeping its stored camera. */
  restore(list) {
    for (const n of this.notes) this.removeDrawing(n.id);
    this.notes = [];
    for (const stored of Array.isArray(list) ? list : []) {
      if (!stored || !isPoint3(stored.point)) continue;
      const normal = isPoint3(stored.normal) ? stored.normal : [0, 1, 0];
      const text = typeof stored.text === 'string' || typeof stored.text === 'number' ? String(stored.text) : '';
      const created = this.addAt(stored.point, normal, text);
      const note = this.find(created.id);
      if (isPoint3(stored.cameraPos) && isPoint3(stored.cameraTarget)) {
        note.cameraPos = stored.cameraPos.slice();
        note.cameraTarget = stored.cameraTarget.slice();
      }
    }
    this.announce();
  }

  /** Moves every note, its normal and its stored camera with the model (a world transform). */
  transformAll(matrix) {
    const normalMatrix = new Matrix3().getNormalMatrix(matrix);
    const moved = (p) => new Vector3(...p).applyMatrix4(matrix).toArray();
    for (const note of this.notes) {
      note.point = moved(note.point);
      note.normal = new Vector3(...note.normal).applyMatrix3(normalMatrix).normalize().toArray();
      note.cameraPos = moved(note.cameraPos);
      note.cameraTarget = moved(note.cameraTarget);
    }
    for (const pin of this.group.children) {
      const note = this.find(pin.userData.__annotId);
      if (note) pin.position.set(...note.point);
    }
    if (this.notes.length) this.announce();
  }

  announce() {
    this.emit('notes', this.getAnnotations());
  }

  getAnnotations() {
    return structuredClone(this.notes);
  }

  labelEntries() {
    return this.notes.map((n) => ({ element: this.labels.get(n.id), point: n.point, lift: 1.3 }));
  }
}
