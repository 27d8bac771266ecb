// The orientation cube on its own 2D canvas: follows the camera, highlights the face under the
// pointer, and takes the camera to a face's standard view on click (isometric on double click).
import { Quaternion } from 'three';
import { CUBE_CANVAS_SIZE, CUBE_CENTER, CubeProjection } from './view-cube-faces.js';

const ORIENTATION_EPSILON = 1e-7;

function packRgb(r, g, b) {
  return (r << 16) | (g << 8) | b;
}

const THEMES = {
  light: {
    disc: 'rgba(255,255,255,0.68)', discEdge: 'rgba(15,23,42,0.12)',
    hoverFill: 'rgba(37, 99, 235, 0.85)', edge: 'rgba(30, 41, 59, 0.35)', label: '#1e293b',
    faceRgb: (b) => { const p = Math.round(212 + 34 * b); return packRgb(p, p + 4, Math.min(255, p + 10)); },
  },
  dark: {
    disc: 'rgba(27, 29, 33, 0.68)', discEdge: 'rgba(255, 255, 255, 0.16)',
    hoverFill: 'rgba(88, 166, 255, 0.36)', edge: 'rgba(255, 255, 255, 0.28)', label: '#e2e8f0',
    faceRgb: (b) => packRgb(Math.round(40 + 34 * b), Math.round(42 + 35 * b), Math.round(47 + 38 * b)),
  },
};

export class ViewCube {
  /** `onSelectView` receives the view name of a clicked face, or "iso" on a double click. */
  constructor(host, onSelectView, pixelRatio = 1) {
    const canvas = host.ownerDocument.createElement('canvas');
    const context = canvas.getContext('2d');
    if (!context) throw new Error('2D context unavailable for ViewCube');
    const ratio = Math.min(pixelRatio || 1, 2);
    canvas.className = 'viewcube-canvas';
    canvas.title = 'Нажмите на грань куба для смены ракурса (двойной клик — изометрия)';
    canvas.width = Math.round(CUBE_CANVAS_SIZE * ratio);
    canvas.height = Math.round(CUBE_CANVAS_SIZE * ratio);
    canvas.style.width = `${CUBE_CANVAS_SIZE}px`;
    canvas.style.height = `${CUBE_CANVAS_SIZE}px`;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    host.appendChild(canvas);
    this.canvas = canvas;
    this.context = context;
    this.onSelectView = onSelectView;
    this.projection = new CubeProjection();
    this.orientation = new Quaternion();
    this.hasOrientation = false;
    this.hovered = null;
    this.lightTheme = false;
    this.fillStyles = new Map();
    this.listeners = {
      pointermove: (event) => this.setHovered(this.faceAtEvent(event)),
      pointerleave: () => this.setHovered(null),
      click: (event) => {
        const face = this.faceAtEvent(event);
        if (face) this.onSelectView(face.view);
      },
      dblclick: () => this.onSelectView('iso'),
    };
    for (const [type, listener] of Object.entries(this.listeners)) canvas.addEventListener(type, listener);
  }

  /** Redraws when the camera orientation changed since the last drawing. */
  sync(cameraQuaternion) {
    if (this.hasOrientation && Math.abs(this.orientation.dot(cameraQuaternion)) > 1 - ORIENTATION_EPSILON) return;
    this.orientation.copy(cameraQuaternion);
    this.hasOrientation = true;
    this.projection.update(this.orientation);
    this.draw();
  }

  setLightTheme(on) {
    this.lightTheme = !!on;
    if (this.hasOrientation) this.draw();
  }

  faceAtEvent(event) {
    const rect = this.canvas.getBoundingClientRect();
    const scale = CUBE_CANVAS_SIZE / Math.max(rect.width, 1);
    return this.projection.faceAt((event.clientX - rect.left) * scale, (event.clientY - rect.top) * scale);
  }

  setHovered(face) {
    const view = face ? face.view : null;
    if (view === this.hovered) return;
    this.hovered = view;
    this.canvas.style.cursor = view ? 'pointer' : 'default';
    this.draw();
  }

  /** Face shade by how squarely it faces the viewer; the few distinct colour texts are cached. */
  faceFill(theme, z) {
    const rgb = theme.faceRgb(0.55 + 0.45 * Math.max(0, z));
    let style = this.fillStyles.get(rgb);
    if (!style) {
      style = `rgb(${rgb >> 16}, ${(rgb >> 8) & 255}, ${rgb & 255})`;
      this.fillStyles.set(rgb, style);
    }
    return style;
  }

  draw() {
    const ctx = this.context;
    const theme = this.lightTheme ? THEMES.light : THEMES.dark;
    const { faces, axes } = this.projection;
    ctx.clearRect(0, 0, CUBE_CANVAS_SIZE, CUBE_CANVAS_SIZE);
    ctx.globalAlpha = 1;
    ctx.beginPath();
    ctx.arc(CUBE_CENTER, CUBE_CENTER, 0.44 * CUBE_CANVAS_SIZE, 0, Math.PI * 2);
    ctx.fillStyle = theme.disc;
    ctx.fill();
    ctx.lineWidth = 1;
    ctx.strokeStyle = theme.discEdge;
    ctx.stroke();

    for (const axis of axes) if (axis.depth < 0) this.drawAxis(axis);
    for (const face of faces) {
      const p = face.points;
      const hovered = face.view === this.hovered;
      ctx.beginPath();
      ctx.moveTo(p[0], p[1]);
      ctx.lineTo(p[2], p[3]);
      ctx.lineTo(p[4], p[5]);
      ctx.lineTo(p[6], p[7]);
      ctx.closePath();
      ctx.fillStyle = hovered ? theme.hoverFill : this.faceFill(theme, face.z);
      ctx.fill();
      ctx.lineWidth = hovered ? 1.6 : 1;
      ctx.strokeStyle = hovered ? '#58a6ff' : theme.edge;
      ctx.stroke();
      if (face.z > 0.25) {
        ctx.globalAlpha = Math.min(1, (face.z - 0.2) * 1.8);
        ctx.font = 'bold 7.5px "Segoe UI"';
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.fillStyle = hovered ? '#ffffff' : theme.label;
        ctx.fillText(face.label, (p[0] + p[2] + p[4] + p[6]) / 4, (p[1] + p[3] + p[5] + p[7]) / 4);
        ctx.globalAlpha = 1;
      }
    }
    for (const axis of axes) if (axis.depth >= 0) this.drawAxis(axis);
  }

  drawAxis(axis) {
    const ctx = this.context;
    const start = this.projection.axisStart;
    ctx.beginPath();
    ctx.moveTo(start[0], start[1]);
    ctx.lineTo(axis.end[0], axis.end[1]);
    ctx.lineWidth = 1.8;
    ctx.strokeStyle = axis.color;
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(axis.end[0], axis.end[1], 6.2, 0, Math.PI * 2);
    ctx.fillStyle = axis.color;
    ctx.fill();
    ctx.font = 'bold 8.5px "Segoe UI"';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = '#090d14';
    ctx.fillText(axis.letter, axis.end[0], axis.end[1]);
  }

  dispose() {
    for (const [type, listener] of Object.entries(this.listeners)) this.canvas.removeEventListener(type, listener);
    this.canvas.remove();
  }
}
