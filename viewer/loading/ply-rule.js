// A PLY file is a mesh when its geometry has an index or its header declares faces;
// otherwise it is a point cloud.
import { Group, Mesh, Points, PointsMaterial } from 'three';
import { createDefaultMeshMaterial } from './default-material.js';
import { stemOf } from './file-names.js';
import { applyCreaseNormals, CREASE_ANGLE_DEG } from './crease-normals.js';

const HEADER_WINDOW = 4096;
const FACE_ELEMENT = /^[ \t]*element[ \t]+face[ \t]+[1-9][0-9]*[ \t]*$/;

/** True when the first 4096 bytes hold a line "element face N" with N a positive integer. */
export function declaresFaces(bytes) {
  const head = new Uint8Array(bytes instanceof ArrayBuffer ? bytes : bytes.buffer, bytes.byteOffset ?? 0,
    Math.min(HEADER_WINDOW, bytes.byteLength));
  const text = new TextDecoder('latin1').decode(head);
  return text.split(/\r?\n|\r/).some((line) => FACE_ELEMENT.test(line));
}

/** The PLY geometry as a mesh or a point set, in a group named the file name. */
export function buildPlyObject(geometry, fileName, bytes) {
  const stem = stemOf(fileName);
  const hasColours = Boolean(geometry.getAttribute('color'));
  const isMesh = (geometry.index?.count ?? 0) > 0 || declaresFaces(bytes);
  let object;
  if (isMesh) {
    if (!geometry.getAttribute('normal')) applyCreaseNormals(geometry, CREASE_ANGLE_DEG);
    object = new Mesh(geometry, createDefaultMeshMaterial(hasColours));
    object.name = stem;
    object.castShadow = true;
    object.receiveShadow = true;
  } else {
    object = new Points(geometry, new PointsMaterial({
      size: 2.5, sizeAttenuation: false, vertexColors: hasColours, color: hasColours ? 0xffffff : 0x60a5fa,
    }));
    object.name = `${stem} (Points)`;
  }
  const group = new Group();
  group.name = fileName;
  group.add(object);
  return group;
}
