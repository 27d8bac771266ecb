// Area and volume of a model whose readers already summed them (loading/area-volume-sums.js):
// sums in a mesh's own coordinates hold in the world too when its world matrix only rotates,
// moves and scales uniformly.
import { recalledAreaVolume } from '../loading/area-volume-sums.js';

const SIMILARITY_TOLERANCE = 1e-9;

/** { scale, mirrored } of a world matrix that is a similarity, or null. */
function similarity(elements) {
  const columns = [0, 4, 8].map((at) => [elements[at], elements[at + 1], elements[at + 2]]);
  const lengths = columns.map((c) => Math.hypot(...c));
  const scale = lengths[0];
  if (!(scale > 0) || lengths.some((l) => Math.abs(l - scale) > SIMILARITY_TOLERANCE * scale)) return null;
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const limit = SIMILARITY_TOLERANCE * scale * scale;
  if (Math.abs(dot(columns[0], columns[1])) > limit || Math.abs(dot(columns[0], columns[2])) > limit
    || Math.abs(dot(columns[1], columns[2])) > limit) return null;
  const [a, b, c] = columns;
  const det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  return { scale, mirrored: det < 0 };
}

/**
 * { surfaceArea, volume } of the visible meshes under `root` when every one of them carries
 * its sums and sits under a similarity; otherwise null (the stats worker must count).
 */
export function knownAreaVolume(root) {
  root.updateWorldMatrix(true, true);
  let area = 0;
  let volume = 0;
  let meshes = 0;
  let known = true;
  root.traverseVisible((object) => {
    const position = object.isMesh ? object.geometry?.getAttribute?.('position') : null;
    if (!known || !position) return;
    const sums = object.geometry.index ? null : recalledAreaVolume(position);
    const placement = sums ? similarity(object.matrixWorld.elements) : null;
    if (!placement) {
      known = false;
      return;
    }
    meshes += 1;
    area += sums.surfaceArea * placement.scale ** 2;
    volume += sums.signedVolume * placement.scale ** 3 * (placement.mirrored ? -1 : 1);
  });
  return known && meshes > 0 ? { surfaceArea: area, volume: Math.abs(volume) } : null;
}
