// CAD worker, served as /wasm/occt-worker.js beside occt-import-js.js and occt-import-js.wasm.
// A classic worker: the OpenCascade module is a plain script, imported on the first request; its
// instance serves every request until it fails to start or traps.
//
// Request: { id, format, buffer, params }. Reply: { id, ok, error } or { id, ok, result } where
// result is { root, meshes } with packed typed arrays whose storage moves with the message.

const READERS = {
  step: 'ReadStepFile', stp: 'ReadStepFile',
  iges: 'ReadIgesFile', igs: 'ReadIgesFile',
  brep: 'ReadBrepFile', brp: 'ReadBrepFile',
};

let occtPromise = null;

function moduleFileUrl(name) {
  return new URL(name, self.location.href).href;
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
    throw new Error(`Не удалось загрузить модуль OpenCASCADE: ${messageOf(error)}`);
  }
}

function getOcct() {
  if (!occtPromise) {
    occtPromise = createOcct();
    // A failed start is not kept: the next request tries again.
    occtPromise.catch(() => { occtPromise = null; });
  }
  return occtPromise;
}

function messageOf(error) {
  if (error && typeof error.message === 'string' && error.message) return error.message;
  return String(error);
}

function packMesh(mesh, transfer) {
  const attributes = mesh.attributes || {};
  const position = new Float32Array(attributes.position?.array || []);
  const normalSource = attributes.normal?.array;
  const normal = normalSource ? new Float32Array(normalSource) : null;
  const index = mesh.index?.array ? new Uint32Array(mesh.index.array) : null;
  for (const list of [position, normal, index]) {
    if (list && list.byteLength > 0) transfer.push(list.buffer);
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

function tessellate(occt, format, bytes, params) {
  const reader = Object.hasOwn(READERS, format) ? READERS[format] : null;
  if (!reader) throw new Error(`Неподдерживаемый CAD формат для OCCT: ${format}`);
  const imported = occt[reader](bytes, params);
  if (!imported || !imported.success) {
    throw new Error('OpenCASCADE не смог разобрать твердотельную геометрию файла.');
  }
  const transfer = [];
  const meshes = (imported.meshes || []).map((mesh) => packMesh(mesh, transfer));
  const root = imported.root || { name: 'Root', meshes: [], children: [] };
  return { result: { root, meshes }, transfer };
}

self.onmessage = async (event) => {
  const { id, format, buffer, params } = event.data || {};
  try {
    const occt = await getOcct();
    const { result, transfer } = tessellate(occt, format, new Uint8Array(buffer), params);
    self.postMessage({ id, ok: true, result }, transfer);
  } catch (error) {
    // A trap inside the module (out of memory, abort) leaves its state unusable: the next
    // request starts a fresh instance.
    if (error instanceof WebAssembly.RuntimeError) occtPromise = null;
    self.postMessage({ id, ok: false, error: messageOf(error) });
  }
};
