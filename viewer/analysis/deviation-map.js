// The deviation comparison of the shown model A against another open model B: B is placed as
// the viewer would place it if it were active (up axis, user rotation and scale, units in A's
// units, centred on the floor), its triangles go to the heavy-geometry worker as a world soup,
// and the answer is the report with the per-vertex colours of A's meshes.
import { Box3, Quaternion, Vector3 } from 'three';
import { unitFactor } from '../base/units.js';
import { visibleMeshes } from './defect-overlay.js';
import { serializeMeshesForWorker } from './worker-mesh-records.js';

const X_AXIS = new Vector3(1, 0, 0);

/**
 * B's triangles in world space (9 floats each) as B would stand if active, scaled from B's
 * source unit into A's; B's own placement is put back afterwards.
 */
export function placedReferenceSoup(rootB, upAxisB, sourceUnitB, sourceUnitA) {
  const saved = { position: rootB.position.clone(), quaternion: rootB.quaternion.clone(), scale: rootB.scale.clone() };
  try {
    rootB.position.set(0, 0, 0);
    rootB.quaternion.identity();
    if (upAxisB === 'z') rootB.quaternion.setFromAxisAngle(X_AXIS, -Math.PI / 2);
    const rot = rootB.userData?.__userRotQuat;
    if (Array.isArray(rot) && rot.length === 4) rootB.quaternion.premultiply(new Quaternion(...rot));
    const userScale = Number(rootB.userData?.__userScale) || 1;
    rootB.scale.setScalar(userScale * (unitFactor(sourceUnitB) / unitFactor(sourceUnitA)));
    rootB.updateWorldMatrix(true, true);
    const box = new Box3().setFromObject(rootB);
    if (!box.isEmpty()) {
      const centre = box.getCenter(new Vector3());
      rootB.position.set(-centre.x, -box.min.y, -centre.z);
      rootB.updateWorldMatrix(true, true);
    }
    const soup = [];
    const p = new Vector3();
    rootB.traverse((o) => {
      const position = o.isMesh && o.visible ? o.geometry?.getAttribute?.('position') : null;
      if (!position || position.count < 3) return;
      const index = o.geometry.index;
      const tris = index ? Math.floor(index.count / 3) : Math.floor(position.count / 3);
      for (let t = 0; t < tris; t += 1) {
        for (let k = 0; k < 3; k += 1) {
          const v = index ? index.getX(3 * t + k) : 3 * t + k;
          p.fromBufferAttribute(position, v).applyMatrix4(o.matrixWorld);
          soup.push(p.x, p.y, p.z);
        }
      }
    });
    return Float32Array.from(soup);
  } finally {
    rootB.position.copy(saved.position);
    rootB.quaternion.copy(saved.quaternion);
    rootB.scale.copy(saved.scale);
    rootB.updateWorldMatrix(true, true);
  }
}

/**
 * ctx: { getRoot(), sourceUnit (A's), client }; b: { root, upAxis, sourceUnit, name }.
 * Resolves { report, meshes, colorsPerMesh } (entry meshIndex i colours meshes[i]) or null
 * (A has no visible mesh, B no triangle, or A was replaced meanwhile).
 */
export async function computeDeviationAgainst(ctx, b, onProgress, { toleranceMm = 0 } = {}) {
  const root = ctx.getRoot();
  const meshes = visibleMeshes(root);
  if (!root || meshes.length === 0) return null;
  const soup = placedReferenceSoup(b.root, b.upAxis, b.sourceUnit, ctx.sourceUnit);
  if (soup.length < 9) return null;
  const result = await ctx.client.runDeviation(serializeMeshesForWorker(meshes), soup,
    unitFactor(ctx.sourceUnit), onProgress, { toleranceMm });
  if (ctx.getRoot() !== root) return null;
  const { colorsPerMesh, ...stats } = result;
  return { report: { ...stats, toleranceMm, targetName: b.name }, meshes, colorsPerMesh };
}
