// Generated benchmark meshes and query sets, deterministic for a given size: a subdivided
// sphere and a torus knot (indexed, also as soups), a random soup and a soup whose
// triangles all share one centroid.

/** Deterministic uniform numbers in [0, 1). */
export function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function soupOf(positions, indices) {
  const soup = new Float32Array(indices.length * 3);
  for (let i = 0; i < indices.length; i += 1) {
    const v = indices[i] * 3;
    soup[i * 3] = positions[v];
    soup[i * 3 + 1] = positions[v + 1];
    soup[i * 3 + 2] = positions[v + 2];
  }
  return soup;
}

/**
 * Latitude-longitude sphere of `radius` around `centre`, (rows × cols) quads of about
 * `triangles` triangles: { positions, index }.
 */
export function latLongSphere(triangles, radius = 1, centre = [0, 0, 0]) {
  const cols = Math.ceil(Math.sqrt(triangles / 2));
  const rows = Math.ceil(triangles / 2 / cols);
  const positions = new Float32Array((rows + 1) * (cols + 1) * 3);
  for (let r = 0; r <= rows; r += 1) {
    for (let c = 0; c <= cols; c += 1) {
      const theta = (Math.PI * r) / rows, phi = (2 * Math.PI * c) / cols;
      positions.set([
        centre[0] + radius * Math.sin(theta) * Math.cos(phi),
        centre[1] + radius * Math.cos(theta),
        centre[2] + radius * Math.sin(theta) * Math.sin(phi),
      ], 3 * (r * (cols + 1) + c));
    }
  }
  const index = new Uint32Array(rows * cols * 6);
  let at = 0;
  for (let r = 0; r < rows; r += 1) {
    for (let c = 0; c < cols; c += 1) {
      const a = r * (cols + 1) + c, b = a + cols + 1;
      index.set([a, b, a + 1, a + 1, b, b + 1], at);
      at += 6;
    }
  }
  return { positions, index };
}

/** Octahedron subdivided s times per edge and pushed onto the unit sphere: 8 s² triangles. */
export function subdividedSphere(triangles) {
  const s = Math.max(1, Math.round(Math.sqrt(triangles / 8)));
  const perFace = ((s + 1) * (s + 2)) / 2;
  const positions = new Float32Array(8 * perFace * 3);
  const indices = new Uint32Array(8 * s * s * 3);
  let v = 0;
  let t = 0;
  for (let face = 0; face < 8; face += 1) {
    const sx = face & 1 ? -1 : 1, sy = face & 2 ? -1 : 1, sz = face & 4 ? -1 : 1;
    const flip = sx * sy * sz < 0;
    const base = v;
    const row = (i) => base + (i * (i + 1)) / 2; // first vertex of row i (i + 1 vertices)
    for (let i = 0; i <= s; i += 1) {
      for (let j = 0; j <= i; j += 1) {
        const a = (s - i) / s, b = (i - j) / s, c = j / s;
        const len = Math.hypot(a, b, c);
        positions[v * 3] = (sx * a) / len;
        positions[v * 3 + 1] = (sy * b) / len;
        positions[v * 3 + 2] = (sz * c) / len;
        v += 1;
      }
    }
    const tri = (p, q, r) => {
      indices[t++] = p;
      indices[t++] = flip ? r : q;
      indices[t++] = flip ? q : r;
    };
    for (let i = 0; i < s; i += 1) {
      for (let j = 0; j <= i; j += 1) {
        tri(row(i) + j, row(i + 1) + j, row(i + 1) + j + 1);
        if (j < i) tri(row(i) + j, row(i + 1) + j + 1, row(i) + j + 1);
      }
    }
  }
  return { positions, indices, soup: soupOf(positions, indices) };
}

/** (2, 3) torus knot tube with 16 segments around: 32 x tubular triangles. */
export function torusKnot(triangles) {
  const radial = 16;
  const tubular = Math.max(3, Math.round(triangles / (2 * radial)));
  const p = 2, q = 3, radius = 1, tube = 0.3;
  const curve = (u) => {
    const cu = Math.cos(u), su = Math.sin(u), quOverP = (q / p) * u, cs = Math.cos(quOverP);
    return [radius * (2 + cs) * 0.5 * cu, radius * (2 + cs) * su * 0.5, radius * Math.sin(quOverP) * 0.5];
  };
  const positions = new Float32Array(tubular * radial * 3);
  for (let i = 0; i < tubular; i += 1) {
    const u = (i / tubular) * p * Math.PI * 2;
    const p1 = curve(u), p2 = curve(u + 0.01);
    const T = [p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]];
    const N = [p2[0] + p1[0], p2[1] + p1[1], p2[2] + p1[2]];
    let B = [T[1] * N[2] - T[2] * N[1], T[2] * N[0] - T[0] * N[2], T[0] * N[1] - T[1] * N[0]];
    let Nn = [B[1] * T[2] - B[2] * T[1], B[2] * T[0] - B[0] * T[2], B[0] * T[1] - B[1] * T[0]];
    const lb = Math.hypot(...B), ln = Math.hypot(...Nn);
    B = B.map((c) => c / lb);
    Nn = Nn.map((c) => c / ln);
    for (let j = 0; j < radial; j += 1) {
      const angle = (j / radial) * Math.PI * 2;
      const cx = -tube * Math.cos(angle), cy = tube * Math.sin(angle);
      const o = (i * radial + j) * 3;
      for (let a = 0; a < 3; a += 1) positions[o + a] = p1[a] + (cx * Nn[a] + cy * B[a]);
    }
  }
  const indices = new Uint32Array(tubular * radial * 6);
  let t = 0;
  for (let i = 0; i < tubular; i += 1) {
    for (let j = 0; j < radial; j += 1) {
      const a = i * radial + j, b = ((i + 1) % tubular) * radial + j;
      const c = ((i + 1) % tubular) * radial + ((j + 1) % radial), d = i * radial + ((j + 1) % radial);
      indices.set([a, b, d, b, c, d], t);
      t += 6;
    }
  }
  return { positions, indices, soup: soupOf(positions, indices) };
}

