import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EXTRUSION_NAME, GCODE_EMPTY_MESSAGE, TRAVEL_NAME, parseGcode } from '../loading/gcode-parser.js';

const gcode = (...lines) => lines.join('\n');
const extrusionOf = (group) => group.getObjectByName(EXTRUSION_NAME);
const travelOf = (group) => group.getObjectByName(TRAVEL_NAME);
const points = (object) => Array.from(object.geometry.getAttribute('position').array);
const controllerOf = (group) => group.userData.__gcodeController;
const close = (a, b, label) => a.forEach((v, i) => assert.ok(Math.abs(v - b[i]) < 1e-4, `${label}: ${a} vs ${b}`));

test('relative moves with relative extrusion give the same toolpath as their absolute twin', () => {
  const absolute = gcode('G90', 'M82', 'G1 Z0.2', 'G1 X10 Y0 E1', 'G1 X10 Y10 E2', 'G0 X0 Y10', 'G1 X0 Y0 E3', 'G1 Z0.4',
    'G1 X10 E4');
  const relative = gcode('G91', 'M83', 'G1 Z0.2', 'G1 X10 Y0 E1', 'G1 Y10 E1', 'G0 X-10', 'G1 Y-10 E1', 'G1 Z0.2',
    'G1 X10 E1');
  const a = parseGcode(absolute);
  const r = parseGcode(relative);
  close(points(extrusionOf(r)), points(extrusionOf(a)), 'extrusion');
  close(points(travelOf(r)), points(travelOf(a)), 'travel');
  assert.deepEqual(controllerOf(r).layerZ.map((z) => +z.toFixed(3)), [0.2, 0.4]);
  assert.equal(points(extrusionOf(a)).length / 6, 4);
});

test('layer changes: Z-hops and steps below 0.025 mm stay in the layer', () => {
  const layersAfter = (...moves) => controllerOf(parseGcode(gcode('G1 Z0.2', 'G1 X5 E1', ...moves))).totalLayers;
  assert.equal(layersAfter('G0 Z0.6', 'G0 X20', 'G0 Z0.2', 'G1 X30 E2'), 1, 'Z-hop');
  assert.equal(layersAfter('G1 Z0.22', 'G1 X10 E2'), 1, '0.02 mm');
  assert.equal(layersAfter('G1 Z0.23', 'G1 X10 E2'), 2, '0.03 mm');
  assert.equal(layersAfter('G1 Z0.4 E0.5', 'G1 X10 E0.2'), 1, 'a retraction is a travel');
  const startHeight = controllerOf(parseGcode(gcode('G0 Z5', 'G0 X1', 'G1 Z0.3', 'G1 X9 E1')));
  assert.deepEqual(startHeight.layerZ, [0.3], 'the first layer takes the height of the first extrusion');
});

test('travel before printing, G0 moves, E-only moves and G92', () => {
  const group = parseGcode(gcode('G0 X50 Y50', 'G1 X60 E5', 'G92 E0', 'G1 E-1', 'G1 E0', 'G1 X70 E0.5', 'G0 X80 E9',
    'G92 X0 Y0 E0', 'G1 X1 E1'));
  assert.deepEqual(points(extrusionOf(group)), [50, 50, 0, 60, 50, 0, 60, 50, 0, 70, 50, 0, 0, 0, 0, 1, 0, 0]);
  assert.deepEqual(points(travelOf(group)), [70, 50, 0, 80, 50, 0], 'G0 with E is a travel; the first G0 is dropped');
  assert.equal(travelOf(group).visible, false);
  assert.equal(travelOf(group).material.opacity, 0.25);
});

