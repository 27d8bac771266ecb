// Triangle BVH of the kernel: built from a world-space triangle soup (9 numbers per
// triangle), queried by first-hit ray casts and nearest-surface distance. The tree lives
// in kernel memory until dispose() (or, as a safety net, until it is garbage-collected).
import { KERNEL_OUT_OF_MEMORY_TEXT } from './kernel-instance.js';
import { getKernel } from './loader.js';
import { kernelFailure } from './kernel-failure.js';

export const BVH_DISPOSED_TEXT = 'BVH-дерево уже освобождено или потеряно после сбоя ядра; постройте его заново.';

// Scratch layout (doubles): results from 0, clipping planes from 16.
const PLANES_AT = 16;
const SCRATCH_PLANES = 28;

const finalizer = new FinalizationRegistry(({ kernel, handle, generation }) => {
  if (kernel.generation === generation) kernel.exports.kernel_bvh_destroy(handle);
});

/**
 * World triangles of WorkerMeshRecord-like records ({ positions, indices | null,
 * matrixWorld: 16 numbers, column-major }), records in order; triangles with an index
 * beyond their record's vertices are left out. Returns a Float32Array, 9 per triangle.
 */
export function buildTriangleSoup(records) {
  return gatherSoup(records, false).soup;
}

/**
 * The soup of buildTriangleSoup with, per triangle, its record (`meshOf`, the record's
 * number) and its own triangle number within that record (`triangleOf`).
 */
export function buildNumberedTriangleSoup(records) {
  return gatherSoup(records, true);
}

function gatherSoup(records, numbered) {
  const k = getKernel();
  const bounds = records.map((r) => Math.floor(r.indices ? r.indices.length / 3 : r.positions.length / 9));
  const bound = bounds.reduce((sum, b) => sum + b, 0);
  return k.session((mem) => {
    const out = mem.alloc(bound * 36);
    const numbers = numbered ? mem.alloc(bound * 4) : 0;
    const meshOf = numbered ? new Uint32Array(bound) : null;
    let triangles = 0;
    records.forEach((r, i) => {
      // One record in kernel memory at a time.
      const written = k.session((rec) => {
        const positions = rec.copyIn(r.positions, Float32Array);
        const indices = r.indices ? rec.copyIn(r.indices, Uint32Array) : 0;
        k.f64.set(r.matrixWorld, k.scratch / 8);
        return k.exports.kernel_soup_append(out + triangles * 36, positions, r.positions.length,
          indices, r.indices ? r.indices.length : -1, k.scratch, numbers ? numbers + triangles * 4 : 0);
      });
      meshOf?.fill(i, triangles, triangles + written);
      triangles += written;
    });
    return {
      soup: k.copyOut(Float32Array, out, triangles * 9),
      meshOf: meshOf?.slice(0, triangles) ?? null,
      triangleOf: numbered ? k.copyOut(Uint32Array, numbers, triangles) : null,
    };
  });
}

export const BVH_PARTS_INVALID_TEXT = 'Переданное BVH-дерево повреждено.';

/**
 * The handle of a tree in kernel k made from the arrays of another realm's tree ({ nodes
 * (32 bytes a node), order, verts }), copied straight into its place; the caller owns it.
 * Throws when they do not form a valid tree.
 */
