import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { Color } from 'three';
import { DXF_EMPTY_MESSAGE, parseDxf } from '../loading/dxf-parser.js';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { dxfBinary } from '../../tests/fixtures/model-fixtures.js';

before(() => loadKernelInNode());

/** A DXF text from group pairs; `layers` go into a TABLES section, `header` into HEADER. */
function dxf({ header = [], layers = [], entities = [] }) {
  const pairs = [];
  if (header.length) pairs.push([0, 'SECTION'], [2, 'HEADER'], ...header, [0, 'ENDSEC']);
  if (layers.length) {
    pairs.push([0, 'SECTION'], [2, 'TABLES'], [0, 'TABLE'], [2, 'LAYER']);
    for (const layer of layers) pairs.push([0, 'LAYER'], ...layer);
    pairs.push([0, 'ENDTAB'], [0, 'ENDSEC']);
  }
  pairs.push([0, 'SECTION'], [2, 'ENTITIES'], ...entities, [0, 'ENDSEC'], [0, 'EOF']);
  return pairs.map(([code, value]) => `  ${code}\r\n${value}`).join('\r\n');
}

const line = (...extra) => [[0, 'LINE'], [8, 'WALLS'], ...extra, [10, 0], [20, 0], [30, 0], [11, 1], [21, 2], [31, 3]];
const linear = (hex) => { const c = new Color(hex); return [c.r, c.g, c.b]; };
const colourOf = (object, vertex = 0) => Array.from(object.geometry.getAttribute('color').array.slice(3 * vertex, 3 * vertex + 3));
const wire = (group) => group.getObjectByName('DXF Чертёж / Каркас');
const faces = (group) => group.getObjectByName('DXF Поверхности (3DFACE)');

function assertColour(actual, hex, label) {
  linear(hex).forEach((v, k) => assert.ok(Math.abs(actual[k] - v) < 1e-6, `${label}: ${actual} vs ${hex.toString(16)}`));
}

test('entity colours: true colour, then index, then layer, then the entity default', () => {
  const layers = [[[2, 'walls'], [62, -1]], [[2, 'RGB'], [420, 0x00ff00], [62, 3]]];
  const cases = [
    ['index 256 takes the layer colour (layer names compare upper-cased)', [[62, 256]], 0xf87171],
    ['index 7', [[62, 7]], 0xe2e8f0],
    ['index 12 is not in the table: LINE default', [[62, 12]], 0x38bdf8],
    ['true colour wins over index and layer', [[62, 5], [420, 16711680]], 0xff0000],
    ['no colour at all: layer colour', [], 0xf87171],
  ];
  for (const [label, extra, expected] of cases) {
    const group = parseDxf(dxf({ layers, entities: line(...extra) }));
    assertColour(colourOf(wire(group), 0), expected, label);
    assertColour(colourOf(wire(group), 1), expected, label);
  }
  const onRgbLayer = [[0, 'LINE'], [8, 'rgb'], [10, 0], [20, 0], [11, 1], [21, 1]];
  assertColour(colourOf(wire(parseDxf(dxf({ layers, entities: onRgbLayer })))), 0x00ff00, 'layer true colour');
});

