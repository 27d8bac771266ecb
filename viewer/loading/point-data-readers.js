// Library readers of the scientific and scanner formats: VTK meshes and PCD point clouds.
import { Group, Mesh } from 'three';
import { VTKLoader } from 'three/addons/loaders/VTKLoader.js';
import { PCDLoader } from 'three/addons/loaders/PCDLoader.js';
import { createDefaultMeshMaterial } from './default-material.js';
import { applyCreaseNormals, CREASE_ANGLE_DEG } from './crease-normals.js';

// The VTK reader looks at the first 250 bytes before parsing and fails on shorter files, so a
// short file is padded with line breaks, which every VTK layout ignores at its end.
const VTK_HEADER_WINDOW = 250;

function paddedForVtk(bytes) {
  if (bytes.byteLength >= VTK_HEADER_WINDOW) return bytes;
  const padded = new Uint8Array(VTK_HEADER_WINDOW).fill(0x0a);
  padded.set(new Uint8Array(bytes));
  return padded.buffer;
}

export async function readVtk({ source, manager }) {
  const geometry = new VTKLoader(manager).parse(paddedForVtk(await source.readBytes()), source.folderUrl ?? '');
  if (!geometry.getAttribute('normal')) applyCreaseNormals(geometry, CREASE_ANGLE_DEG);
  const mesh = new Mesh(geometry, createDefaultMeshMaterial(Boolean(geometry.getAttribute('color'))));
  mesh.name = source.fileName;
  mesh.castShadow = true;
  mesh.receiveShadow = true;
  const root = new Group();
  root.add(mesh);
  return { root };
}

export async function readPcd({ source, manager }) {
  const points = await new PCDLoader(manager).loadAsync(source.url());
  if (points.material?.isPointsMaterial) {
    points.material.size = 2.5;
    points.material.sizeAttenuation = false;
  }
  const root = new Group();
  root.add(points);
  return { root };
}
