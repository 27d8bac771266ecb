// What a file's first bytes say before its reader runs: an empty file fails at once, and a
// file whose content is plainly another supported format than its extension names (a GLB
// named .obj, an ASCII STL named .obj, a KMZ named .3mf) is read by the reader its content
// calls for, with a warning naming both.
import { UserFacingError } from '../base/user-facing-error.js';
import { findFormat } from './format-registry.js';

export const HEAD_BYTES = 4096;
export const EMPTY_FILE_MESSAGE = 'Файл пуст: в нём нет ни одного байта.';
export const mislabelWarning = (actual, named) =>
  `Содержимое файла — ${actual}, а не ${named}: файл открыт как ${actual}.`;

const latin1 = new TextDecoder('latin1');

/** The extension the entries of a ZIP package call for, from its first entry's name. */
function packageKind(view) {
  if (view.length < 30) return null;
  const nameLength = view[26] | (view[27] << 8);
  const name = latin1.decode(view.subarray(30, Math.min(view.length, 30 + nameLength))).toLowerCase();
  if (name.startsWith('3d/') || name === '[content_types].xml' || name.startsWith('_rels/')) return '3mf';
  if (/\.usd[ac]?$/.test(name)) return 'usdz';
  if (name.endsWith('.kml') || name.endsWith('.dae')) return 'kmz';
  if (name.endsWith('.amf')) return 'amf';
  return null;
}

const SIGNATURES = [
  [/^glTF/, 'glb'], [/^ply\r?\n/, 'ply'], [/^Kaydara FBX Binary/, 'fbx'], [/^; FBX \d/, 'fbx'],
  [/^3D Geometry File Format/, '3dm'], [/^ISO-10303-21;/, 'step'], [/^# vtk DataFile/i, 'vtk'], [/^VOX /, 'vox'],
  [/^PXR-USDC/, 'usdc'], [/^#usda /, 'usda'], [/^#VRML/, 'wrl'], [/^FORM[^]{4}LWO[2B3]/, 'lwo'],
  [/^AutoCAD Binary DXF/, 'dxf'],
];

// Formats every file of which begins with its signature: without it the file is damaged.
const OWN_SIGNATURES = new Map([
  ['glb', /^glTF/], ['ply', /^ply\s/], ['3dm', /^3D Geometry File Format/], ['vox', /^VOX /], ['lwo', /^FORM/],
  ['vtk', /^\s*(#\s*vtk|<)/i],
]);

export const missingSignatureMessage = (label) => `Файл ${label} повреждён: в его начале нет подписи этого формата.`;

// Formats whose files never hold text lines: an OBJ under such a name is plainly an OBJ.
const BINARY_KINDS = new Set(['stl', 'glb', 'ply', 'fbx', '3ds', '3mf', 'lwo', 'vox', '3dm']);

/** The extension the content of a file's first bytes plainly calls for, or null. */
export function formatOfContent(head, namedExt = '') {
  const view = new Uint8Array(head);
  if (view[0] === 0x50 && view[1] === 0x4b && view[2] === 3 && view[3] === 4) return packageKind(view);
  const start = view[0] === 0xef && view[1] === 0xbb && view[2] === 0xbf ? 3 : 0;
  const text = latin1.decode(view.subarray(start));
  for (const [pattern, ext] of SIGNATURES) if (pattern.test(text)) return ext;
  const body = text.replace(/^\s*(<\?xml[^>]*>\s*)?(<!--[^]*?-->\s*)*/, '');
  if (/^<COLLADA\b/.test(body)) return 'dae';
  if (/^<amf\b/i.test(body)) return 'amf';
  if (/^\s*\{[^]*"asset"\s*:/.test(text)) return 'gltf';
  if (/^\s*solid\b[^]*\bfacet\s+normal\b/.test(text)) return 'stl';
  if (/^(\s*#[^\n]*\n)*\s*(ST)?C?N?4?n?OFF(\s|$)/.test(text)) return 'off';
  if (/^#\s*\.PCD\b/i.test(text) || /^VERSION\s[^]*\nFIELDS\s/.test(text)) return 'pcd';
  const isText = !view.subarray(0, Math.min(view.length, 1024)).includes(0);
  if (isText && BINARY_KINDS.has(namedExt) && /^v\s+[-+.\d]/m.test(text) && /^(f|o|g|vn|vt)\s/m.test(text)) return 'obj';
  return null;
}

/**
 * The reader for a load: the branch of its extension, or of the format its content calls for
 * (with a warning), as { branch, source }. Fails for an empty file.
 */
export async function chooseReader(ctx, branch, findBranch) {
  const { source, warnings } = ctx;
  const head = await source.readHead(HEAD_BYTES);
  if (head.byteLength === 0) throw new UserFacingError(EMPTY_FILE_MESSAGE);
  const actual = formatOfContent(head, source.ext);
  const actualBranch = actual ? findBranch(actual) : null;
  const label = (ext) => findFormat(ext)?.label ?? ext.toUpperCase();
  if (!actualBranch) {
    const own = OWN_SIGNATURES.get(source.ext);
    const text = latin1.decode(new Uint8Array(head, 0, Math.min(64, head.byteLength))).replace(/^\u00EF\u00BB\u00BF/, '');
    if (own && !own.test(text)) throw new UserFacingError(missingSignatureMessage(label(source.ext)));
  }
  if (!actualBranch || actualBranch === branch) return { branch, source };
  warnings.push(mislabelWarning(label(actual), label(source.ext)));
  return { branch: actualBranch, source: { ...source, ext: actual } };
}
