// STL worker: reads one STL (fetching its URL, or from transferred bytes) and, for a plain
// binary file, answers with the mesh arrays, transferred; any other STL goes back as bytes for
// the library reader. A fetched file is parsed as its pieces arrive, so the whole file is never
// held and the parse is done when the read is. Replies: { type: 'progress', phase: 'read' |
// 'parse', done, total }, { type: 'mesh', mesh }, { type: 'bytes', bytes },
// { type: 'error', message, userFacing }.
import { BinaryStlStream, isPlainBinaryStl, parseBinaryStl } from '../loading/stl/binary-stl.js';
import { announcedLength, fetchOk, readResponseBytes, streamResponseBody } from '../loading/response-bytes.js';
import { isUserFacing } from '../base/user-facing-error.js';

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

self.addEventListener('message', async ({ data }) => {
  try {
    const { mesh, bytes } = data.bytes ? parseWhole(data.bytes) : await readUrl(data.url);
    if (mesh) self.postMessage({ type: 'mesh', mesh }, [mesh.positions.buffer, mesh.normals.buffer]);
    else self.postMessage({ type: 'bytes', bytes }, [bytes]);
  } catch (error) {
    self.postMessage({ type: 'error', message: String(error?.message ?? error), userFacing: isUserFacing(error) });
  }
});
