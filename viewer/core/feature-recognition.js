// One-click recognition of a CAD feature on a triangle mesh: from the clicked triangle the
// kernel grows a flat and a smooth region; a smooth region whose normals all lie across one
// axis is fitted with a circle (a hole or a boss), otherwise the click is a plane or a curved
// patch. Works on the mesh alone, so it serves meshes converted from CAD files too.
import { Vector3 } from 'three';
import { buildTriangleAdjacency, growFeatureRegions } from '../kernel/feature-regions.js';

const REGION_CAP = 14000;
const FLAT_COS = Math.cos((2.5 * Math.PI) / 180);
const SMOOTH_COS = Math.cos((46 * Math.PI) / 180);
const TURN_COS = Math.cos((16 * Math.PI) / 180);
const EIGEN_RATIO = 0.045;
const MAX_RMS = 0.055;
const MIN_SPAN = Math.PI / 4;

/** "X", "Y" or "Z" when a unit vector runs along that axis, else "накл.". */
export function axisLabel(v) {
  if (Math.abs(v.x) > 0.96) return 'X';
  if (Math.abs(v.y) > 0.96) return 'Y';
  if (Math.abs(v.z) > 0.96) return 'Z';
  return 'накл.';
}

/** Eigenvalues (ascending) and unit eigenvectors of a symmetric 3 × 3 matrix (rows), cyclic Jacobi. */
export function symmetricEigen3(matrix) {
  const a = matrix.map((row) => row.slice());
  const v = [[1, 0, 0], [0, 1, 0], [0, 0, 1]];
  for (let sweep = 0; sweep < 18; sweep += 1) {
    for (const [p, q] of [[0, 1], [0, 2], [1, 2]]) {
      if (Math.abs(a[p][q]) < 1e-14) continue;
      const theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
      const t = Math.sign(theta || 1) / (Math.abs(theta) + Math.sqrt(theta * theta + 1));
      const c = 1 / Math.sqrt(t * t + 1);
      const s = t * c;
      for (let k = 0; k < 3; k += 1) {
        const akp = a[k][p];
        const akq = a[k][q];
        a[k][p] = c * akp - s * akq;
        a[k][q] = s * akp + c * akq;
      }
      for (let k = 0; k < 3; k += 1) {
        const apk = a[p][k];
        const aqk = a[q][k];
        a[p][k] = c * apk - s * aqk;
        a[q][k] = s * apk + c * aqk;
      }
      for (let k = 0; k < 3; k += 1) {
        const vkp = v[k][p];
        const vkq = v[k][q];
        v[k][p] = c * vkp - s * vkq;
        v[k][q] = s * vkp + c * vkq;
      }
    }
  }
  return [0, 1, 2]
    .map((i) => ({ value: a[i][i], vector: new Vector3(v[0][i], v[1][i], v[2][i]).normalize() }))
    .sort((x, y) => x.value - y.value);
}

/** Algebraic least-squares circle of 2D points: { cx, cy, r, rms (relative), span } or null. */
export function fitCircle(points) {
  const n = points.length;
  if (n < 5) return null;
  let mx = 0;
  let my = 0;
  for (const [x, y] of points) {
    mx += x;
    my += y;
  }
  mx /= n;
  my /= n;
  let sxx = 0, sxy = 0, syy = 0, sxxx = 0, syyy = 0, sxyy = 0, syxx = 0;
  for (const [px, py] of points) {
    const x = px - mx;
    const y = py - my;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    sxxx += x * x * x;
    syyy += y * y * y;
    sxyy += x * y * y;
    syxx += y * x * x;
  }
  const det = sxx * syy - sxy * sxy;
  if (Math.abs(det) < 1e-16) return null;
  const f = (sxxx + sxyy) / 2;
  const g = (syyy + syxx) / 2;
  const u = (f * syy - g * sxy) / det;
  const v = (sxx * g - sxy * f) / det;
  const r = Math.sqrt(u * u + v * v + (sxx + syy) / n);
  if (!Number.isFinite(r) || r <= 1e-6) return null;
  const cx = mx + u;
  const cy = my + v;
  let sq = 0;
  const angles = [];
  for (const [x, y] of points) {
    sq += (Math.hypot(x - cx, y - cy) - r) ** 2;
    angles.push(Math.atan2(y - cy, x - cx));
  }
  angles.sort((p, q) => p - q);
  let gap = angles[0] + 2 * Math.PI - angles[n - 1];
  for (let i = 1; i < n; i += 1) gap = Math.max(gap, angles[i] - angles[i - 1]);
  return { cx, cy, r, rms: Math.sqrt(sq / n) / r, span: Math.max(0, 2 * Math.PI - gap) };
}

