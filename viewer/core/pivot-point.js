// The point a pivot preset names: the origin written files are given when the model is exported.
import { Vector3 } from 'three';

/**
 * World position of the pivot: "original" the file's own origin after placement, "bottom" the
 * centre of the footprint on the floor (the world origin), "center" the box centre, any other
 * preset the minimum corner. Without a model box the pivot is the origin.
 */
export function pivotPoint(preset, rawFileOriginWorld, box, out = new Vector3()) {
  if (!box || box.isEmpty()) return out.set(0, 0, 0);
  if (preset === 'original') return out.copy(rawFileOriginWorld);
  if (preset === 'bottom') return out.set(0, 0, 0);
  if (preset === 'center') return box.getCenter(out);
  return out.copy(box.min);
}
