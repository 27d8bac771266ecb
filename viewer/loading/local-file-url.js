// URLs of the host's localfile scheme: every local read (model, side files, projects) goes
// through them. Windows paths map to /drive/L/… or /unc/server/share/…, POSIX paths to
// /posix/…; each path component is URI-component encoded.
import { fileUrlPrefix, hostPlatform } from '../host/host-bridge.js';

// Lone surrogates (possible in Windows file names) would make encodeURIComponent throw.
const encodePieces = (text) =>
  text
    .split('/')
    .filter((piece) => piece !== '')
    .map((piece) => encodeURIComponent(piece.toWellFormed()))
    .join('/');

const withSlash = (prefix) => (prefix.endsWith('/') ? prefix : `${prefix}/`);

/** URL of a Windows path under the given scheme prefix. */
export function windowsPathToUrl(path, prefix) {
  const base = withSlash(prefix);
  const slashed = String(path)
    .replace(/^\\\\\?\\UNC\\/i, '\\\\')
    .replace(/^\\\\\?\\/, '')
    .replaceAll('\\', '/');
  if (slashed.startsWith('//')) return `${base}unc/${encodePieces(slashed.slice(2))}`;
  const drive = /^([A-Za-z]):\/?/.exec(slashed);
  if (drive) return `${base}drive/${drive[1].toUpperCase()}/${encodePieces(slashed.slice(drive[0].length))}`;
  return `${base}drive/C/${encodePieces(slashed)}`;
}

/** URL of an absolute POSIX path under the given scheme prefix. */
export function posixPathToUrl(path, prefix) {
  return `${withSlash(prefix)}posix/${encodePieces(String(path))}`;
}

/** URL through which the host serves a local file, or null without the host. */
export function localFileUrl(path) {
  const prefix = fileUrlPrefix();
  if (!prefix) return null;
  return hostPlatform() === 'windows' ? windowsPathToUrl(path, prefix) : posixPathToUrl(path, prefix);
}
