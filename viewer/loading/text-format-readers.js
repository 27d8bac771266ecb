// The formats read by the viewer's own parsers: DXF, G-code, OFF and the XYZ/PTS point clouds.
import { parseDxf } from './dxf-parser.js';
import { parseGcode } from './gcode-parser.js';
import { parseOff } from './off-parser.js';
import { parsePointCloud } from './point-cloud-parser.js';

export async function readDxf({ source }) {
  const root = parseDxf(await source.readText(), source.fileName);
  const sourceUnit = root.userData.__sourceUnit;
  delete root.userData.__sourceUnit;
  return { root, sourceUnit };
}

export async function readGcode({ source }) {
  return { root: parseGcode(await source.readText(), source.fileName) };
}

export async function readOff({ source }) {
  return { root: parseOff(await source.readText()) };
}

export async function readPointCloudText({ source }) {
  return { root: parsePointCloud(await source.readText(), source.fileName) };
}
