// The readers of the load pipeline by extension, in the order they are tried, with their
// status text, display name and, for FBX and USD, the Blender fallback. The up axis of a
// direct load is the format record's `defaultUp`. Every reader but the STL one is loaded, with
// its libraries, when a file of its kind is first read, so starting the application does not
// fetch and parse them.
import { readStl, STL_STATUS_TEXT } from './stl/stl-reader.js';

/** A reader of the module `load()` gives, by its exported name. */
const later = (load, name) => async (ctx) => (await load())[name](ctx);
const cadReader = () => import('./cad-reader.js');
const rhinoReader = () => import('./rhino-reader.js');
const textReaders = () => import('./text-format-readers.js');
const meshReaders = () => import('./mesh-readers.js');
const gltfReader = () => import('./gltf-reader.js');
const sceneReaders = () => import('./scene-readers.js');
const pointDataReaders = () => import('./point-data-readers.js');
const readCad = later(cadReader, 'readCad');
const readRhino = later(rhinoReader, 'readRhino');
const [readDxf, readGcode, readOff, readPointCloudText] = ['readDxf', 'readGcode', 'readOff', 'readPointCloudText']
  .map((name) => later(textReaders, name));
const [read3mf, readAmf, readObj, readPly] = ['read3mf', 'readAmf', 'readObj', 'readPly'].map((name) => later(meshReaders, name));
const [read3ds, readCollada, readFbx, readKmz, readLwo, readUsd, readVox, readVrml] = [
  'read3ds', 'readCollada', 'readFbx', 'readKmz', 'readLwo', 'readUsd', 'readVox', 'readVrml',
].map((name) => later(sceneReaders, name));
const [readPcd, readVtk] = ['readPcd', 'readVtk'].map((name) => later(pointDataReaders, name));

export const FBX_FALLBACK_WARNING = 'Использован резервный импорт через Blender (нестандартный FBX).';

const readGltfBranch = async ({ source, manager }) => (await gltfReader()).readGltf(source.url(), manager);

export const BRANCHES = Object.freeze([
  {
    extensions: ['step', 'stp', 'iges', 'igs', 'brep', 'brp'],
    status: (EXT) => `Чтение CAD файла .${EXT}…`,
    loaderName: 'OpenCASCADE (WASM B-Rep)', isCadSolid: true, read: readCad,
  },
  {
    extensions: ['3dm'], status: () => 'Загрузка Rhino 3DM (OpenNURBS WASM)…',
    loaderName: 'Rhino3dmLoader (OpenNURBS WASM)', read: readRhino,
  },
  { extensions: ['dxf'], status: () => 'Разбор чертежа AutoCAD DXF…', loaderName: 'DXF Parser', read: readDxf },
  { extensions: ['stl'], status: () => STL_STATUS_TEXT, loaderName: 'STLLoader', read: readStl },
  {
    extensions: ['glb', 'gltf'], status: (EXT) => `Загрузка ${EXT}…`,
    loaderName: 'GLTFLoader (Draco + Meshopt)', read: readGltfBranch,
  },
  {
    extensions: ['fbx'], status: () => 'Загрузка FBX сцены…', loaderName: 'FBXLoader', read: readFbx,
    fallback: {
      status: 'FBXLoader не справился — автоматический импорт через Blender…',
      warning: FBX_FALLBACK_WARNING,
      loaderName: 'Blender Fallback (FBX → GLB)',
    },
  },
  { extensions: ['obj'], status: () => 'Загрузка Wavefront OBJ…', loaderName: 'OBJLoader (+MTL)', read: readObj },
  { extensions: ['3mf'], status: () => 'Загрузка 3MF сборки…', loaderName: 'ThreeMFLoader', read: read3mf },
  { extensions: ['amf'], status: () => 'Загрузка AMF…', loaderName: 'AMFLoader', read: readAmf },
  { extensions: ['ply'], status: () => 'Загрузка PLY…', loaderName: 'PLYLoader', read: readPly },
  { extensions: ['dae'], status: () => 'Загрузка COLLADA (.dae)…', loaderName: 'ColladaLoader', read: readCollada },
  { extensions: ['3ds'], status: () => 'Загрузка Autodesk 3DS…', loaderName: 'TDSLoader', read: read3ds },
  { extensions: ['wrl', 'vrml'], status: () => 'Загрузка VRML…', loaderName: 'VRMLLoader', read: readVrml },
  {
    extensions: ['usd', 'usda', 'usdc', 'usdz'], status: (EXT) => `Загрузка ${EXT}…`,
    loaderName: 'USDLoader', read: readUsd,
    fallback: { status: 'Конвертация USD через локальный Blender…', loaderName: 'Blender Fallback (USD → GLB)' },
  },
  { extensions: ['kmz'], status: () => 'Загрузка KMZ…', loaderName: 'KMZLoader', read: readKmz },
  { extensions: ['lwo'], status: () => 'Загрузка LightWave LWO…', loaderName: 'LWOLoader', read: readLwo },
  { extensions: ['vox'], status: () => 'Загрузка MagicaVoxel VOX…', loaderName: 'VOXLoader', read: readVox },
  { extensions: ['vtk'], status: () => 'Загрузка VTK…', loaderName: 'VTKLoader', read: readVtk },
  { extensions: ['pcd'], status: () => 'Загрузка облака точек PCD…', loaderName: 'PCDLoader', read: readPcd },
  {
    extensions: ['gcode'], status: () => 'Разбор слоёв G-Code траектории…',
    loaderName: 'Layered G-Code Parser', read: readGcode,
  },
  { extensions: ['off'], status: () => 'Разбор OFF модели…', loaderName: 'OFF Parser', read: readOff },
  {
    extensions: ['xyz', 'pts'], status: (EXT) => `Загрузка облака точек .${EXT}…`,
    loaderName: (EXT) => `${EXT} PointCloud Parser`, read: readPointCloudText,
  },
].map(Object.freeze));

const BY_EXTENSION = new Map(BRANCHES.flatMap((branch) => branch.extensions.map((ext) => [ext, branch])));

export function findBranch(ext) {
  return BY_EXTENSION.get(ext) ?? null;
}
