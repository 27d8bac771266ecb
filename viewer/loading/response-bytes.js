// Fetching a file's bytes: the GET itself, and its body copied piece by piece into one buffer
// of the length the response announces (much faster than Response.arrayBuffer() on the
// desktop web view, which regrows its buffer as the pieces come) or handed on piece by piece,
// with byte progress, and a refusal of bodies too large to hold.
import { formatBytes } from '../base/formatters.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const MAX_READ_BYTES = 2 ** 31 - 1;

/** GET of a URL that must succeed; a failure carries the status and the body text. */
export async function fetchOk(url, init) {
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

export const tooLargeMessage = (length, limit = MAX_READ_BYTES) =>
  `Файл слишком большой для чтения: ${formatBytes(length)} (можно не более ${formatBytes(limit)}).`;

/** The announced body length, or null when the response gives none. */
export function announcedLength(response) {
  const text = response.headers.get('Content-Length');
  const length = text === null ? NaN : Number(text);
  return Number.isSafeInteger(length) && length >= 0 ? length : null;
}

async function refuseOverLimit(response, length, limit) {
  if (length === null || length <= limit) return;
  await response.body?.cancel().catch(() => {});
  throw new UserFacingError(tooLargeMessage(length, limit));
}

/**
 * Reads the body into an ArrayBuffer. `onProgress(read, total)` follows the bytes when the
 * length is announced. A body over `limit` bytes is refused before it is read; one that turns
 * out longer or shorter than announced fails instead of being cut or padded.
 */
export async function readResponseBytes(response, { onProgress, limit = MAX_READ_BYTES } = {}) {
  const length = announcedLength(response);
  await refuseOverLimit(response, length, limit);
  if (length === null || !response.body) return response.arrayBuffer();
  const bytes = new Uint8Array(length);
  await passBody(response, length, (piece, at) => bytes.set(piece, at), onProgress);
  return bytes.buffer;
}

/**
 * Hands a body whose length is announced to `take(piece, offset)` piece by piece, nothing of it
 * kept here; the same refusals and progress as readResponseBytes. False, with nothing read,
 * when the response announces no length (the caller reads it whole instead).
 */
export async function streamResponseBody(response, take, { onProgress, limit = MAX_READ_BYTES } = {}) {
  const length = announcedLength(response);
  await refuseOverLimit(response, length, limit);
  if (length === null || !response.body) return false;
  await passBody(response, length, take, onProgress);
  return true;
}

async function passBody(response, length, take, onProgress) {
  const reader = response.body.getReader();
  let filled = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (filled + value.length > length) {
      await reader.cancel().catch(() => {});
      throw new UserFacingError(`Ошибка чтения файла: получено больше ${formatBytes(length)}, чем объявлено.`);
    }
    take(value, filled);
    filled += value.length;
    onProgress?.(filled, length);
  }
  if (filled !== length) throw new UserFacingError(`Ошибка чтения файла: получено ${formatBytes(filled)} из ${formatBytes(length)}.`);
}