export function adoptTreeParts(k, { nodes, order, verts }) {
  const triCount = order.length;
  if (nodes.byteLength % 32 !== 0 || verts.length !== triCount * 9) throw kernelFailure(BVH_PARTS_INVALID_TEXT);
  const handle = k.exports.kernel_bvh_room(nodes.byteLength / 32, triCount) >>> 0;
  if (handle === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
  const [nodesAt, orderAt, vertsAt] = k.f64.slice(k.scratch / 8, k.scratch / 8 + 3);
  new Uint8Array(k.memory.buffer, nodesAt, nodes.byteLength).set(new Uint8Array(nodes.buffer, nodes.byteOffset, nodes.byteLength));
  new Uint32Array(k.memory.buffer, orderAt, triCount).set(order);
  new Float32Array(k.memory.buffer, vertsAt, triCount * 9).set(verts);
  if (k.exports.kernel_bvh_room_check(handle) !== 1) {
    k.exports.kernel_bvh_destroy(handle);
    throw kernelFailure(BVH_PARTS_INVALID_TEXT);
  }
  return handle;
}

const ADOPT = Symbol('adopt');

export class TriangleBvh {
  #kernel;
  #handle = 0;
  #generation;

  /** @param soup Float32Array (or any numeric array), 9 numbers per triangle */
  constructor(soup, adopt = null) {
    const k = getKernel();
    if (adopt?.[ADOPT]) {
      this.#handle = adopt.handle;
      this.triCount = adopt.triCount;
    } else {
      const triCount = Math.floor(soup.length / 9);
      this.#handle = k.session((mem) => {
        const input = mem.copyIn(soup.length === triCount * 9 ? soup : soup.slice(0, triCount * 9), Float32Array);
        return k.exports.kernel_bvh_create(input, triCount) >>> 0;
      });
      this.triCount = triCount;
    }
    if (this.#handle === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
    this.#kernel = k;
    this.#generation = k.generation;
    finalizer.register(this, { kernel: k, handle: this.#handle, generation: k.generation }, this);
  }

  #live() {
    if (!this.#handle || this.#kernel.generation !== this.#generation) throw kernelFailure(BVH_DISPOSED_TEXT);
    return this.#kernel;
  }

  /**
   * A tree built in another realm's kernel, from the arrays of its `parts()`. Throws when they
   * do not form a valid tree.
   */
  static fromParts(parts) {
    const k = getKernel();
    const handle = k.session(() => adoptTreeParts(k, parts));
    return new TriangleBvh(null, { [ADOPT]: true, handle, triCount: parts.order.length });
  }

  /**
   * Copies of the tree's arrays, for another realm's `fromParts`: `nodes` (Uint8Array, 32 bytes
   * per node), `order` (Uint32Array) and `verts` (Float32Array, corners in tree order).
   */
  parts() {
    const k = this.#live();
    k.exports.kernel_bvh_parts(this.#handle);
    const [nodeCount, nodesAt, orderAt, vertsAt] = k.f64.subarray(k.scratch / 8, k.scratch / 8 + 4);
    return {
      nodes: k.copyOut(Uint8Array, nodesAt, nodeCount * 32),
      order: k.copyOut(Uint32Array, orderAt, this.triCount),
      verts: k.copyOut(Float32Array, vertsAt, this.triCount * 9),
    };
  }

  /** Bytes of kernel memory the tree holds, its triangle copy included. */
  get byteSize() {
    return this.#live().exports.kernel_bvh_byte_size(this.#handle) >>> 0;
  }

  /** Nearest hit distance along the ray within maxDistance, or -1 (worker form). */
  raycastDist(ox, oy, oz, dx, dy, dz, maxDistance) {
    return this.#live().exports.kernel_bvh_raycast_dist(this.#handle, ox, oy, oz, dx, dy, dz, maxDistance);
  }

  /**
   * Nearest hit not clipped away by the planes ({ normal: {x, y, z}, constant }, three.js
   * convention: kept where normal . p + constant >= 0). Returns { point, distance,
   * normal (unit, facing against the ray), triangle (number in the soup) } or null.
   */
  raycastFirst(origin, direction, maxDistance = Infinity, planes = null) {
    const k = this.#live();
    const count = planes?.length ?? 0;
    if (count > SCRATCH_PLANES) {
      return k.session((mem) => this.#castFirst(k, origin, direction, maxDistance, planes, mem.alloc(count * 32)));
    }
    return this.#castFirst(k, origin, direction, maxDistance, planes, k.scratch + PLANES_AT * 8);
  }

  #castFirst(k, origin, direction, maxDistance, planes, at) {
    const count = planes?.length ?? 0;
    const f64 = k.f64;
    for (let i = 0, o = at / 8; i < count; i += 1, o += 4) {
      const { normal, constant } = planes[i];
      f64[o] = normal.x;
      f64[o + 1] = normal.y;
      f64[o + 2] = normal.z;
      f64[o + 3] = constant;
    }
    const hit = k.exports.kernel_bvh_raycast_first(this.#handle, origin.x, origin.y, origin.z,
      direction.x, direction.y, direction.z, maxDistance, at, count);
    if (!hit) return null;
    const r = k.scratch / 8;
    return {
      point: { x: f64[r + 1], y: f64[r + 2], z: f64[r + 3] },
      distance: f64[r],
      normal: { x: f64[r + 4], y: f64[r + 5], z: f64[r + 6] },
      triangle: f64[r + 7],
    };
  }

  /** Distance from the point to the nearest triangle; 0 for an empty tree. */
  closestDist(x, y, z) {
    return this.#live().exports.kernel_bvh_closest_dist(this.#handle, x, y, z);
  }

  /**
   * Wall thickness under a surface point ({x, y, z}) with its outward normal: a ray cast
   * inwards. Returns { thickness, oppositePoint } or null.
   */
  measureThicknessAt(point, normal, diagonal) {
    const k = this.#live();
    if (!k.exports.kernel_bvh_thickness(this.#handle, point.x, point.y, point.z,
      normal.x, normal.y, normal.z, diagonal)) return null;
    const f64 = k.f64;
    const r = k.scratch / 8;
    return { thickness: f64[r], oppositePoint: { x: f64[r + 1], y: f64[r + 2], z: f64[r + 3] } };
  }

  /** Frees the tree's kernel memory; later queries throw. */
  dispose() {
    if (!this.#handle) return;
    finalizer.unregister(this);
    if (this.#kernel.generation === this.#generation) this.#kernel.exports.kernel_bvh_destroy(this.#handle);
    this.#handle = 0;
  }
}