test('arcs: R and I/J forms, full circles, and R arcs that cannot be formed', () => {
  const half = points(extrusionOf(parseGcode(gcode('G1 X0 Y0 E0', 'G2 X20 Y0 R10 E5'))));
  assert.ok(half.length / 6 >= 4 && half.length / 6 <= 72);
  for (let p = 0; p < half.length; p += 3) assert.ok(Math.abs(Math.hypot(half[p] - 10, half[p + 1]) - 10) < 1e-4);
  assert.ok(half.filter((_, i) => i % 3 === 1).every((y) => y >= -1e-9), 'clockwise from the left goes over the top');
  close(half.slice(-3), [20, 0, 0], 'ends exactly at the target');

  const circle = points(extrusionOf(parseGcode(gcode('G1 X10 Y0 E0', 'G3 X10 Y0 I-10 J0 E5'))));
  const pieces = circle.length / 6;
  assert.ok(pieces >= 4 && pieces <= 72, `${pieces} pieces`);
  for (let p = 0; p < circle.length; p += 3) assert.ok(Math.abs(Math.hypot(circle[p], circle[p + 1]) - 10) < 1e-4);
  assert.ok(circle[4] > 0, 'counter-clockwise: the first piece goes up from (10, 0)');

  const negativeR = points(extrusionOf(parseGcode(gcode('G1 X0 Y0 E0', 'G2 X10 Y0 R-10 E5'))));
  const centreY = Math.sqrt(100 - 25); // a negative R takes the long way: for G2 the centre is left of the chord
  for (let p = 0; p < negativeR.length; p += 3) {
    assert.ok(Math.abs(Math.hypot(negativeR[p] - 5, negativeR[p + 1] - centreY) - 10) < 1e-4);
  }

  for (const impossible of ['G2 X30 Y0 R10 E5', 'G3 X30 Y0 R0 E5', 'G2 X0 Y0 R10 E5']) {
    const group = parseGcode(gcode('G1 X0 Y0 E0', impossible, 'G1 X40 Y0 E6'));
    const drawn = points(extrusionOf(group));
    assert.ok(drawn.every(Number.isFinite), `${impossible}: no NaN points`);
    if (!impossible.startsWith('G2 X0')) close(drawn.slice(0, 6), [0, 0, 0, 30, 0, 0], `${impossible} is a straight move`);
  }
  const zeroRadius = points(extrusionOf(parseGcode(gcode('G1 X5 Y5 E0', 'G2 X9 Y5 I0 J0 E1'))));
  assert.deepEqual(zeroRadius, [5, 5, 0, 9, 5, 0], 'a degenerate I/J arc is a straight move');
});

test('comments, word forms and unknown commands', () => {
  const cases = [
    'G1 X10 E1 ; wipe (slowly) then stop',
    'G01 X10 E1',
    '(prime) G1 X10 (go) E1',
    'g1x10e1',
    'N10 G1 X 10 E 1 F1200',
    'G1 X10. E1',
  ];
  for (const line of cases) {
    const drawn = points(extrusionOf(parseGcode(gcode('M117 Hello (world)', 'G28', 'T0', line))));
    assert.deepEqual(drawn, [0, 0, 0, 10, 0, 0], line);
  }
  assert.deepEqual(points(extrusionOf(parseGcode(gcode('G1 X.5 E1', 'G1 X-.5 E2')))), [0, 0, 0, 0.5, 0, 0, 0.5, 0, 0, -0.5, 0, 0]);
  for (const text of ['', '; only comments\n(and this)', 'M104 S200\nG28\nG0 X10 Y10']) {
    assert.throws(() => parseGcode(text), { message: GCODE_EMPTY_MESSAGE }, JSON.stringify(text));
  }
});

test('layer colours repeat every 20 layers', () => {
  const lines = [];
  for (let layer = 0; layer < 22; layer++) lines.push(`G1 Z${(0.2 * (layer + 1)).toFixed(1)}`, `G1 X${layer % 2 ? 0 : 10} E${layer + 1}`);
  const extrusion = extrusionOf(parseGcode(gcode(...lines)));
  const colour = (layer) => Array.from(extrusion.geometry.getAttribute('color').array.slice(6 * layer, 6 * layer + 3));
  assert.deepEqual(colour(20), colour(0));
  assert.deepEqual(colour(21), colour(1));
  assert.notDeepEqual(colour(10), colour(0));
  assert.equal(controllerOf(parseGcode(gcode(...lines))).totalLayers, 22);
});