/** World corners, unit normals (mirroring corrected) and areas of every triangle of a mesh. */
function worldTriangles(mesh, triCount) {
  const position = mesh.geometry.getAttribute('position');
  const index = mesh.geometry.index;
  const matrix = mesh.matrixWorld;
  const sign = matrix.determinant() < 0 ? -1 : 1;
  const corners = new Float64Array(triCount * 9);
  const normals = new Float32Array(triCount * 3);
  const areas = new Float64Array(triCount);
  const p = new Vector3();
  const a = new Vector3();
  const b = new Vector3();
  const c = new Vector3();
  for (let t = 0; t < triCount; t += 1) {
    for (let k = 0; k < 3; k += 1) {
      const vi = index ? index.getX(3 * t + k) : 3 * t + k;
      p.fromBufferAttribute(position, vi).applyMatrix4(matrix);
      corners.set([p.x, p.y, p.z], 9 * t + 3 * k);
    }
    a.fromArray(corners, 9 * t);
    b.fromArray(corners, 9 * t + 3).sub(a);
    c.fromArray(corners, 9 * t + 6).sub(a);
    const cross = b.cross(c);
    const length = cross.length();
    areas[t] = length / 2;
    if (length <= 1e-12) normals.set([0, 1, 0], 3 * t);
    else normals.set([cross.x / (length * sign), cross.y / (length * sign), cross.z / (length * sign)], 3 * t);
  }
  return { corners, normals, areas };
}

function localArrays(geometry) {
  const position = geometry.getAttribute('position');
  if (!position || position.count < 3) return null;
  const positions = new Float32Array(position.count * 3);
  for (let i = 0; i < position.count; i += 1) positions.set([position.getX(i), position.getY(i), position.getZ(i)], 3 * i);
  const index = geometry.index;
  const indices = index ? Uint32Array.from({ length: index.count }, (_, i) => index.getX(i)) : null;
  return { positions, indices };
}

/** Adjacency of a geometry, built once and kept in `cache` (a WeakMap); null when refused. */
export function adjacencyOf(geometry, cache) {
  if (cache.has(geometry)) return cache.get(geometry);
  const arrays = localArrays(geometry);
  const adjacency = arrays ? buildTriangleAdjacency(arrays.positions, arrays.indices) : null;
  cache.set(geometry, adjacency);
  return adjacency;
}

/**
 * Recognises the feature under a click. mesh: the hit mesh; faceIndex: its triangle; hitPoint:
 * Vector3; sceneBvh: the scene hierarchy (for a plane's wall distance) or null; diagonal:
 * the model diagonal. Returns the result (fields as in the measurement record, plus the patch
 * triangles and, for cylinders, axis and end centres) or null.
 */
export function recognizeFeature(mesh, faceIndex, hitPoint, sceneBvh, diagonal, cache) {
  const d = Math.max(diagonal, 0.01);
  const adjacency = mesh?.geometry ? adjacencyOf(mesh.geometry, cache) : null;
  if (!adjacency || !(faceIndex >= 0 && faceIndex < adjacency.triCount)) return null;
  const { corners, normals, areas } = worldTriangles(mesh, adjacency.triCount);
  const normalOf = (t) => new Vector3(normals[3 * t], normals[3 * t + 1], normals[3 * t + 2]);
  const n0 = normalOf(faceIndex);
  const regions = growFeatureRegions(adjacency, normals, faceIndex, FLAT_COS, SMOOTH_COS, REGION_CAP);
  const { flat, smooth, minSeedDot } = regions;
  const patchOf = (tris) => {
    const out = new Float32Array(tris.length * 9);
    tris.forEach((t, i) => out.set(corners.subarray(9 * t, 9 * t + 9), 9 * i));
    return out;
  };
  const areaOf = (tris) => tris.reduce((sum, t) => sum + areas[t], 0);

  if (smooth.length >= 6 && minSeedDot < TURN_COS) {
    const cylinder = fitCylinder(smooth, { corners, normalOf, areas, d });
    if (cylinder) {
      return {
        ...cylinder.fields, normal: n0, area: cylinder.wallArea || areaOf(smooth), patchTriPositions: patchOf(cylinder.wall),
      };
    }
  }
  const isPlane = flat.length > 0 && (smooth.length <= 2 * flat.length || minSeedDot >= TURN_COS);
  const patch = isPlane ? [...flat] : [...smooth];
  const sum = new Vector3();
  for (const t of patch) sum.addScaledVector(normalOf(t), areas[t]);
  const normal = sum.lengthSq() <= 1e-12 ? n0.clone() : sum.normalize();
  const result = {
    featureType: isPlane ? 'plane' : 'curved', labelPoint: hitPoint.toArray(), normal, area: areaOf(patch), patchTriPositions: patchOf(patch),
  };
  if (isPlane) {
    result.axisLabel = axisLabel(normal);
    const probe = sceneBvh?.measureThicknessAt(hitPoint, normal, d);
    if (probe && probe.thickness > 0.00001) result.parallelDist = probe.thickness;
  }
  return result;
}