/** Triangles of random size and orientation in the unit cube. */
export function randomSoup(triangles, seed = 1) {
  const rnd = random(seed);
  const size = 2 / Math.cbrt(triangles);
  const soup = new Float32Array(triangles * 9);
  for (let t = 0; t < triangles; t += 1) {
    const x = rnd(), y = rnd(), z = rnd();
    for (let c = 0; c < 3; c += 1) {
      soup[t * 9 + c * 3] = x + (rnd() - 0.5) * size;
      soup[t * 9 + c * 3 + 1] = y + (rnd() - 0.5) * size;
      soup[t * 9 + c * 3 + 2] = z + (rnd() - 0.5) * size;
    }
  }
  return { soup };
}

/** Random triangles whose centroids are all exactly the origin (C = -(A + B) on a 1/1024 grid). */
export function sameCentroidSoup(triangles, seed = 2) {
  const rnd = random(seed);
  const soup = new Float32Array(triangles * 9);
  for (let t = 0; t < triangles; t += 1) {
    for (let a = 0; a < 3; a += 1) {
      const p = Math.floor(rnd() * 2001) - 1000, q = Math.floor(rnd() * 2001) - 1000;
      soup[t * 9 + a] = p / 1024;
      soup[t * 9 + 3 + a] = q / 1024;
      soup[t * 9 + 6 + a] = -(p + q) / 1024;
    }
  }
  return { soup };
}

function boundsOf(soup) {
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < soup.length; i += 1) {
    const a = i % 3;
    if (soup[i] < lo[a]) lo[a] = soup[i];
    if (soup[i] > hi[a]) hi[a] = soup[i];
  }
  return { lo, hi };
}

/**
 * Query sets over the soup's box grown by 10% on every side: random rays aimed at random
 * points of the box, axis-parallel rays (directions ±x, ±y, ±z, other components exactly
 * 0), and random points. Rays are 6 doubles (origin, unit direction), points 3.
 */
export function querySets(soup, { rays, points }, seed = 3) {
  const rnd = random(seed);
  const { lo, hi } = boundsOf(soup);
  const around = (a) => lo[a] + (rnd() * 1.2 - 0.1) * (hi[a] - lo[a]);
  const inside = (a) => lo[a] + rnd() * (hi[a] - lo[a]);
  const randomRays = new Float64Array(rays * 6);
  const axisRays = new Float64Array(rays * 6);
  for (let i = 0; i < rays; i += 1) {
    const o = [around(0), around(1), around(2)];
    const d = [inside(0) - o[0], inside(1) - o[1], inside(2) - o[2]];
    const len = Math.hypot(...d) || 1;
    randomRays.set([...o, d[0] / len, d[1] / len, d[2] / len], i * 6);
    const axis = [0, 0, 0];
    axis[i % 3] = (i >> 1) % 2 ? -1 : 1;
    axisRays.set([around(0), around(1), around(2), ...axis], i * 6);
  }
  const pointSet = new Float64Array(points * 3);
  for (let i = 0; i < points * 3; i += 1) pointSet[i] = around(i % 3);
  return { randomRays, axisRays, points: pointSet };
}

/**
 * A sphere of radius r with about `vertices` vertices (indexed), inward-facing when `inward`,
 * its radius rippled by the relative `ripple` (sin 17x · sin 13y): the meshes of the analysis
 * benchmarks. matrixWorld is the identity, normals are left to the kernel.
 */
export function analysisSphere(vertices, r, { inward = false, ripple = 0 } = {}) {
  const { positions, indices } = subdividedSphere(vertices * 2);
  for (let i = 0; i < positions.length; i += 3) {
    const k = r * (1 + ripple * Math.sin(17 * positions[i]) * Math.sin(13 * positions[i + 1]));
    positions[i] *= k;
    positions[i + 1] *= k;
    positions[i + 2] *= k;
  }
  if (inward) for (let t = 0; t < indices.length; t += 3) [indices[t + 1], indices[t + 2]] = [indices[t + 2], indices[t + 1]];
  return { positions, indices, normals: null, matrixWorld: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] };
}

/** The triangles of an indexed mesh as a soup, 9 floats each. */
export function meshSoup({ positions, indices }) {
  return soupOf(positions, indices);
}
