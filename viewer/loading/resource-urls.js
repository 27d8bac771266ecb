// Rewriting of the sub-resource URLs a reader asks for (textures, MTL images, external
// buffers) so that references written on the author's machine resolve in the model's own
// folder: an absolute drive path is looked for by file name next to the model, and
// backslash-relative references resolve under the model's folder.

const DRIVE_PATH_IN_URL = /(?:^|\/)([a-z]:(?:\\|%5c|\/))/i;
const DRIVE_PATH = /^[a-z]:[\\/]/i;

/** Percent-encodes like encodeURIComponent, but never throws on lone surrogates. */
function encodePiece(text) {
  try {
    return encodeURIComponent(text);
  } catch {
    return encodeURIComponent(text.replace(/[\ud800-\udfff]/g, '\ufffd'));
  }
}

function decodeOrRaw(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

const lastComponent = (path) => path.split('/').pop() || path;

const encodedPieces = (path, decodeFirst) => path.split('/').filter((piece) => piece !== '')
  .map((piece) => encodePiece(decodeFirst ? decodeOrRaw(piece) : piece)).join('/');

/** The scheme, host and the "/" after it of an absolute URL, or null. */
export function urlPrefixOf(url) {
  const match = /^[a-z][a-z0-9+.-]*:\/\/[^/]*\//i.exec(url);
  return match ? match[0] : null;
}

/**
 * The URL to fetch for sub-resource `url` of a model whose folder URL is `folderUrl`;
 * `filePrefix` is the local-file URL prefix. Without a folder URL nothing is rewritten.
 */
export function rewriteResourceUrl(url, folderUrl, filePrefix) {
  if (!folderUrl || typeof url !== 'string') return url;
  if (/^(?:data|blob):/i.test(url)) return url;
  if (filePrefix && url.slice(0, filePrefix.length).toLowerCase() === filePrefix.toLowerCase()) {
    const rest = url.slice(filePrefix.length);
    const drive = DRIVE_PATH_IN_URL.exec(rest);
    if (drive) {
      const from = drive.index + drive[0].length - drive[1].length;
      const path = decodeOrRaw(rest.slice(from)).replace(/\\/g, '/');
      return folderUrl + encodePiece(lastComponent(path));
    }
    if (/\\|%5c/i.test(rest)) return filePrefix + encodedPieces(rest.replace(/\\|%5c/gi, '/'), true);
    return url;
  }
  if (DRIVE_PATH.test(url) || url.startsWith('\\\\')) {
    return folderUrl + encodePiece(lastComponent(url.replace(/\\/g, '/')));
  }
  if (url.includes('\\')) {
    return folderUrl + encodedPieces(url.replace(/\\/g, '/').replace(/^\.\//, ''), false);
  }
  return url;
}

/** Name of a resource for warnings: the last "/" component of its URL, decoded when it decodes. */
export function resourceName(url) {
  const plain = String(url).split(/[?#]/)[0];
  return decodeOrRaw(plain.split('/').pop() || plain);
}
