// STL worker: reads one STL (fetching its URL, from transferred bytes, or fed piece by piece)
// and, for a plain binary file, answers with the mesh arrays, transferred; any other STL goes
// back as bytes for the library reader. A fetched or fed file is parsed as its pieces arrive, so
// the whole file is never held here. Messages: { url }, { bytes }, or { length } followed by
// { piece } (an ArrayBuffer) until `length` bytes came, each answered { type: 'taken' } but the
// last. Replies: { type: 'progress', phase: 'read' | 'parse', done, total }, { type: 'mesh', mesh },
// { type: 'bytes', bytes }, { type: 'error', message, userFacing }.
import { BinaryStlStream, isPlainBinaryStl, parseBinaryStl } from '../loading/stl/binary-stl.js';
import { announcedLength, fetchOk, readResponseBytes, streamResponseBody } from '../loading/response-bytes.js';
import { isUserFacing } from '../base/user-facing-error.js';
import { loadKernel } from '../kernel/loader.js';

// The kernel parses facets about twice as fast; pieces that come before it is loaded, or all
// of them should it fail to load, are parsed in JavaScript with the very same result.
loadKernel().catch(() => {});

const PROGRESS_EVERY_BYTES = 4 * 2 ** 20;

function readProgress() {
  let reported = 0;
  return (read, total) => {
    if (read - reported < PROGRESS_EVERY_BYTES && read < total) return;
    reported = read;
    self.postMessage({ type: 'progress', phase: 'read', done: read, total });
  };
}

function parseWhole(bytes) {
  if (!isPlainBinaryStl(bytes)) return { bytes };
  return {
    mesh: parseBinaryStl(bytes, {
      onProgress: (done, total) => self.postMessage({ type: 'progress', phase: 'parse', done, total }),
    }),
  };
}

async function readUrl(url) {
  const response = await fetchOk(url);
  const onProgress = readProgress();
  const length = announcedLength(response);
  const stream = length === null ? null : new BinaryStlStream(length);
  if (stream && await streamResponseBody(response, (piece) => stream.push(piece), { onProgress })) return stream.finish();
  return parseWhole(await readResponseBytes(response, { onProgress }));
}

function reply({ mesh, bytes }) {
  if (mesh) self.postMessage({ type: 'mesh', mesh }, [mesh.positions.buffer, ...(mesh.normals ? [mesh.normals.buffer] : [])]);
  else self.postMessage({ type: 'bytes', bytes }, [bytes]);
}

let fed = null; // { stream, length, taken } while a file is fed piece by piece

// A piece once parsed is detached, so its memory goes at once and not at this worker's next
// collection (which may come only when the worker ends, after up to a whole file of pieces).
const release = (buffer) => buffer.transfer?.(0);

function takePiece(piece) {
  fed.stream.push(new Uint8Array(piece));
  fed.taken += piece.byteLength;
  release(piece);
  if (fed.taken < fed.length) {
    self.postMessage({ type: 'taken' });
    // A fed file is read and parsed in one step: its progress is that of the reading.
    self.postMessage({ type: 'progress', phase: 'read', done: fed.taken, total: fed.length });
    return;
  }
  const { stream } = fed;
  fed = null;
  reply(stream.finish());
}

self.addEventListener('message', async ({ data }) => {
  try {
    if (typeof data.length === 'number') {
      fed = { stream: new BinaryStlStream(data.length), length: data.length, taken: 0 };
      if (data.length === 0) takePiece(new ArrayBuffer(0));
    } else if (data.piece) {
      takePiece(data.piece);
    } else {
      reply(data.bytes ? parseWhole(data.bytes) : await readUrl(data.url));
    }
  } catch (error) {
    self.postMessage({ type: 'error', message: String(error?.message ?? error), userFacing: isUserFacing(error) });
  }
});
