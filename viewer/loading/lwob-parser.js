// LightWave LWOB objects (the format before LWO2): points, polygons with their surface index
// (detail polygons included), and surface colours, as one mesh with a material group per
// surface. Polygons are triangulated in their own plane, so concave ones stay filled right.
import {
  BufferGeometry, Color, DoubleSide, Float32BufferAttribute, Mesh, MeshStandardMaterial, SRGBColorSpace, ShapeUtils, Vector2, Vector3,
} from 'three';
import { UserFacingError } from '../base/user-facing-error.js';

export const LWOB_DAMAGED_MESSAGE = 'Файл LWOB (LightWave до версии 6) повреждён: не удалось прочитать точки и полигоны.';

const DEFAULT_COLOUR = 0xc8c8c8;

export function isLwob(buffer) {
  const view = new Uint8Array(buffer);
  return view.length >= 12 && String.fromCharCode(...view.subarray(0, 4)) === 'FORM'
    && String.fromCharCode(...view.subarray(8, 12)) === 'LWOB';
}

/** Zero-terminated names padded to an even length, from `start` to `end`. */
function names(view, start, end) {
  const out = [];
  let at = start;
  while (at < end) {
    let stop = at;
    while (stop < end && view[stop] !== 0) stop++;
    out.push(new TextDecoder('latin1').decode(view.subarray(at, stop)));
    at = stop + 1;
    if ((at - start) % 2) at += 1;
  }
  return out;
}

/** Triangles of one polygon (corner indices), made in the polygon's own plane. */
function triangulate(corners, positions) {
  if (corners.length === 3) return [corners];
  const points = corners.map((i) => new Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]));
  const normal = new Vector3();
  for (let k = 0; k < points.length; k++) {
    const a = points[k], b = points[(k + 1) % points.length];
    normal.x += (a.y - b.y) * (a.z + b.z);
    normal.y += (a.z - b.z) * (a.x + b.x);
    normal.z += (a.x - b.x) * (a.y + b.y);
  }
  if (normal.lengthSq() === 0) return [];
  normal.normalize();
  const u = new Vector3().crossVectors(Math.abs(normal.x) < 0.9 ? new Vector3(1, 0, 0) : new Vector3(0, 1, 0), normal).normalize();
  const v = new Vector3().crossVectors(normal, u);
  const flat = points.map((p) => new Vector2(p.dot(u), p.dot(v)));
  return ShapeUtils.triangulateShape(flat, []).map((tri) => tri.map((k) => corners[k]));
}

/**
 * Parses an LWOB file into a mesh named `name`. LightWave's frame is left-handed: x is
 * negated and every triangle turned round, as the LWO2 reader does with its frame.
 */
export function parseLwob(buffer, name) {
  const view = new Uint8Array(buffer);
  const data = new DataView(buffer);
  let positions = null;
  let surfaceNames = [];
  const polygons = []; // [surface index (0-based), corners]
  const colours = new Map();
  let at = 12;
  while (at + 8 <= view.length) {
    const id = String.fromCharCode(...view.subarray(at, at + 4));
    const size = data.getUint32(at + 4, false);
    const start = at + 8;
    const end = Math.min(view.length, start + size);
    if (id === 'PNTS') {
      const count = Math.floor((end - start) / 12);
      positions = new Float32Array(3 * count);
      for (let i = 0; i < 3 * count; i++) positions[i] = data.getFloat32(start + 4 * i, false);
      for (let i = 0; i < count; i++) positions[3 * i] = -positions[3 * i];
    } else if (id === 'SRFS') {
      surfaceNames = names(view, start, end);
    } else if (id === 'POLS') {
      let p = start;
      let details = 0;
      while (p + 2 <= end) {
        const count = data.getUint16(p, false);
        p += 2;
        if (p + 2 * count + 2 > end) break;
        const corners = [];
        for (let k = 0; k < count; k++) corners.push(data.getUint16(p + 2 * k, false));
        p += 2 * count;
        const surface = data.getInt16(p, false);
        p += 2;
        polygons.push([Math.abs(surface) - 1, corners]);
        if (details > 0) details -= 1;
        else if (surface < 0 && p + 2 <= end) {
          details = data.getUint16(p, false);
          p += 2;
        }
      }
    } else if (id === 'SURF') {
      const [surfaceName] = names(view, start, end);
      let s = start + surfaceName.length + 1;
      if ((s - start) % 2) s += 1;
      while (s + 6 <= end) {
        const sub = String.fromCharCode(...view.subarray(s, s + 4));
        const length = data.getUint16(s + 4, false);
        if (sub === 'COLR' && length >= 3) colours.set(surfaceName, new Color().setRGB(view[s + 6] / 255, view[s + 7] / 255, view[s + 8] / 255, SRGBColorSpace));
        s += 6 + length + (length % 2);
      }
    }
    at = start + size + (size % 2);
  }
  if (!positions || positions.length === 0 || polygons.length === 0) throw new UserFacingError(LWOB_DAMAGED_MESSAGE);

  const pointCount = positions.length / 3;
  const bySurface = new Map();
  for (const [surface, corners] of polygons) {
    if (corners.length < 3 || corners.some((i) => i >= pointCount)) continue;
    if (!bySurface.has(surface)) bySurface.set(surface, []);
    for (const [a, b, c] of triangulate(corners, positions)) bySurface.get(surface).push(a, c, b);
  }
  const out = [];
  const geometry = new BufferGeometry();
  const materials = [];
  for (const [surface, corners] of [...bySurface].sort(([a], [b]) => a - b)) {
    geometry.addGroup(out.length / 3, corners.length, materials.length);
    for (const i of corners) out.push(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
    const colour = colours.get(surfaceNames[surface]) ?? new Color(DEFAULT_COLOUR);
    const material = new MeshStandardMaterial({ color: colour, roughness: 0.5, metalness: 0.05, side: DoubleSide });
    material.name = surfaceNames[surface] ?? '';
    materials.push(material);
  }
  if (out.length === 0) throw new UserFacingError(LWOB_DAMAGED_MESSAGE);
  geometry.setAttribute('position', new Float32BufferAttribute(out, 3));
  const mesh = new Mesh(geometry, materials.length === 1 ? materials[0] : materials);
  if (materials.length === 1) geometry.clearGroups();
  mesh.name = name;
  return mesh;
}