test('arc and circle chords: the sweep is reduced to one turn at most', () => {
  const arc = (start, end) => [[0, 'ARC'], [10, 5], [20, 5], [30, 2], [40, 10], [50, start], [51, end]];
  const cases = [
    ['ARC 350° to 10° sweeps 20°', arc(350, 10), 8, 350, 370],
    ['ARC 0° to 90°', arc(0, 90), 12, 0, 90],
    ['ARC with an absurd end angle', arc(10, 1e9 + 10), null, null, null],
    ['ARC 0° to 720° is one turn', arc(0, 720), 48, 0, 360],
    ['full CIRCLE', [[0, 'CIRCLE'], [10, 5], [20, 5], [30, 2], [40, 10]], 48, 0, 360],
  ];
  for (const [label, entity, chords, start, end] of cases) {
    const positions = wire(parseDxf(dxf({ entities: entity }))).geometry.getAttribute('position').array;
    const segments = positions.length / 6;
    if (chords === null) assert.ok(segments >= 8 && segments <= 48, `${label}: ${segments}`);
    else assert.equal(segments, chords, label);
    for (let p = 0; p < positions.length; p += 3) {
      assert.ok(Math.abs(Math.hypot(positions[p] - 5, positions[p + 1] - 5) - 10) < 1e-4, label);
      assert.equal(positions[p + 2], 2, label);
    }
    if (start === null) continue;
    const angle = (offset) => Math.atan2(positions[offset + 1] - 5, positions[offset] - 5);
    const near = (a, degrees) => Math.abs(Math.cos(a) - Math.cos(degrees * Math.PI / 180)) < 1e-4
      && Math.abs(Math.sin(a) - Math.sin(degrees * Math.PI / 180)) < 1e-4;
    assert.ok(near(angle(0), start), `${label}: start`);
    assert.ok(near(angle(positions.length - 3), end), `${label}: end`);
  }
  assert.throws(() => parseDxf(dxf({ entities: [[0, 'CIRCLE'], [10, 0], [20, 0], [40, 0]] })), { message: DXF_EMPTY_MESSAGE });
});

test('3DFACE: a fourth corner equal to the third gives one triangle', () => {
  const face = (d) => [[0, '3DFACE'], [10, 0], [20, 0], [30, 0], [11, 1], [21, 0], [31, 0], [12, 1], [22, 1], [32, 0], ...d];
  const count = (entity) => faces(parseDxf(dxf({ entities: entity }))).geometry.getAttribute('position').count / 3;
  assert.equal(count(face([])), 1);
  assert.equal(count(face([[13, 1], [23, 1], [33, 0]])), 1);
  assert.equal(count(face([[13, 0], [23, 1], [33, 0]])), 2);
  const mesh = faces(parseDxf(dxf({ entities: face([]) })));
  assertColour(colourOf(mesh), 0x9fb4cc, 'face default');
  assert.ok(mesh.geometry.getAttribute('normal'), 'faces get normals');
  assert.equal(mesh.material.vertexColors, true);
});

test('polylines: polyface faces, plain and closed polylines, LWPOLYLINE vertices', () => {
  const vertex = (x, y, z, flags, ...indices) => [[0, 'VERTEX'], [10, x], [20, y], [30, z], [70, flags],
    ...indices.map((value, k) => [71 + k, value])];
  const polyface = [[0, 'POLYLINE'], [70, 64], ...vertex(0, 0, 0, 192), ...vertex(4, 0, 0, 192), ...vertex(0, 3, 0, 192),
    ...vertex(0, 0, 0, 128, 1, 2, -3), [0, 'SEQEND'], ...line()];
  const group = parseDxf(dxf({ entities: polyface }));
  assert.deepEqual(Array.from(faces(group).geometry.getAttribute('position').array), [0, 0, 0, 4, 0, 0, 0, 3, 0]);
  assert.equal(wire(group).geometry.getAttribute('position').count, 2, 'the LINE after SEQEND is read');

  const square = (closedFlag) => [[0, 'POLYLINE'], [70, closedFlag], ...vertex(0, 0, 0, 0), ...vertex(1, 0, 0, 0),
    ...vertex(1, 1, 0, 0), ...vertex(0, 1, 0, 0), [0, 'SEQEND']];
  const segmentsOf = (entity) => wire(parseDxf(dxf({ entities: entity }))).geometry.getAttribute('position').count / 2;
  assert.equal(segmentsOf(square(0)), 3);
  assert.equal(segmentsOf(square(1)), 4);
  assertColour(colourOf(wire(parseDxf(dxf({ entities: square(0) })))), 0x60a5fa, 'polyline default');

  const lw = [[0, 'LWPOLYLINE'], [70, 1], [38, 7], [10, 0], [20, 0], [10, 'x'], [20, 9], [10, 2], [20, 0], [10, 2], [20, 2]];
  const positions = wire(parseDxf(dxf({ entities: lw }))).geometry.getAttribute('position').array;
  assert.equal(positions.length / 6, 3, 'the vertex with an unreadable x is dropped; closed adds a segment');
  assert.ok(Array.from(positions).filter((_, i) => i % 3 === 2).every((z) => z === 7), 'elevation');
});

