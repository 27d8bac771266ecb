// Model statistics through the kernel: the running area/volume sums of the background pass and
// the exact pass (area, volume, exact world box and edge topology on one coordinate grid).
// A mesh is { positions (3 per vertex, local), indices (3 per triangle) | null, matrix (16,
// column-major) }; triangles with an index beyond the vertices are skipped.
import { KERNEL_OUT_OF_MEMORY_TEXT } from './kernel-instance.js';
import { getKernel } from './loader.js';
import { kernelFailure } from './kernel-failure.js';

const NO_INDEX = -1;

function copyMesh(mem, { positions, indices, matrix }) {
  return [
    mem.copyIn(positions, Float32Array), positions.length,
    indices ? mem.copyIn(indices, Uint32Array) : 0, indices ? indices.length : NO_INDEX,
    mem.copyIn(matrix, Float64Array),
  ];
}

/**
 * Sums over every chunk in one running total: { surfaceArea, signedVolume }, each triangle's
 * volume term negated for a mirroring matrix. Chunks with fewer than 9 position numbers are
 * skipped. Each chunk is copied into the kernel and freed before the next.
 */
export function sumAreaVolume(chunks) {
  const k = getKernel();
  let sums = [0, 0];
  for (const chunk of chunks) {
    if (!(chunk?.positions?.length >= 9)) continue;
    sums = k.session((mem) => {
      const at = mem.alloc(16);
      k.f64.set(sums, at / 8);
      k.exports.kernel_area_volume_add(...copyMesh(mem, { ...chunk, indices: chunk.index }), at);
      return [k.f64[at / 8], k.f64[at / 8 + 1]];
    });
  }
  return { surfaceArea: sums[0], signedVolume: sums[1] };
}

/**
 * The exact pass over meshes that share one grid of scale 100000 / diagonal. Returns
 * { surfaceArea, signedVolume, box: { min, max } | null, vertices, edges, openEdges,
 * nonManifoldEdges, topologyValid }.
 */
export function exactMeshStats(diagonal, meshes) {
  const k = getKernel();
  return k.session((mem) => {
    const pass = k.exports.kernel_exact_stats_create(diagonal) >>> 0;
    if (pass === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
    try {
      for (const mesh of meshes) k.exports.kernel_exact_stats_add(pass, ...copyMesh(mem, mesh));
      k.exports.kernel_exact_stats_describe(pass);
      const d = k.f64.slice(k.scratch / 8, k.scratch / 8 + 14);
      return {
        surfaceArea: d[0],
        signedVolume: d[1],
        box: d[2] ? null : { min: [d[3], d[4], d[5]], max: [d[6], d[7], d[8]] },
        vertices: d[9],
        edges: d[10],
        openEdges: d[11],
        nonManifoldEdges: d[12],
        topologyValid: d[13] === 1,
      };
    } finally {
      k.exports.kernel_exact_stats_destroy(pass);
    }
  });
}
