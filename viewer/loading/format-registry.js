// The table of file kinds the viewer can open, keyed by lower-case extension, with the
// lookups, the native open-dialog filter groups, the browser picker's accept list and the
// category badge classes built from it. The host keeps the same extensions, in the same
// order, as MODEL_EXTENSIONS (host/src/paths.hpp); viewer/tests/shared-tables.test.js holds
// the two together.

const STEP_DESCRIPTION = 'ISO 10303 твердотельная CAD-модель';
const IGES_DESCRIPTION = 'CAD-модель поверхностей и твёрдых тел';
const BREP_DESCRIPTION = 'OpenCASCADE B-Rep твердотельная модель';
const VRML_DESCRIPTION = 'Virtual Reality Modeling Language';

const record = (ext, label, category, defaultUp, defaultSourceUnit, description, requiresBlender = false) =>
  Object.freeze({
    ext, label, description, category, defaultUp, defaultSourceUnit,
    ...(requiresBlender ? { requiresBlender: true } : {}),
  });

export const FORMATS = Object.freeze([
  record('step', 'STEP', 'cad', 'z', 'mm', STEP_DESCRIPTION),
  record('stp', 'STEP', 'cad', 'z', 'mm', STEP_DESCRIPTION),
  record('iges', 'IGES', 'cad', 'z', 'mm', IGES_DESCRIPTION),
  record('igs', 'IGES', 'cad', 'z', 'mm', IGES_DESCRIPTION),
  record('brep', 'BREP', 'cad', 'z', 'mm', BREP_DESCRIPTION),
  record('brp', 'BREP', 'cad', 'z', 'mm', BREP_DESCRIPTION),
  record('3dm', 'Rhino 3DM', 'cad', 'z', 'mm', 'Rhinoceros 3D NURBS / B-Rep / SubD'),
  record('dxf', 'DXF', 'cad', 'z', 'mm', 'AutoCAD DXF 2D/3D чертёж и каркас'),
  record('stl', 'STL', 'mesh', 'z', 'mm', 'Стереолитография (3D-печать и CAD)'),
  record('3mf', '3MF', 'mesh', 'z', 'mm', '3D Manufacturing Format (с цветами/сборками)'),
  record('obj', 'OBJ', 'mesh', 'y', 'm', 'Wavefront OBJ (+ автоматический MTL)'),
  record('ply', 'PLY', 'mesh', 'y', 'mm', 'Polygon File Format (меши и облака точек)'),
  record('off', 'OFF', 'mesh', 'y', 'mm', 'Object File Format (геометрический меш)'),
  record('amf', 'AMF', 'mesh', 'z', 'mm', 'Additive Manufacturing File Format'),
  record('gcode', 'G-Code', 'mesh', 'z', 'mm', 'Траектория слоёв 3D-печати'),
  record('fbx', 'FBX', 'scene', 'y', 'cm', 'Autodesk FBX (сцены, риги, анимации)'),
  record('glb', 'GLB', 'scene', 'y', 'm', 'glTF 2.0 Binary (PBR, Draco, анимации)'),
  record('gltf', 'glTF', 'scene', 'y', 'm', 'glTF 2.0 JSON (+ внешние текстуры)'),
  record('dae', 'COLLADA', 'scene', 'y', 'cm', 'COLLADA 3D-сцена'),
  record('3ds', '3DS', 'scene', 'z', 'cm', 'Autodesk 3D Studio'),
  record('wrl', 'VRML', 'scene', 'y', 'm', VRML_DESCRIPTION),
  record('vrml', 'VRML', 'scene', 'y', 'm', VRML_DESCRIPTION),
  record('usdz', 'USDZ', 'scene', 'y', 'm', 'Pixar / Apple Universal Scene Archive'),
  record('usd', 'USD', 'scene', 'y', 'm', 'Pixar Universal Scene Description'),
  record('usda', 'USDA', 'scene', 'y', 'm', 'Pixar USD ASCII'),
  record('usdc', 'USDC', 'scene', 'y', 'm', 'Pixar USD Crate Binary'),
  record('kmz', 'KMZ', 'scene', 'z', 'm', 'Google Earth 3D-архив'),
  record('lwo', 'LWO', 'scene', 'y', 'm', 'LightWave 3D Object'),
  record('vox', 'VOX', 'scene', 'y', 'mm', 'MagicaVoxel воксельная модель'),
  record('vtk', 'VTK', 'pointcloud', 'y', 'mm', 'Visualization Toolkit Mesh'),
  record('pcd', 'PCD', 'pointcloud', 'z', 'm', 'Point Cloud Data (облако точек)'),
  record('xyz', 'XYZ', 'pointcloud', 'z', 'm', 'Облако точек ASCII (X Y Z [R G B])'),
  record('pts', 'PTS', 'pointcloud', 'z', 'm', 'Облако точек LiDAR/сканера'),
  record('blend', 'BLEND', 'studio', 'y', 'm', 'Проект Blender (через локальный Blender)', true),
  record('abc', 'Alembic', 'studio', 'y', 'm', 'Alembic кеш-сцена (через Blender)', true),
  record('x3d', 'X3D', 'studio', 'y', 'm', 'Web3D X3D (через Blender)', true),
  record('zip', 'ZIP Пакет', 'scene', 'y', 'mm', 'ZIP-архив с 3D-моделями и текстурами'),
  record('v3dproj', 'Проект Kestrune', 'studio', 'y', 'mm',
    'Сохранённая сессия инспекции Kestrune (замеры, выноски, разрез, камера)'),
]);

