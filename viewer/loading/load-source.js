// Where a load reads from: the file name and extension, the source and folder URLs, and
// reading bytes or text from a path (through the local-file URL, or handed over whole by the
// host) or from a dropped file; text is decoded in the encoding its byte order mark names.
import { localFileUrl } from './local-file-url.js';
import { extensionOf, fileNameOf } from './file-names.js';
import { urlPrefixOf } from './resource-urls.js';
import { HOST_ABSENT_TEXT, readHandedFile } from '../host/host-bridge.js';
import {
  MAX_READ_BYTES, fetchOk, readResponseBytes, tooLargeMessage,
} from './response-bytes.js';
import { decodeText } from './text-decoding.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const NO_PATH_MESSAGE = 'Не указан путь к файлу.';

// Text formats are decoded into one string, which the engine caps well below binary buffers.
const MAX_TEXT_BYTES = 2 ** 29;

/** The local-file URL of a path; fails when there is no host to serve it. */
export function requireLocalFileUrl(path) {
  const url = localFileUrl(path);
  if (!url) throw new UserFacingError(HOST_ABSENT_TEXT);
  return url;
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
  /**
   * The file of a path as the host hands it over (see readHandedFile), or null (then it is read
   * by URL). A buffer it has filled stays on this thread: the engine does not let it move.
   */
  const readHanded = async () => (path ? readHandedFile(path) : null);
  /** `onProgress(read, total)` follows the bytes of a file read through the host. */
  const readBytes = async ({ onProgress, limit = MAX_READ_BYTES } = {}) => {
    if (file) {
      if (file.size > limit) throw new UserFacingError(tooLargeMessage(file.size, limit));
      return file.arrayBuffer();
    }
    return readResponseBytes(await fetchOk(url), { onProgress, limit });
  };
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
    readHanded,
    readText: async () => decodeText(await readBytes({ limit: MAX_TEXT_BYTES })),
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
