// Section contour files read back by real readers: the DXF by ezdxf (Debian python3-ezdxf), the
// SVG by rsvg-convert (librsvg2-bin), with the numbers the writers promise.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BoxGeometry, Group, Mesh, Plane, Vector3 } from 'three';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { sectionDxfText, sectionSvgText, writeSectionDxf } from '../export/section-files.js';

before(() => loadKernelInNode());

const dir = mkdtempSync(join(tmpdir(), 'kestrune-section-'));

// A 20 mm cube of 12 triangles and a taller box beside it, cut through the middle by Z.
function contourOfTwoBoxes() {
  const root = new Group().add(new Mesh(new BoxGeometry(20, 20, 20)));
  const tall = new Mesh(new BoxGeometry(6, 6, 30, 1, 1, 1));
  tall.position.x = 40;
  root.add(tall);
  root.updateWorldMatrix(true, true);
  return writeSectionDxf(root, new Plane(new Vector3(0, 0, -1), 0), 'z', 'mm');
}

const READ_DXF = `
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = {"version": doc.dxfversion, "layers": [l.dxf.name for l in doc.layers], "polylines": []}
for e in doc.modelspace():
    out["polylines"].append({"type": e.dxftype(), "layer": e.dxf.layer, "closed": e.is_closed,
                             "points": [list(v.dxf.location)[:2] for v in e.vertices]})
print(json.dumps(out))
`;

test('the DXF is an R12 file ezdxf reads, with one closed polyline per loop and its vertex count', () => {
  const { bytes, contour } = contourOfTwoBoxes();
  const text = new TextDecoder().decode(bytes);
  assert.ok(text.endsWith('EOF\r\n') && !/[^\r]\n/.test(text), 'CR LF lines ending after EOF');
  assert.ok(!text.includes('$INSUNITS') && !text.includes('$MEASUREMENT'), 'only R12 header variables');
  const file = join(dir, 'cube_section_z.dxf');
  writeFileSync(file, bytes);
  const read = JSON.parse(execFileSync('/usr/bin/python3', ['-c', READ_DXF, file], { encoding: 'utf8' }));
  assert.equal(read.version, 'AC1009');
  assert.ok(read.layers.includes('SECTION_CUT'));
  assert.equal(read.polylines.length, 2);
  read.polylines.forEach((p, i) => {
    assert.equal(p.type, 'POLYLINE');
    assert.equal(p.layer, 'SECTION_CUT');
    assert.equal(p.closed, true);
    assert.equal(p.points.length, contour.polylines[i].pts.length);
  });
  // The cube's 8 section points run from (0, 0) to (20, 20) after the shift to the corner.
  const cube = read.polylines[0].points;
  assert.equal(cube.length, 8);
  assert.deepEqual([Math.min(...cube.map((p) => p[0])), Math.max(...cube.map((p) => p[1]))], [0, 20]);
});

test('the SVG renders in rsvg-convert at the size in millimetres the contour gives', () => {
  const { contour } = contourOfTwoBoxes();
  const only = { ...contour, polylines: contour.polylines.slice(0, 1), maxU: 10, minU: -10, minV: -10, maxV: 10 };
  const svg = sectionSvgText(only, 'Деталь <№1> & "копия"', 'z');
  assert.match(svg, /<title>Деталь №1  копия — Section Z \(20\.00 x 20\.00 mm\)<\/title>/);
  assert.match(svg, /width="24\.000mm" height="24\.000mm" viewBox="0 0 24\.000 24\.000"/);
  assert.match(svg, /d="M[^"]+ Z"/);
  const file = join(dir, 'cube_section_z.svg');
  writeFileSync(file, svg);
  // 24 mm at 96 dpi is 90.7 px; rsvg-convert rounds up to whole pixels.
  const png = execFileSync('rsvg-convert', ['--format=png', file]);
  assert.equal(png.readUInt32BE(16), 91);
  assert.equal(png.readUInt32BE(20), 91);
  assert.match(sectionDxfText(only), /\$EXTMAX\r\n10\r\n20\.0000\r\n20\r\n20\.0000/);
});
