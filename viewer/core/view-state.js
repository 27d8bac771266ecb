// View-state records carried across reloads and stored in projects, and the rules that turn
// untrusted stored values into usable ones.

const PIVOT_PRESETS = Object.freeze(['original', 'bottom', 'center', 'corner']);

export function createClippingState() {
  return {
    enabled: false,
    xEnabled: true, yEnabled: false, zEnabled: false,
    xPos: 0.5, yPos: 0.5, zPos: 0.5,
    xFlip: false, yFlip: false, zFlip: false,
    showHelpers: true,
    capEnabled: true,
    capColor: '#d97736',
  };
}

function isUsableQuaternion(q) {
  return Array.isArray(q) && q.length === 4 && q.every(Number.isFinite) && q.some((v) => v !== 0);
}

/**
 * A `UserTransformState` from stored or requested values: a scale that is not a finite number
 * above 0 becomes 1, a rotation that is not four finite numbers of non-zero length becomes the
 * identity (it is normalised otherwise), and an unknown pivot preset becomes "original".
 */
export function normalizeUserTransform(scale, rotation, pivotPreset) {
  const userScale = Number.isFinite(scale) && scale > 0 ? scale : 1;
  let userRotQuat = [0, 0, 0, 1];
  if (isUsableQuaternion(rotation)) {
    const length = Math.hypot(...rotation);
    userRotQuat = rotation.map((v) => v / length);
  }
  return { userScale, userRotQuat, pivotPreset: PIVOT_PRESETS.includes(pivotPreset) ? pivotPreset : 'original' };
}

/** The user transform a model root carries in its user data (kept there so a tab keeps it). */
export function readStoredUserTransform(userData) {
  return normalizeUserTransform(userData.__userScale, userData.__userRotQuat, userData.__pivotPreset);
}

export function storeUserTransform(userData, { userScale, userRotQuat, pivotPreset }) {
  userData.__userScale = userScale;
  userData.__userRotQuat = userRotQuat.slice();
  userData.__pivotPreset = pivotPreset;
}

/** A camera record is restorable when its position and target are three finite numbers each. */
export function isRestorableCameraState(state) {
  const isPoint = (p) => Array.isArray(p) && p.length === 3 && p.every(Number.isFinite);
  return !!state && isPoint(state.position) && isPoint(state.target);
}
