// Read-backs of exported files for the automation interface: the bounds of a binary STL and
// what the JSON chunk of a GLB holds.
import { Box3 } from 'three';
import { STLLoader } from 'three/addons/loaders/STLLoader.js';

const GLB_JSON_LENGTH_OFFSET = 12;
const GLB_JSON_START = 20;

/** World box of the triangles of an STL file, as `{ min, max }` arrays (null when empty). */
export function stlBounds(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const buffer = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
  const geometry = new STLLoader().parse(buffer);
  const box = new Box3().setFromBufferAttribute(geometry.getAttribute('position'));
  geometry.dispose();
  return box.isEmpty() ? null : { min: box.min.toArray(), max: box.max.toArray() };
}

/** Sizes of a GLB and whether its JSON text names the viewer's internal keys. */
export function inspectGlb(bytes) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const jsonChunkLength = data.byteLength >= GLB_JSON_START ? view.getUint32(GLB_JSON_LENGTH_OFFSET, true) : 0;
  const json = new TextDecoder().decode(data.subarray(GLB_JSON_START, GLB_JSON_START + jsonChunkLength));
  return {
    byteLength: data.byteLength,
    jsonChunkLength,
    hasBaseGeo: json.includes('__baseGeo'),
    hasTriAdjCache: json.includes('__triAdjCache'),
    hasInternalKey: /"__[A-Za-z]/.test(json),
  };
}