test('drawing unit from $INSUNITS', () => {
  const cases = [[[[9, '$INSUNITS'], [70, 5]], 'cm'], [[[9, '$INSUNITS'], [70, 2]], 'mm'], [[[9, '$INSUNITS'], [70, 1]], 'in'],
    [[[9, '$INSUNITS'], [70, 6]], 'm'], [[[9, '$ACADVER'], [1, 'AC1015']], 'mm'], [[[9, '$INSUNITS'], [9, '$X'], [70, 6]], 'mm']];
  for (const [header, unit] of cases) {
    assert.equal(parseDxf(dxf({ header, entities: line() })).userData.__sourceUnit, unit, JSON.stringify(header));
  }
});

test('a drawing without supported entities fails with the message', () => {
  for (const text of ['', 'garbage\nmore garbage', dxf({ entities: [[0, 'TEXT'], [1, 'hello']] })]) {
    assert.throws(() => parseDxf(text), { message: DXF_EMPTY_MESSAGE });
  }
});

const drawingPairs = (entities, blocks = []) => [
  [0, 'SECTION'], [2, 'HEADER'], [9, '$INSUNITS'], [70, 4], [0, 'ENDSEC'],
  [0, 'SECTION'], [2, 'BLOCKS'], ...blocks, [0, 'ENDSEC'],
  [0, 'SECTION'], [2, 'ENTITIES'], ...entities, [0, 'ENDSEC'], [0, 'EOF'],
];
const asText = (pairs) => pairs.map(([code, value]) => `${code}\n${value}`).join('\n');
const wirePoints = (group) => Array.from(wire(group).geometry.getAttribute('position').array).map((v) => +v.toFixed(4));

test('binary DXF, one- and two-byte group codes, and text in any byte order mark give the same drawing', () => {
  const pairs = drawingPairs([
    ...line([62, 1]), [0, 'LWPOLYLINE'], [8, 'Слой'], [420, 0x00ff00], [90, 3], [70, 1], [10, 0], [20, 0], [10, 5], [20, 0], [10, 5], [20, 5],
  ]);
  const text = asText(pairs);
  const reference = parseDxf(text);
  assert.equal(wirePoints(reference).length / 6, 4);
  const withBom = (encoding, bom) => new Uint8Array([...bom, ...Buffer.from(text, encoding)]);
  const utf16be = Buffer.from(text, 'utf16le').swap16();
  const cases = [
    ['binary, two-byte codes (R13 and later)', dxfBinary(pairs)],
    ['binary, one-byte codes (R12)', dxfBinary(pairs, { shortCodes: true })],
    ['UTF-8 with a mark', withBom('utf8', [0xef, 0xbb, 0xbf])],
    ['UTF-16 LE with a mark', withBom('utf16le', [0xff, 0xfe])],
    ['UTF-16 BE with a mark', new Uint8Array([0xfe, 0xff, ...utf16be])],
  ];
  for (const [label, bytes] of cases) {
    const group = parseDxf(bytes);
    assert.deepEqual(wirePoints(group), wirePoints(reference), label);
    assert.deepEqual(colourOf(wire(group), 2), colourOf(wire(reference), 2), label);
    assert.equal(group.userData.__sourceUnit, 'mm', label);
  }
  // A binary file cut inside a value keeps the pairs before the cut.
  const cut = dxfBinary(pairs);
  assert.throws(() => parseDxf(cut.subarray(0, 40)), { message: DXF_EMPTY_MESSAGE });
});

