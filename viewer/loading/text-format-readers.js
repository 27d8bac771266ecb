// The formats read by the viewer's own parsers: DXF, G-code, OFF and the XYZ/PTS point clouds.
import { parseDxf } from './dxf-parser.js';
import { parseGcode } from './gcode-parser.js';
import { parseOff } from './off-parser.js';
import { parsePointCloud } from './point-cloud-parser.js';

/** The unit a parser found in the file, taken off the group it left it on. */
function withSourceUnit(root) {
  const sourceUnit = root.userData.__sourceUnit;
  delete root.userData.__sourceUnit;
  return { root, sourceUnit };
}

export async function readDxf({ source }) {
  return withSourceUnit(parseDxf(await source.readBytes(), source.fileName));
}

export async function readGcode({ source }) {
  return withSourceUnit(parseGcode(await source.readText(), source.fileName));
}

export async function readOff({ source }) {
  return { root: parseOff(await source.readText()) };
}

export async function readPointCloudText({ source }) {
  return { root: parsePointCloud(await source.readText(), source.fileName) };
}
