// Where a load reads from: the file name and extension, the source and folder URLs, and
// reading bytes or text from a path (through the local-file URL) or from a dropped file; text
// is decoded in the encoding its byte order mark names.
import { localFileUrl } from './local-file-url.js';
import { extensionOf, fileNameOf } from './file-names.js';
import { urlPrefixOf } from './resource-urls.js';
import { HOST_ABSENT_TEXT } from '../host/host-bridge.js';
import { decodeText } from './text-decoding.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const NO_PATH_MESSAGE = 'Не указан путь к файлу.';

/** The local-file URL of a path; fails when there is no host to serve it. */
export function requireLocalFileUrl(path) {
  const url = localFileUrl(path);
  if (!url) throw new UserFacingError(HOST_ABSENT_TEXT);
  return url;
}

async function fetchOk(url, init) {
  let response;
  try {
    response = await fetch(url, init);
  } catch (error) {
    throw new UserFacingError(`Ошибка чтения файла: ${error?.message ?? error}`, { cause: error });
  }
  if (!response.ok) {
    const body = await response.text().catch(() => '');
    throw new UserFacingError(`Ошибка чтения файла (HTTP ${response.status}): ${body}`);
  }
  return response;
}

/**
 * Opens the source of a load request. With a path the source is its local-file URL; with
 * only a dropped file it is a temporary object URL made on first use and released by
 * `release()`. Bytes and text come from the in-memory file whenever there is one.
 */
export function openSource(request) {
  const { filePath = null, file = null } = request;
  const path = typeof filePath === 'string' && filePath !== '' ? filePath : null;
  if (!path && !file) throw new UserFacingError(NO_PATH_MESSAGE);
  const fileName = fileNameOf({ filePath: path, file });
  const url = path ? localFileUrl(path) : null;
  if (!url && !file) throw new UserFacingError(HOST_ABSENT_TEXT);
  let objectUrl = null;
  const readBytes = async () => (file ? file.arrayBuffer() : (await fetchOk(url)).arrayBuffer());
  const folderUrl = url ? url.slice(0, url.lastIndexOf('/') + 1) : null;
  return {
    fileName,
    ext: extensionOf(fileName),
    path,
    folderUrl,
    filePrefix: url ? urlPrefixOf(url) : null,
    url() {
      if (url) return url;
      objectUrl ??= URL.createObjectURL(file);
      return objectUrl;
    },
    readBytes,
    readText: async () => decodeText(await readBytes()),
    /** Up to `count` first bytes (fewer when the file is shorter). */
    async readHead(count) {
      if (file) return file.slice(0, count).arrayBuffer();
      const bytes = await (await fetchOk(url, { headers: { Range: `bytes=0-${count - 1}` } })).arrayBuffer();
      return bytes.byteLength > count ? bytes.slice(0, count) : bytes;
    },
    release() {
      if (objectUrl) URL.revokeObjectURL(objectUrl);
      objectUrl = null;
    },
  };
}
