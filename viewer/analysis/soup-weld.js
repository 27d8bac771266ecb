// Shared vertices for the simplifier: welds the corners of a triangle soup on a grid of step τ
// (positions, then normals, UVs, colours and the triangle's material group), and splits the
// vertices an indexed mesh shares between material groups. Flat typed arrays and one
// open-addressing hash table; nothing is allocated per corner or per triangle.

/** Material key of a triangle no draw group covers. */
export const NO_GROUP = 0xffffffff;

// Share of the corner count the full weld must get below to keep the per-corner normals.
export const WELD_KEEP_RATIO = 0.85;

const EMPTY = -1;

const cellHash = (x, y, z) => Math.imul(x, 73856093) ^ Math.imul(y, 19349663) ^ Math.imul(z, 83492791);

// Whether two source vertices' components of a `size`-wide attribute fall in the same τ cells
// (equal values and values a cell or more apart are told without rounding).
function sameCells(values, size, v, w, inv) {
  for (let k = 0; k < size; k += 1) {
    const a = values[v * size + k];
    const b = values[w * size + k];
    if (a === b) continue;
    if (Math.abs(a - b) * inv >= 1 || Math.round(a * inv) !== Math.round(b * inv)) return false;
  }
  return true;
}

// Whether two source vertices agree in every attribute given (null: not compared).
function sameAttributes(normals, uvs, colors, v, w, inv) {
  return (normals === null || sameCells(normals, 3, v, w, inv)) && (uvs === null || sameCells(uvs, 2, v, w, inv)) &&
    (colors === null || sameCells(colors, 3, v, w, inv));
}

// A hash of a source vertex's attribute cells, rounded as sameCells rounds them: vertices whose
// hashes differ never agree, so most differing corners are told apart without their values.
function attributeHash(normals, uvs, colors, v, inv) {
  let h = 0;
  if (normals !== null) {
    h = Math.imul(h ^ Math.round(normals[3 * v] * inv), 0x9e3779b1);
    h = Math.imul(h ^ Math.round(normals[3 * v + 1] * inv), 0x85ebca77);
    h = Math.imul(h ^ Math.round(normals[3 * v + 2] * inv), 0xc2b2ae3d);
  }
  if (uvs !== null) {
    h = Math.imul(h ^ Math.round(uvs[2 * v] * inv), 0x27d4eb2f);
    h = Math.imul(h ^ Math.round(uvs[2 * v + 1] * inv), 0x165667b1);
  }
  if (colors !== null) {
    h = Math.imul(h ^ Math.round(colors[3 * v] * inv), 0x9e3779b1);
    h = Math.imul(h ^ Math.round(colors[3 * v + 1] * inv), 0x85ebca77);
    h = Math.imul(h ^ Math.round(colors[3 * v + 2] * inv), 0xc2b2ae3d);
  }
  return h;
}

/**
 * Corner classes inside each position cell: corner c joins the first class of its cell whose
 * first corner agrees in every given attribute and material group. Null when more than
 * `limit` classes would be needed.
 */
function classify(n, index, cellOf, cellCount, { normals = null, uvs = null, colors = null }, groups, inv, limit = n) {
  const classOf = new Uint32Array(n);
  const firstCorner = new Uint32Array(limit);
  const next = new Int32Array(limit);
  const hashes = new Int32Array(limit);
  const head = new Int32Array(cellCount).fill(EMPTY);
  let count = 0;
  for (let c = 0; c < n; c += 1) {
    const v = index === null ? c : index[c];
    const cell = cellOf[c];
    let hash = 0;
    let hashed = false;
    let k = head[cell];
    while (k !== EMPTY) {
      const r = firstCorner[k];
      const w = index === null ? r : index[r];
      if (v === w) break;
      // The newest class is compared outright (in smooth meshes it mostly matches); the older
      // ones only when their hash matches.
      if ((!hashed || hashes[k] === hash) && (groups === null || groups[(c / 3) | 0] === groups[(r / 3) | 0]) &&
          sameAttributes(normals, uvs, colors, v, w, inv)) break;
      if (!hashed) {
        hash = attributeHash(normals, uvs, colors, v, inv);
        hashed = true;
      }
      k = next[k];
    }
    if (k === EMPTY) {
      if (count >= limit) return null;
      if (!hashed) hash = attributeHash(normals, uvs, colors, v, inv);
      k = count;
      count += 1;
      firstCorner[k] = c;
      next[k] = head[cell];
      hashes[k] = hash;
      head[cell] = k;
    }
    classOf[c] = k;
  }
  return { classOf, firstCorner, count };
}