function fitCylinder(region, { corners, normalOf, areas, d }) {
  const scatter = [[0, 0, 0], [0, 0, 0], [0, 0, 0]];
  for (const t of region) {
    const n = normalOf(t).toArray();
    const w = Math.max(areas[t], 1e-8);
    for (let i = 0; i < 3; i += 1) for (let j = 0; j < 3; j += 1) scatter[i][j] += w * n[i] * n[j];
  }
  const [e0, e1, e2] = symmetricEigen3(scatter);
  if (e0.value / Math.max(e0.value + e1.value + e2.value, 1e-12) >= EIGEN_RATIO) return null;
  const axis = e0.vector;
  const u = e1.vector;
  const w = new Vector3().crossVectors(axis, u).normalize();
  let wall = region.filter((t) => Math.abs(normalOf(t).dot(axis)) <= 0.35);
  if (wall.length < 6) wall = [...region];
  const wallArea = wall.reduce((sum, t) => sum + areas[t], 0);
  const grid = 1 / (0.0001 * d);
  const seen = new Set();
  const points = [];
  let tmin = Infinity;
  let tmax = -Infinity;
  const p = new Vector3();
  for (const t of wall) {
    for (let k = 0; k < 3; k += 1) {
      p.fromArray(corners, 9 * t + 3 * k);
      const key = `${Math.round(p.x * grid)},${Math.round(p.y * grid)},${Math.round(p.z * grid)}`;
      if (seen.has(key)) continue;
      seen.add(key);
      points.push([p.dot(u), p.dot(w)]);
      const along = p.dot(axis);
      tmin = Math.min(tmin, along);
      tmax = Math.max(tmax, along);
    }
  }
  const circle = fitCircle(points);
  if (!circle || circle.rms >= MAX_RMS || circle.span < MIN_SPAN) return null;
  const center = new Vector3().addScaledVector(u, circle.cx).addScaledVector(w, circle.cy).addScaledVector(axis, (tmin + tmax) / 2);
  const half = (tmax - tmin) / 2;
  const top = center.clone().addScaledVector(axis, half);
  const bottom = center.clone().addScaledVector(axis, -half);
  let outward = 0;
  const centroid = new Vector3();
  for (const t of wall) {
    centroid.set(
      (corners[9 * t] + corners[9 * t + 3] + corners[9 * t + 6]) / 3,
      (corners[9 * t + 1] + corners[9 * t + 4] + corners[9 * t + 7]) / 3,
      (corners[9 * t + 2] + corners[9 * t + 5] + corners[9 * t + 8]) / 3,
    ).sub(center);
    centroid.addScaledVector(axis, -centroid.dot(axis));
    outward += centroid.dot(normalOf(t)) * areas[t];
  }
  return {
    wall,
    wallArea,
    fields: {
      featureType: outward < 0 ? 'hole' : 'cylinder',
      labelPoint: center.toArray(),
      diameter: 2 * circle.r,
      radius: circle.r,
      depth: Math.max(0, tmax - tmin),
      axisLabel: axisLabel(axis),
      axisDir: axis,
      cylinderCenter: center,
      cylinderTopCenter: top,
      cylinderBottomCenter: bottom,
    },
  };
}
