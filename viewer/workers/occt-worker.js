// CAD worker, served as /wasm/occt-worker.js beside occt-import-js.js and occt-import-js.wasm.
// The build bundles this module into a classic worker script, since the OpenCascade module is a
// plain script loaded with importScripts on the first job; its instance serves every job until
// it fails to start or traps.
//
// Job "tessellate" { format, buffer, params } → { root, meshes } with packed typed arrays whose
// storage moves with the reply. Progress 10 when the module is ready, 90 once the file is read.
import { serveJobs } from '../base/worker-job-answers.js';
import { UserFacingError } from '../base/user-facing-error.js';

const READERS = {
  step: 'ReadStepFile', stp: 'ReadStepFile',
  iges: 'ReadIgesFile', igs: 'ReadIgesFile',
  brep: 'ReadBrepFile', brp: 'ReadBrepFile',
};

let occtPromise = null;

function moduleFileUrl(name) {
  return new URL(name, self.location.href).href;
}

function messageOf(error) {
  if (error && typeof error.message === 'string' && error.message) return error.message;
  return String(error);
}

async function createOcct() {
  try {
    if (typeof self.occtimportjs !== 'function') importScripts(moduleFileUrl('occt-import-js.js'));
    // The wasm is fetched as bytes: some embedding schemes give no wasm MIME type, which makes
    // streaming compilation fail.
    const response = await fetch(moduleFileUrl('occt-import-js.wasm'));
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const wasmBinary = await response.arrayBuffer();
    return await self.occtimportjs({ wasmBinary, locateFile: moduleFileUrl });
  } catch (error) {
    throw new UserFacingError(`Не удалось загрузить модуль OpenCASCADE: ${messageOf(error)}`);
  }
}

function getOcct() {
  if (!occtPromise) {
    occtPromise = createOcct();
    // A failed start is not kept: the next job tries again.
    occtPromise.catch(() => { occtPromise = null; });
  }
  return occtPromise;
}

function packMesh(mesh, job) {
  const attributes = mesh.attributes || {};
  const position = new Float32Array(attributes.position?.array || []);
  const normalSource = attributes.normal?.array;
  const normal = normalSource ? new Float32Array(normalSource) : null;
  const index = mesh.index?.array ? new Uint32Array(mesh.index.array) : null;
  for (const list of [position, normal, index]) {
    if (list && list.byteLength > 0) job.transfer(list.buffer);
  }
  return {
    name: typeof mesh.name === 'string' ? mesh.name : '',
    color: Array.isArray(mesh.color) ? mesh.color : null,
    brep_faces: Array.isArray(mesh.brep_faces) ? mesh.brep_faces : [],
    position,
    normal,
    index,
  };
}

async function tessellate({ format, buffer, params }, job) {
  const reader = Object.hasOwn(READERS, format) ? READERS[format] : null;
  if (!reader) throw new UserFacingError(`Неподдерживаемый CAD формат для OCCT: ${format}`);
  const occt = await getOcct();
  job.progress(10);
  let imported;
  try {
    imported = occt[reader](new Uint8Array(buffer), params);
  } catch (error) {
    // A trap inside the module (out of memory, abort) leaves its state unusable: the next job
    // starts a fresh instance.
    if (error instanceof WebAssembly.RuntimeError) occtPromise = null;
    throw error;
  }
  if (!imported || !imported.success) {
    throw new UserFacingError('OpenCASCADE не смог разобрать твердотельную геометрию файла.');
  }
  job.progress(90);
  const meshes = (imported.meshes || []).map((mesh) => packMesh(mesh, job));
  const root = imported.root || { name: 'Root', meshes: [], children: [] };
  return { root, meshes };
}

serveJobs({ tessellate });