test('INSERT draws its block moved, scaled, turned, in a grid, nested, with ByBlock colour', () => {
  const blocks = [
    [0, 'BLOCK'], [2, 'Tick'], [10, 1], [20, 1], [30, 0], [0, 'LINE'], [62, 0], [10, 1], [20, 1], [30, 0], [11, 2], [21, 1], [31, 0],
    [0, 'ENDBLK'],
    [0, 'BLOCK'], [2, 'PAIR'], [10, 0], [20, 0], [30, 0], [0, 'INSERT'], [2, 'TICK'], [10, 1], [20, 1], [62, 3],
    [0, 'INSERT'], [2, 'TICK'], [10, 1], [20, 2], [0, 'ENDBLK'],
    [0, 'BLOCK'], [2, 'LOOP'], [10, 0], [20, 0], [30, 0], [0, 'INSERT'], [2, 'LOOP'], [10, 1], [20, 0], ...line(), [0, 'ENDBLK'],
  ];
  const drawn = (insert) => parseDxf(asText(drawingPairs(insert, blocks)));
  const turned = drawn([[0, 'INSERT'], [2, 'TICK'], [62, 1], [10, 10], [20, 0], [30, 0], [41, 2], [42, 2], [50, 90]]);
  assert.deepEqual(wirePoints(turned), [10, 0, 0, 10, 2, 0], 'block base at the insertion point, x scaled 2, turned 90°');
  assertColour(colourOf(wire(turned)), 0xf87171, 'colour 0 takes the INSERT colour');

  const grid = drawn([[0, 'INSERT'], [2, 'PAIR'], [10, 100], [20, 0], [70, 2], [71, 1], [44, 5]]);
  assert.deepEqual(wirePoints(grid), [
    101, 1, 0, 102, 1, 0, 101, 2, 0, 102, 2, 0, 106, 1, 0, 107, 1, 0, 106, 2, 0, 107, 2, 0,
  ], 'a block of two INSERTs, two columns 5 apart');
  assertColour(colourOf(wire(grid)), 0x4ade80, 'ByBlock inside a nested INSERT takes the nearest INSERT colour');

  const loop = drawn([[0, 'INSERT'], [2, 'LOOP'], [10, 0], [20, 0]]);
  assert.equal(wirePoints(loop).length / 6, 16, 'a block that inserts itself stops at the nesting limit');
  assert.throws(() => drawn([[0, 'INSERT'], [2, 'NOWHERE'], [10, 0], [20, 0]]), { message: DXF_EMPTY_MESSAGE });
});

test('SPLINE: the B-spline through its knots and weights, or its fit points', () => {
  const spline = (...pairs) => wirePoints(parseDxf(asText(drawingPairs([[0, 'SPLINE'], ...pairs]))));
  const quadratic = spline([71, 2], [40, 0], [40, 0], [40, 0], [40, 1], [40, 1], [40, 1],
    [10, 0], [20, 0], [30, 0], [10, 1], [20, 2], [30, 0], [10, 2], [20, 0], [30, 0]);
  const points = quadratic.length / 3;
  assert.equal(points, 2 * (24 + 1) - 2, 'sampled 8 times per control point, joined');
  assert.deepEqual(quadratic.slice(0, 3), [0, 0, 0]);
  assert.deepEqual(quadratic.slice(-3), [2, 0, 0]);
  assert.ok(quadratic.some((v, i) => i % 3 === 1 && Math.abs(v - 1) < 1e-9), 'the curve peaks at half the control height');
  // Weight 0.5 on the middle point pulls the peak of the rational curve lower.
  const weighted = spline([71, 2], [40, 0], [40, 0], [40, 0], [40, 1], [40, 1], [40, 1],
    [10, 0], [20, 0], [30, 0], [41, 1], [10, 1], [20, 2], [30, 0], [41, 0.5], [10, 2], [20, 0], [30, 0], [41, 1]);
  assert.ok(Math.max(...weighted.filter((_, i) => i % 3 === 1)) < 0.7);
  const fitted = spline([71, 3], [11, 0], [21, 0], [31, 0], [11, 1], [21, 1], [31, 0], [11, 2], [21, 0], [31, 0]);
  assert.deepEqual(fitted, [0, 0, 0, 1, 1, 0, 1, 1, 0, 2, 0, 0], 'no knots: the fit points joined');
});
