// The operations of the heavy-geometry worker: "defects", "thickness" and "deviation" (whole or
// spread over workers), "repair" on the kernel and "simplify" with meshoptimizer, with the
// progress labels and percentages users see in the busy overlay. Each takes the request and
// the job ({ progress, transfer }) of the worker's job protocol.
import { loadKernel } from '../kernel/loader.js';
import { findMeshDefects, mapDeviation, mapWallThickness } from '../kernel/mesh-analysis.js';
import { REPAIR_REPORT_FIELDS, repairMeshArrays, triangleGroupsOf } from '../kernel/mesh-repair.js';
import { clampKeepRatio, simplifierReady, simplifyRecord } from './mesh-simplify.js';
import { DEVIATION_SHARE_OPERATIONS } from './deviation-share-ops.js';
import {
  THICKNESS_MEASURE_LABEL, THICKNESS_SHARE_OPERATIONS, THICKNESS_TRACE_LABEL, THICKNESS_TREE_LABEL,
} from './thickness-share-ops.js';

export const DEFECT_TRIANGLE_LIMIT = 450000;

async function defects({ meshes, diag, maxTris = DEFECT_TRIANGLE_LIMIT }, job) {
  await loadKernel();
  job.progress(5, 'Подготовка вершин…');
  const d = findMeshDefects(meshes, diag, {
    maxTriangles: maxTris,
    onStep: (done, of) => job.progress(10 + (75 * done) / of, 'Анализ топологии рёбер…'),
  });
  job.progress(90, 'Сборка дефектных рёбер…');
  job.transfer(d.openPositions.buffer, d.nmPositions.buffer, d.openRegion.buffer, d.nmRegion.buffer);
  return d;
}

async function thickness({ meshes, diag }, job) {
  await loadKernel();
  job.progress(8, THICKNESS_TREE_LABEL);
  let traced = false;
  const t = mapWallThickness(meshes, diag, {
    onStep: (done, of) => {
      if (!traced) job.progress(28, THICKNESS_TRACE_LABEL);
      traced = true;
      job.progress(30 + (66 * done) / Math.max(1, of), THICKNESS_MEASURE_LABEL);
    },
  });
  const colorsPerMesh = meshes.map((m, i) => ({ meshIndex: m.meshIndex, colors: t.colorsPerRecord[i] }));
  job.transfer(...colorsPerMesh.map((c) => c.colors.buffer));
  return { colorsPerMesh, minThickness: t.minThickness, maxRefThickness: t.maxRefThickness };
}

async function deviation({ targetMeshes, refTriVerts, unitToMm = 1, toleranceMm = 0 }, job) {
  await loadKernel();
  job.progress(10, 'Индексация эталонной модели B (BVH)…');
  let started = false;
  const r = mapDeviation(targetMeshes, refTriVerts, unitToMm, {
    toleranceMm,
    onStep: (done, of) => {
      if (!started) job.progress(25, 'Вычисление 3D-отклонений (мм)…');
      started = true;
      job.progress(25 + (65 * done) / Math.max(1, of), 'Вычисление 3D-отклонений (мм)…');
    },
  });
  const { colorsPerRecord, ...stats } = r;
  const colorsPerMesh = targetMeshes.map((m, i) => ({ meshIndex: m.meshIndex, colors: colorsPerRecord[i] }));
  job.transfer(...colorsPerMesh.map((c) => c.colors.buffer));
  return { colorsPerMesh, ...stats };
}

// Each record repaired in its local coordinates; report totals over all of them.
async function repair({ meshes }, job) {
  await loadKernel();
  const report = Object.fromEntries(REPAIR_REPORT_FIELDS.map((name) => [name, 0]));
  const results = meshes.map((m, i) => {
    job.progress(5 + (90 * i) / meshes.length, `Ремонт меша ${i + 1} / ${meshes.length}…`);
    const triangles = Math.floor((m.indices ? m.indices.length : m.positions.length / 3) / 3);
    const { report: own, ...arrays } = repairMeshArrays({ ...m, groups: triangleGroupsOf(m.groups, triangles) });
    for (const name of REPAIR_REPORT_FIELDS) report[name] += own[name];
    job.transfer(...Object.values(arrays).filter(ArrayBuffer.isView).map((a) => a.buffer));
    return { meshIndex: m.meshIndex, ...arrays };
  });
  return { meshes: results, report };
}

async function simplify({ meshes, keepRatio }, job) {
  await Promise.all([simplifierReady(), loadKernel()]);
  const ratio = clampKeepRatio(keepRatio);
  const out = meshes.map((record, i) => {
    job.progress(5 + (90 * i) / meshes.length, `Упрощение меша ${i + 1} / ${meshes.length}…`);
    return simplifyRecord(record, ratio);
  });
  for (const m of out) job.transfer(m.positions.buffer, m.normals.buffer, m.uvs?.buffer, m.colors?.buffer, m.indices?.buffer);
  return { meshes: out };
}

export const HEAVY_GEOMETRY_OPERATIONS = Object.freeze({
  defects, thickness, repair, deviation, simplify, ...DEVIATION_SHARE_OPERATIONS, ...THICKNESS_SHARE_OPERATIONS,
});
