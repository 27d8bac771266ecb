// Flat arrays of a geometry's positions and index, as the kernel and the workers take them.

/** Whether the attribute's storage already is x, y, z floats, one vertex after another. */
function isPlainPositionArray(attribute) {
  return !attribute.isInterleavedBufferAttribute && !attribute.normalized &&
    attribute.itemSize === 3 && attribute.array instanceof Float32Array;
}

/**
 * x, y, z per vertex. With `copy` false the storage itself may be returned (no copy for the
 * common case); with `copy` true the result is always a private array.
 */
export function flatPositions(attribute, { copy }) {
  const n = attribute.count * 3;
  if (isPlainPositionArray(attribute)) {
    return copy ? attribute.array.slice(0, n) : attribute.array.subarray(0, n);
  }
  const out = new Float32Array(n);
  for (let i = 0; i < attribute.count; i += 1) {
    out[3 * i] = attribute.getX(i);
    out[3 * i + 1] = attribute.getY(i);
    out[3 * i + 2] = attribute.getZ(i);
  }
  return out;
}

/** The index entries as stored (any integer array), or null without an index. */
export function indexEntries(geometry) {
  const index = geometry.index;
  return index ? index.array.subarray(0, index.count) : null;
}