// Whether the corners hold more than `limit` distinct pairs of a position cell and one of 32
// bits picked by a hash of the normal's τ cells. All corners of a class share a cell and those
// normal cells, so classify could then never stay within `limit` classes. The count stops once
// the answer is known; the hash is carried over while consecutive corners have the same normal
// (a soup's face normals).
function surelyOverLimit(n, index, cellOf, cellCount, normals, inv, limit) {
  const bits = new Int32Array(cellCount);
  let pairs = 0;
  let nx = NaN, ny = NaN, nz = NaN, bit = 0;
  for (let c = 0; c < n; c += 1) {
    const v = index === null ? c : index[c];
    const a = normals[3 * v], b = normals[3 * v + 1], d = normals[3 * v + 2];
    if (a !== nx || b !== ny || d !== nz) {
      nx = a;
      ny = b;
      nz = d;
      bit = 1 << (Math.imul(Math.imul(Math.round(a * inv), 0x9e3779b1) ^ Math.imul(Math.round(b * inv), 0x85ebca77) ^
        Math.round(d * inv), 0xc2b2ae3d) >>> 27);
    }
    const cell = cellOf[c];
    if ((bits[cell] & bit) === 0) {
      bits[cell] |= bit;
      pairs += 1;
      if (pairs > limit) return true;
    } else if (pairs + n - c <= limit) {
      return false;
    }
  }
  return false;
}

const grown = (array, length) => {
  const out = new array.constructor(length);
  out.set(array);
  return out;
};

// Position cells of every corner: the cell number, and each cell's first corner. Cell
// coordinates are counted from the box minimum, so they are small non-negative integers.
// The table starts small and doubles at half load: kept small it stays in cache. The per-cell
// arrays grow with it, since a cell count never exceeds half the table.
function positionCells(n, index, positions, min, inv) {
  const [minX, minY, minZ] = min;
  let size = 1024;
  while (size < n / 4) size *= 2;
  let mask = size - 1;
  let table = new Int32Array(size).fill(EMPTY);
  let capacity = Math.min(n, size / 2) + 1;
  let cells = new Int32Array(3 * capacity);
  let firstCorner = new Uint32Array(capacity);
  const cellOf = new Uint32Array(n);
  let count = 0;
  for (let c = 0; c < n; c += 1) {
    const v = index === null ? c : index[c];
    const x = ((positions[3 * v] - minX) * inv + 0.5) | 0;
    const y = ((positions[3 * v + 1] - minY) * inv + 0.5) | 0;
    const z = ((positions[3 * v + 2] - minZ) * inv + 0.5) | 0;
    let h = cellHash(x, y, z) & mask;
    let cell = table[h];
    while (cell !== EMPTY && (cells[3 * cell] !== x || cells[3 * cell + 1] !== y || cells[3 * cell + 2] !== z)) {
      h = (h + 1) & mask;
      cell = table[h];
    }
    if (cell === EMPTY) {
      cell = count;
      count += 1;
      table[h] = cell;
      cells[3 * cell] = x;
      cells[3 * cell + 1] = y;
      cells[3 * cell + 2] = z;
      firstCorner[cell] = c;
      if (2 * count > size) {
        size *= 2;
        mask = size - 1;
        table = rehash(cells, count, size);
        capacity = Math.min(n, size / 2) + 1;
        cells = grown(cells, 3 * capacity);
        firstCorner = grown(firstCorner, capacity);
      }
    }
    cellOf[c] = cell;
  }
  return { cellOf, firstCorner, count };
}

function rehash(cells, count, size) {
  const mask = size - 1;
  const table = new Int32Array(size).fill(EMPTY);
  for (let cell = 0; cell < count; cell += 1) {
    let h = cellHash(cells[3 * cell], cells[3 * cell + 1], cells[3 * cell + 2]) & mask;
    while (table[h] !== EMPTY) h = (h + 1) & mask;
    table[h] = cell;
  }
  return table;
}

/** The box of the positions: { min, max } as [x, y, z], in one sweep. */
export function boxOf(positions) {
  let minX = Infinity, minY = Infinity, minZ = Infinity;
  let maxX = -Infinity, maxY = -Infinity, maxZ = -Infinity;
  for (let i = 0; i + 2 < positions.length; i += 3) {
    const x = positions[i], y = positions[i + 1], z = positions[i + 2];
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
    if (z < minZ) minZ = z;
    if (z > maxZ) maxZ = z;
  }
  return { min: [minX, minY, minZ], max: [maxX, maxY, maxZ] };
}

