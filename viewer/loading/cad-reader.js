// STEP, IGES and BREP: the bytes go to the CAD worker, which tessellates them at the
// request's quality preset; the user may cancel while it runs.
import { tessellate } from './cad/tessellate.js';

export async function readCad({ source, request, status }) {
  const bytes = await source.readBytes();
  status('Тесселяция твердотельной модели (OpenCASCADE)…', { cancellable: true });
  const root = await tessellate(bytes, source.ext, request.cadQuality, source.fileName, {
    signal: request.signal, onProgress: (pct) => request.onProgress(pct / 100),
  });
  return { root };
}
