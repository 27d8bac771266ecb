// Section contours as files, 1:1 in millimetres: DXF R12 text (CR LF lines, only what an R12
// file may hold: no $INSUNITS or $MEASUREMENT, which later versions added; every POLYLINE has
// its dummy point) and SVG (LF lines, the V axis pointing up as in the drawing).
import { computeSectionContour } from '../core/section-contour.js';

const n4 = (x) => (Math.abs(x) < 5e-5 ? 0 : x).toFixed(4);
const n3 = (x) => (Math.abs(x) < 5e-4 ? 0 : x).toFixed(3);
const LAYER = 'SECTION_CUT';

/** DXF R12 text of a SectionContour; polylines of fewer than 2 points are left out. */
export function sectionDxfText(contour) {
  const { minU, minV, maxU, maxV } = contour;
  const out = [];
  const pair = (code, value) => out.push(String(code), String(value));
  pair(0, 'SECTION'); pair(2, 'HEADER');
  pair(9, '$ACADVER'); pair(1, 'AC1009');
  pair(9, '$EXTMIN'); pair(10, n4(0)); pair(20, n4(0)); pair(30, n4(0));
  pair(9, '$EXTMAX'); pair(10, n4(maxU - minU)); pair(20, n4(maxV - minV)); pair(30, n4(0));
  pair(0, 'ENDSEC');
  pair(0, 'SECTION'); pair(2, 'TABLES');
  pair(0, 'TABLE'); pair(2, 'LAYER'); pair(70, 1);
  pair(0, 'LAYER'); pair(2, LAYER); pair(70, 0); pair(62, 5); pair(6, 'CONTINUOUS');
  pair(0, 'ENDTAB');
  pair(0, 'ENDSEC');
  pair(0, 'SECTION'); pair(2, 'ENTITIES');
  for (const { pts, closed } of contour.polylines) {
    if (pts.length < 2) continue;
    pair(0, 'POLYLINE'); pair(8, LAYER); pair(66, 1);
    pair(10, n4(0)); pair(20, n4(0)); pair(30, n4(0));
    pair(70, closed ? 1 : 0);
    for (const [u, v] of pts) {
      pair(0, 'VERTEX'); pair(8, LAYER); pair(10, n4(u - minU)); pair(20, n4(v - minV)); pair(30, n4(0));
    }
    pair(0, 'SEQEND'); pair(8, LAYER);
  }
  pair(0, 'ENDSEC');
  pair(0, 'EOF');
  return `${out.join('\r\n')}\r\n`;
}

/** SVG text of a SectionContour with `name` (stripped of <, >, & and ") and the axis in the title. */
export function sectionSvgText(contour, name, axis) {
  const { minU, minV, maxU, maxV } = contour;
  const w = Math.max(maxU - minU, 0.1);
  const h = Math.max(maxV - minV, 0.1);
  const m = Math.max(0.04 * Math.min(w, h), 2);
  const stroke = Math.max(0.004 * Math.min(w, h), 0.15);
  const title = `${String(name).replace(/[<>&"]/g, '')} — Section ${String(axis).toUpperCase()} (${w.toFixed(2)} x ${h.toFixed(2)} mm)`;
  const lines = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    `<svg xmlns="http://www.w3.org/2000/svg" width="${n3(w + 2 * m)}mm" height="${n3(h + 2 * m)}mm" viewBox="0 0 ${n3(w + 2 * m)} ${n3(h + 2 * m)}">`,
    `<title>${title}</title>`,
    `<g id="${LAYER}">`,
  ];
  for (const { pts, closed } of contour.polylines) {
    if (pts.length < 2) continue;
    const d = pts.map(([u, v], i) => `${i === 0 ? 'M' : 'L'}${n3(u - minU + m)} ${n3(maxV - v + m)}`).join(' ');
    lines.push(`<path d="${d}${closed ? ' Z' : ''}" fill="none" stroke="#0f172a" stroke-width="${n3(stroke)}" stroke-linecap="round" stroke-linejoin="round"/>`);
  }
  lines.push('</g>', '</svg>');
  return `${lines.join('\n')}\n`;
}

const encode = (text) => new TextEncoder().encode(text);

/** { bytes, contour } of the DXF for one plane of the shown meshes under root. */
export function writeSectionDxf(root, plane, axis, sourceUnit) {
  const contour = computeSectionContour(root, plane, axis, sourceUnit);
  return { bytes: encode(sectionDxfText(contour)), contour };
}

/** { bytes, contour } of the SVG for one plane, titled with `name`. */
export function writeSectionSvg(root, plane, axis, sourceUnit, name) {
  const contour = computeSectionContour(root, plane, axis, sourceUnit);
  return { bytes: encode(sectionSvgText(contour, name, axis)), contour };
}