function gather(values, size, count, sourceOf) {
  if (!values) return null;
  const out = new Float32Array(count * size);
  for (let k = 0; k < count; k += 1) {
    const from = sourceOf(k) * size;
    for (let j = 0; j < size; j += 1) out[k * size + j] = values[from + j];
  }
  return out;
}

/**
 * Welds `cornerCount` corners (corner c is source vertex index[c], or c without an index).
 * First every attribute must agree; when that leaves at least 85% of the corners (per-face
 * normals, as in STL), the normals are left out and the weld is done on positions, UVs,
 * colours and groups alone (`needsNormals`). All vertices of one position cell get the
 * cell's first position exactly, so the simplifier sees seams, not cracks.
 * groups: Uint32Array of a material key per triangle, or null.
 * Returns { positions, normals (null when left out or absent), uvs, colors, indices
 * (Uint32Array, one per corner), vertexGroups (Uint32Array per vertex, or null), needsNormals }.
 */
export function weldSoup({ positions, normals = null, uvs = null, colors = null, index = null, groups = null },
  cornerCount, tolerance, boxMin = boxOf(positions).min) {
  const n = cornerCount;
  const inv = 1 / tolerance;
  const all = normals ? { normals, uvs, colors } : null;
  const cells = positionCells(n, index, positions, boxMin, inv);
  const limit = Math.ceil(WELD_KEEP_RATIO * n);
  let classes = all && !surelyOverLimit(n, index, cells.cellOf, cells.count, normals, inv, limit)
    ? classify(n, index, cells.cellOf, cells.count, all, groups, inv, limit) : null;
  const needsNormals = classes === null;
  if (!classes && (uvs || colors || groups)) {
    classes = classify(n, index, cells.cellOf, cells.count, { uvs, colors }, groups, inv);
  }
  const byCell = !classes;
  const count = byCell ? cells.count : classes.count;
  const first = byCell ? cells.firstCorner : classes.firstCorner;
  const sourceOfCorner = (c) => (index === null ? c : index[c]);
  const classSource = (k) => sourceOfCorner(first[k]);
  const cellSource = byCell ? classSource : (k) => sourceOfCorner(cells.firstCorner[cells.cellOf[first[k]]]);
  let vertexGroups = null;
  if (groups) {
    vertexGroups = new Uint32Array(count);
    for (let k = 0; k < count; k += 1) vertexGroups[k] = groups[(first[k] / 3) | 0];
  }
  return {
    positions: gather(positions, 3, count, cellSource),
    normals: needsNormals ? null : gather(normals, 3, count, classSource),
    uvs: gather(uvs, 2, count, classSource),
    colors: gather(colors, 3, count, classSource),
    indices: byCell ? cells.cellOf : classes.classOf,
    vertexGroups,
    needsNormals,
  };
}

/**
 * An indexed mesh whose vertices are shared by triangles of different material groups gets a
 * copy of such a vertex per further group, so every vertex belongs to one group. Returns
 * { indices (new array), sourceOf (Uint32Array: source vertex of each vertex), vertexGroups }.
 */
export function splitGroupVertices(indices, groups, vertexCount) {
  const owner = new Uint32Array(vertexCount).fill(NO_GROUP);
  const seen = new Uint8Array(vertexCount);
  const out = new Uint32Array(indices.length);
  // Copies made so far, chained per source vertex: copyNext links copies of one vertex.
  const copyHead = new Int32Array(vertexCount).fill(EMPTY);
  const copySource = [];
  const copyGroup = [];
  const copyNext = [];
  for (let c = 0; c < indices.length; c += 1) {
    const v = indices[c];
    const g = groups[(c / 3) | 0];
    if (!seen[v]) {
      seen[v] = 1;
      owner[v] = g;
    }
    if (owner[v] === g) {
      out[c] = v;
      continue;
    }
    let k = copyHead[v];
    while (k !== EMPTY && copyGroup[k] !== g) k = copyNext[k];
    if (k === EMPTY) {
      k = copySource.length;
      copySource.push(v);
      copyGroup.push(g);
      copyNext.push(copyHead[v]);
      copyHead[v] = k;
    }
    out[c] = vertexCount + k;
  }
  const total = vertexCount + copySource.length;
  const sourceOf = new Uint32Array(total);
  const vertexGroups = new Uint32Array(total);
  for (let v = 0; v < vertexCount; v += 1) {
    sourceOf[v] = v;
    vertexGroups[v] = owner[v];
  }
  for (let k = 0; k < copySource.length; k += 1) {
    sourceOf[vertexCount + k] = copySource[k];
    vertexGroups[vertexCount + k] = copyGroup[k];
  }
  return { indices: out, sourceOf, vertexGroups };
}