test('setLayerView draws the chosen layer alone or with the layers below', () => {
  // Travel moves (the Z lifts included) belong to the layer printed before them.
  const group = parseGcode(gcode('G1 Z0.2', 'G1 X10 E1', 'G0 X0 Y5', 'G1 X10 E2', 'G1 Z0.4', 'G1 X0 E3', 'G0 X5 Y0',
    'G1 X0 E4', 'G1 Z0.6', 'G1 X10 E5'));
  const controller = controllerOf(group);
  const extrusion = extrusionOf(group).geometry;
  const travel = travelOf(group);
  assert.equal(controller.totalLayers, 3);
  assert.equal(controller.currentLayer, 2);
  assert.equal(controller.singleLayerOnly, false);
  assert.equal(controller.showTravel, false);
  const range = (geometry) => [geometry.drawRange.start, geometry.drawRange.count];
  const cases = [
    [[0, true, true], [0, 4], [0, 4], true],
    [[1, true, false], [4, 4], [4, 4], false],
    [[1, false, true], [0, 8], [0, 8], true],
    [[1.9, false, true], [0, 8], [0, 8], true],
    [[99, false, false], [0, 10], [0, 8], false],
    [[-3, true, true], [0, 4], [0, 4], true],
    [[Number.NaN, true, true], [0, 4], [0, 4], true],
  ];
  for (const [args, extrusionRange, travelRange, visible] of cases) {
    controller.setLayerView(...args);
    assert.deepEqual(range(extrusion), extrusionRange, `extrusion ${args}`);
    assert.deepEqual(range(travel.geometry), travelRange, `travel ${args}`);
    assert.equal(travel.visible, visible);
    assert.equal(controller.singleLayerOnly, args[1]);
  }
  controller.setLayerView(2, true, true);
  assert.deepEqual(range(travel.geometry), [8, 0], 'a layer without travel draws none');
});

test('a program without E words (CNC, laser, plotter) shows G1/G2/G3 as the working path', () => {
  // A plasma-cutter square with a rounded corner, in inches, probing and torch codes around it.
  const cnc = parseGcode(gcode('G20 ;(Units: Inches)', 'G53 G90 G40', 'G00 Z1.5', 'G00 X1 Y1', 'G31 Z-11.8 F55', 'G92 Z0',
    'G00 Z0.15', 'M03', 'G01 Z0.06 F55.0', 'G02 X2 Y2 R1', 'G01 X3', 'G01 Y1', 'G01 X1', 'M05', 'G00 Z1.5',
    'G00 X5 Y5', 'G01 Z0.06', 'G01 X6'));
  const working = points(extrusionOf(cnc));
  close(working.slice(0, 6), [1, 1, 0.15, 1, 1, 0.06], 'the plunge is the first working move');
  assert.ok(working.length / 6 > 4 + 4, 'the arc is drawn in pieces beside the straight cuts');
  const travel = points(travelOf(cnc));
  assert.equal(travel.length, 12);
  close(travel, [1, 1, 0.06, 1, 1, 1.5, 1, 1, 1.5, 5, 5, 1.5], 'G0 after the first cut is travel');
  assert.deepEqual(controllerOf(cnc).layerZ, [0.06]);
  assert.equal(cnc.userData.__sourceUnit, 'in');
  assert.equal(parseGcode(gcode('G21', 'G1 X1')).userData.__sourceUnit, 'mm');

  // A printer file is read as before: its moves without E stay travel, and it names no unit.
  const printer = parseGcode(gcode('G1 X5', 'G1 X10 E1', 'G1 X20'));
  assert.deepEqual(points(extrusionOf(printer)), [5, 0, 0, 10, 0, 0]);
  assert.deepEqual(points(travelOf(printer)), [10, 0, 0, 20, 0, 0]);
  assert.equal(printer.userData.__sourceUnit, undefined);
  // E words that never extrude (all retractions) still mean a printer: nothing is drawn.
  assert.throws(() => parseGcode(gcode('G1 X5 E-1', 'G1 X10 E-2')), { message: GCODE_EMPTY_MESSAGE });
});