const BY_EXT = new Map(FORMATS.map((format) => [format.ext, format]));

/** Lower-case extension without one leading dot; "" for anything that is not text. */
export function normalizeExtension(ext) {
  if (typeof ext !== 'string') return '';
  return (ext.startsWith('.') ? ext.slice(1) : ext).toLowerCase();
}

/** The record of an extension (any case, optional leading dot), or null. */
export function findFormat(ext) {
  return BY_EXT.get(normalizeExtension(ext)) ?? null;
}

export function isKnownExtension(ext) {
  return BY_EXT.has(normalizeExtension(ext));
}

export const ALL_EXTENSIONS = Object.freeze(FORMATS.map((format) => format.ext));

/** Containers that the open flow unpacks or opens before the load pipeline is reached. */
export const CONTAINER_EXTENSIONS = Object.freeze(['zip', 'v3dproj']);

export const OPEN_DIALOG_TITLE = 'Открыть 3D или CAD модель';

const group = (name, extensions) => Object.freeze({ name, extensions: Object.freeze(extensions) });

export const OPEN_DIALOG_FILTERS = Object.freeze([
  group('Все 3D и CAD модели', [...ALL_EXTENSIONS]),
  group('Твердотельные CAD и чертежи (STEP, IGES, BREP, 3DM, DXF)',
    ['step', 'stp', 'iges', 'igs', 'brep', 'brp', '3dm', 'dxf']),
  group('3D-печать и меши (STL, 3MF, OBJ, PLY, OFF, AMF, GCODE)',
    ['stl', '3mf', 'obj', 'ply', 'off', 'amf', 'gcode']),
  group('3D-сцены и анимации (FBX, GLB, glTF, DAE, 3DS, USDZ, WRL, VOX)',
    ['fbx', 'glb', 'gltf', 'dae', '3ds', 'wrl', 'vrml', 'usdz', 'usd', 'usda', 'usdc', 'kmz', 'lwo', 'vox']),
  group('Облака точек и наука (PCD, XYZ, PTS, VTK)', ['pcd', 'xyz', 'pts', 'vtk']),
  group('Архивы с 3D-паками (ZIP)', ['zip']),
  group('Студийные (BLEND, ABC, X3D — через Blender) и Проекты (.v3dproj)', ['blend', 'abc', 'x3d', 'v3dproj']),
]);

export const BROWSER_ACCEPT = ALL_EXTENSIONS.map((ext) => `.${ext}`).join(',');

/** Classes of a format badge: "fmt-badge" and the category class (`cat-mesh` when unknown). */
export function badgeClasses(ext) {
  return ['fmt-badge', `cat-${findFormat(ext)?.category ?? 'mesh'}`];
}

/** Badge text: the record's label or the extension, upper-cased; "3D" without an extension. */
export function badgeText(ext) {
  const format = findFormat(ext);
  if (format) return format.label.toUpperCase();
  const plain = normalizeExtension(ext);
  return plain ? plain.toUpperCase() : '3D';
}
