// What the FBX reader is given: files before version 7.0 are refused with a Russian message
// (the library reads 7.0 and later only), and binary files whose colour or UV layer says
// IndexToDirect without an index list, as some exporters write them, are marked Direct,
// which is what such a layer means (the library would fail on the missing list).
import { UserFacingError } from '../base/user-facing-error.js';

const BINARY_MAGIC = 'Kaydara FBX Binary  \0';
const FIRST_NODE = 27;

export const fbxTooOldMessage = (version) => `Файл FBX версии ${Math.floor(version / 1000)}.${Math.floor((version % 1000) / 100)} `
  + 'старше 7.0: встроенное чтение его не открывает. В десктопном приложении с установленным Blender он откроется через Blender.';

export function isBinaryFbx(view) {
  if (view.length < FIRST_NODE) return false;
  for (let i = 0; i < BINARY_MAGIC.length; i++) if (view[i] !== BINARY_MAGIC.charCodeAt(i)) return false;
  return true;
}

/** The file's FBX version: the binary header field, or the ASCII FBXVersion entry; 0 when unknown. */
export function fbxVersion(view) {
  if (isBinaryFbx(view)) return new DataView(view.buffer, view.byteOffset, view.byteLength).getUint32(23, true);
  const head = new TextDecoder('latin1').decode(view.subarray(0, 4096));
  return Number(/FBXVersion:\s*(\d+)/.exec(head)?.[1] ?? 0);
}

/** Index lists the layers of the geometry reader need when they say IndexToDirect. */
const INDEX_OF_LAYER = new Map([['LayerElementColor', 'ColorIndex'], ['LayerElementUV', 'UVIndex']]);

/** Calls `visit(node, children)` for every node of a binary FBX; stops at anything out of bounds. */
function walkNodes(view, data, start, end, wide, visit) {
  const read = (at) => (wide ? Number(data.getBigUint64(at, true)) : data.getUint32(at, true));
  const step = wide ? 8 : 4;
  const nodes = [];
  let at = start;
  while (at + 3 * step + 1 <= end) {
    const endOffset = read(at);
    if (endOffset === 0) break;
    const propertyBytes = read(at + 2 * step);
    const nameLength = view[at + 3 * step];
    const nameStart = at + 3 * step + 1;
    const propertiesStart = nameStart + nameLength;
    if (endOffset <= at || endOffset > end || propertiesStart + propertyBytes > endOffset) return null;
    const name = String.fromCharCode(...view.subarray(nameStart, propertiesStart));
    const node = { name, propertiesStart, propertyBytes };
    const childrenStart = propertiesStart + propertyBytes;
    const children = childrenStart < endOffset ? walkNodes(view, data, childrenStart, endOffset, wide, visit) : [];
    if (children === null) return null;
    visit(node, children);
    nodes.push(node);
    at = endOffset;
  }
  return nodes;
}

/** The bytes the FBX reader gets: a refusal for old versions, a repaired copy or the same bytes. */
export function prepareFbx(buffer) {
  const view = new Uint8Array(buffer);
  const version = fbxVersion(view);
  if (version > 0 && version < 7000) throw new UserFacingError(fbxTooOldMessage(version));
  if (!isBinaryFbx(view)) return buffer;
  const data = new DataView(buffer);
  const patches = [];
  walkNodes(view, data, FIRST_NODE, view.length, version >= 7500, (node, children) => {
    const indexName = INDEX_OF_LAYER.get(node.name);
    if (!indexName || children.some((child) => child.name === indexName)) return;
    const reference = children.find((child) => child.name === 'ReferenceInformationType');
    if (!reference || reference.propertyBytes !== 1 + 4 + 13) return;
    const at = reference.propertiesStart;
    const text = String.fromCharCode(...view.subarray(at + 5, at + 18));
    if (view[at] === 0x53 && text === 'IndexToDirect') patches.push(at + 5);
  });
  if (patches.length === 0) return buffer;
  const repaired = view.slice();
  // The reader ends a string at its first zero byte, so the 13 bytes read as "Direct".
  for (const at of patches) repaired.set([68, 105, 114, 101, 99, 116, 0, 0, 0, 0, 0, 0, 0], at);
  return repaired.buffer;
}
