// Binary STL facets through the kernel: whole 50-byte facets in, their positions and int8
// normals written into the caller's arrays and the running sums updated; the same arrays and
// sums as the JavaScript parse of viewer/loading/stl/binary-stl.js, about twice as fast.
import { getKernel } from './loader.js';

const FACET_BYTES = 50;

/**
 * Parses `count` facets from `bytes` (a Uint8Array starting at a facet) into positions and
 * normals from facet `first` on. `sums` is { min: [3], max: [3], area, volume, fixedNormals,
 * flippedNormals },
 * read and updated in place.
 */
export function parseStlFacetsInKernel(bytes, count, positions, normals, first, sums) {
  const k = getKernel();
  k.session((mem) => {
    const input = mem.alloc(count * FACET_BYTES);
    new Uint8Array(k.memory.buffer, input, count * FACET_BYTES).set(bytes.subarray(0, count * FACET_BYTES));
    const outPositions = mem.alloc(count * 36);
    const outNormals = mem.alloc(count * 9);
    const at = mem.alloc(10 * 8);
    k.f64.set([...sums.min, ...sums.max, sums.area, sums.volume, sums.fixedNormals, sums.flippedNormals], at / 8);
    k.exports.kernel_stl_parse(input, count, outPositions, outNormals, at);
    positions.set(new Float32Array(k.memory.buffer, outPositions, count * 9), first * 9);
    normals.set(new Int8Array(k.memory.buffer, outNormals, count * 9), first * 9);
    const d = k.f64.subarray(at / 8, at / 8 + 10);
    sums.min = [d[0], d[1], d[2]];
    sums.max = [d[3], d[4], d[5]];
    Object.assign(sums, { area: d[6], volume: d[7], fixedNormals: d[8], flippedNormals: d[9] });
  });
}
