// Readers of the scientific and scanner formats: VTK meshes (the library reader for ASCII and
// XML files, our own for binary legacy files and whatever the library cannot read) and PCD
// point clouds.
import { Group, Mesh } from 'three';
import { VTKLoader } from 'three/addons/loaders/VTKLoader.js';
import { PCDLoader } from 'three/addons/loaders/PCDLoader.js';
import { createDefaultMeshMaterial } from './default-material.js';
import { applyCreaseNormals, CREASE_ANGLE_DEG } from './crease-normals.js';
import { isBinaryLegacyVtk, isLegacyVtk, parseLegacyVtk } from './vtk-legacy-parser.js';

export const VTK_PARSER_NAME = 'VTK Parser (legacy)';

// The VTK reader looks at the first 250 bytes before parsing and fails on shorter files, so a
// short file is padded with line breaks, which every VTK layout ignores at its end.
const VTK_HEADER_WINDOW = 250;

function paddedForVtk(bytes) {
  if (bytes.byteLength >= VTK_HEADER_WINDOW) return bytes;
  const padded = new Uint8Array(VTK_HEADER_WINDOW).fill(0x0a);
  padded.set(new Uint8Array(bytes));
  return padded.buffer;
}

function vtkMesh(geometry, name) {
  if (!geometry.getAttribute('normal')) applyCreaseNormals(geometry, CREASE_ANGLE_DEG);
  const mesh = new Mesh(geometry, createDefaultMeshMaterial(Boolean(geometry.getAttribute('color'))));
  mesh.name = name;
  mesh.castShadow = true;
  mesh.receiveShadow = true;
  return mesh;
}

/** The library's geometry of an ASCII or XML file, or null when it yields no triangle. */
function libraryVtkGeometry(bytes, manager, folderUrl) {
  try {
    const geometry = new VTKLoader(manager).parse(paddedForVtk(bytes), folderUrl ?? '');
    const count = geometry.index ? geometry.index.count : geometry.getAttribute('position')?.count ?? 0;
    return count >= 3 ? geometry : null;
  } catch (error) {
    if (!isLegacyVtk(bytes)) throw error;
    return null;
  }
}

/** A legacy file the library cannot read (binary, lines, strips, grids) through our own parser. */
function ownVtk(bytes, name) {
  const root = parseLegacyVtk(bytes);
  const parsed = root.getObjectByName('VTK Mesh');
  if (parsed) {
    root.remove(parsed);
    root.add(vtkMesh(parsed.geometry, name));
  }
  return { root, loaderName: VTK_PARSER_NAME };
}

export async function readVtk({ source, manager }) {
  const bytes = await source.readBytes();
  const geometry = isBinaryLegacyVtk(bytes) ? null : libraryVtkGeometry(bytes, manager, source.folderUrl);
  if (!geometry) return ownVtk(bytes, source.fileName);
  const root = new Group();
  root.add(vtkMesh(geometry, source.fileName));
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
