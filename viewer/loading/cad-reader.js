// STEP, IGES and BREP: the bytes go to the CAD worker, which tessellates them at the
// request's quality preset.
import { tessellate } from './cad/tessellate.js';

export async function readCad({ source, request, status }) {
  const bytes = await source.readBytes();
  status('Тесселяция твердотельной модели (OpenCASCADE)…');
  return { root: await tessellate(bytes, source.ext, request.cadQuality, source.fileName) };
}
