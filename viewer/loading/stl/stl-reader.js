// The STL branch of the load pipeline: plain binary files are parsed off the interface thread
// straight into the mesh arrays; ASCII, coloured and damaged files are checked (stl-check.js)
// and go through the library's STLLoader.
// Either way unusable facet normals are replaced by flat ones; a big file whose normals agree
// with its winding keeps none and is drawn flat.
import { Box3, BufferAttribute, BufferGeometry, Group, Mesh, Sphere, Vector3 } from 'three';
import { STLLoader } from 'three/addons/loaders/STLLoader.js';
import { createDefaultMeshMaterial } from '../default-material.js';
import { stemOf } from '../file-names.js';
import { FLAT_STL_FACETS } from './binary-stl.js';
import { drawFlatWithoutNormals, dropAgreeingNormals, repairFacetNormals } from './facet-normals.js';
import { readStlOffThread, stlWorkersAvailable } from './stl-worker-client.js';
import { rememberAreaVolume } from '../area-volume-sums.js';
import { prepareStl } from '../stl-check.js';

/** The geometry of a parsed binary STL, with its box, sphere and local area and volume already known. */
function meshGeometry(mesh) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(mesh.positions, 3));
  if (mesh.normals) geometry.setAttribute('normal', new BufferAttribute(mesh.normals, 3, true));
  geometry.boundingBox = new Box3(new Vector3().fromArray(mesh.box.min), new Vector3().fromArray(mesh.box.max));
  geometry.boundingSphere = new Sphere(new Vector3().fromArray(mesh.sphere.center), mesh.sphere.radius);
  rememberAreaVolume(geometry.getAttribute('position'), mesh);
  return geometry;
}

export const STL_STATUS_TEXT = 'Загрузка STL геометрии…';

// Reading counts for this share of the progress, parsing for the rest.
const READ_SHARE = 0.8;

export async function readStl({ source, manager, request, status, warnings }) {
  const progress = request?.onProgress ?? (() => {});
  const onProgress = (phase, done, total) => {
    const part = total > 0 ? done / total : 0;
    progress(phase === 'read' ? READ_SHARE * part : READ_SHARE + (1 - READ_SHARE) * part);
  };
  const readBytes = () => source.readBytes({ onProgress: (done, total) => onProgress('read', done, total) });
  // A path's file is handed over when the host can: read here in large pieces (far faster than
  // the worker's own fetch, which parses as the scheme's small pieces come), the worker is fed
  // copies of them.
  const from = source.path
    ? { url: source.url(), handed: source.readHanded?.() ?? null }
    : { bytes: await readBytes() };
  // A read on a worker can be cancelled until the mesh is back: the worker is ended.
  const cancellable = stlWorkersAvailable();
  if (cancellable) status?.(STL_STATUS_TEXT, { cancellable });
  const read = await readStlOffThread(from, { onProgress, readBytes, signal: request?.signal });
  if (cancellable) status?.(STL_STATUS_TEXT);
  let geometry;
  if (read.mesh) {
    geometry = meshGeometry(read.mesh);
  } else {
    const { bytes, warning } = prepareStl(read.bytes);
    if (warning) warnings.push(warning);
    geometry = new STLLoader(manager).parse(bytes);
    if (!geometry.getAttribute('normal')) geometry.computeVertexNormals();
    else repairFacetNormals(geometry);
    dropAgreeingNormals(geometry, FLAT_STL_FACETS);
  }
  const mesh = new Mesh(geometry, createDefaultMeshMaterial(Boolean(geometry.getAttribute('color'))));
  if (!geometry.getAttribute('normal')) drawFlatWithoutNormals(mesh);
  mesh.name = stemOf(source.fileName) || 'STL Mesh';
  mesh.castShadow = true;
  mesh.receiveShadow = true;
  const root = new Group();
  root.add(mesh);
  return { root };
}
