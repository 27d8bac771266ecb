// STL worker: reads one STL (fetching its URL, or from transferred bytes) and, for a plain
// binary file, answers with the mesh arrays, transferred; any other STL goes back as bytes for
// the library reader. Replies: { type: 'progress', phase: 'read' | 'parse', done, total },
// { type: 'mesh', mesh }, { type: 'bytes', bytes }, { type: 'error', message, userFacing }.
import { isPlainBinaryStl, parseBinaryStl } from '../loading/stl/binary-stl.js';
import { fetchOk, readResponseBytes } from '../loading/response-bytes.js';
import { isUserFacing } from '../base/user-facing-error.js';

const PROGRESS_EVERY_BYTES = 4 * 2 ** 20;

self.addEventListener('message', async ({ data }) => {
  try {
    let bytes = data.bytes;
    if (!bytes) {
      let reported = 0;
      bytes = await readResponseBytes(await fetchOk(data.url), {
        onProgress: (read, total) => {
          if (read - reported < PROGRESS_EVERY_BYTES && read < total) return;
          reported = read;
          self.postMessage({ type: 'progress', phase: 'read', done: read, total });
        },
      });
    }
    if (!isPlainBinaryStl(bytes)) {
      self.postMessage({ type: 'bytes', bytes }, [bytes]);
      return;
    }
    const mesh = parseBinaryStl(bytes, {
      onProgress: (done, total) => self.postMessage({ type: 'progress', phase: 'parse', done, total }),
    });
    self.postMessage({ type: 'mesh', mesh }, [mesh.positions.buffer, mesh.normals.buffer]);
  } catch (error) {
    self.postMessage({ type: 'error', message: String(error?.message ?? error), userFacing: isUserFacing(error) });
  }
});
