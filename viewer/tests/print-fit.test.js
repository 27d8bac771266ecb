// Printer build-volume fit: margins and overflows of a placed model, the tolerance at the
// limit, the hint for a model that fits turned or lying on another face, the badge texts and
// the user's own printer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Box3, Vector3 } from 'three';
import { computePrintFit, customPrinter, PRINT_BED_PRESETS } from '../core/print-fit.js';
import { printBedStatusText } from '../shell/print-bed-panel.js';

const preset = (id) => PRINT_BED_PRESETS.find((p) => p.id === id);
/** A box standing on the floor centred on the origin, sizes in scene units. */
const placed = (x, y, z) => new Box3(new Vector3(-x / 2, 0, -z / 2), new Vector3(x / 2, y, z / 2));
const fit = (id, box, unit = 'mm') => computePrintFit(preset(id), unit, box);

test('fit of placed models: margins in X, Z, Y order, the tolerance at the limit, off-centre and below the bed', () => {
  const rows = [
    // [what, preset, box, unit, fits, hint, badge text]
    ['200 × 100 × 50 mm on the 256 bed', 'bambu-256', placed(200, 100, 50), 'mm', true, null, '✓ Помещается на стол (запас 56×206×156 мм)'],
    ['exactly the bed', 'bambu-256', placed(256, 256, 256), 'mm', true, null, '✓ Помещается на стол (запас 0×0×0 мм)'],
    ['0.04 mm over, within the tolerance', 'bambu-256', placed(256.04, 256, 256), 'mm', true, null, '✓ Помещается на стол (запас 0×0×0 мм)'],
    ['0.1 mm over', 'bambu-256', placed(256.1, 10, 10), 'mm', false, null, '⚠ Выходит за стол: X +0.1 мм'],
    ['20 units in cm are 200 mm', 'bambu-180', placed(20, 1, 1), 'cm', false, null, '⚠ Выходит за стол: X +20.0 мм'],
    ['off-centre: the farther side counts twice', 'bambu-180',
      new Box3(new Vector3(0, 0, -10), new Vector3(100, 10, 10)), 'mm', false, null, '⚠ Выходит за стол: X +20.0 мм'],
    ['1 mm below the bed', 'bambu-256', new Box3(new Vector3(-5, -1, -5), new Vector3(5, 9, 5)), 'mm', false, null, '⚠ Выходит за стол: Y +1.0 мм'],
    ['too long in Z, fits turned', 'sla-218', placed(100, 50, 200), 'mm', false, 'turn', '⚠ Выходит за стол: Z +77.0 мм — поместится, если повернуть на 90° вокруг вертикальной оси'],
    ['too long for any flat side, fits standing up', 'sla-218', placed(100, 100, 240), 'mm', false, 'lay', '⚠ Выходит за стол: Z +117.0 мм — поместится, если положить модель на другую грань'],
    ['too big every way', 'bambu-180', placed(300, 300, 300), 'mm', false, null, '⚠ Выходит за стол: X +120.0 мм, Z +120.0 мм, Y +120.0 мм'],
    ['an empty model', 'ender-220', new Box3(), 'mm', true, null, '✓ Помещается на стол (запас 220×220×250 мм)'],
  ];
  for (const [what, id, box, unit, fits, hint, text] of rows) {
    const status = fit(id, box, unit);
    assert.equal(status.fits, fits, what);
    assert.equal(status.hint, hint, `${what}: hint`);
    assert.equal(printBedStatusText(status).text, text, `${what}: text`);
    assert.equal(printBedStatusText(status).kind, fits ? 'ok' : 'err');
  }
  assert.equal(printBedStatusText(null), null);
  assert.deepEqual(fit('sla-218', placed(10, 20, 30)).bedMm, { x: 218, y: 250, z: 123 });
});

test('the own printer takes positive sizes only', () => {
  const own = customPrinter({ wMm: 300, dMm: 200, hMm: 150 });
  assert.equal(own.label, 'Свой принтер (300×200×150 мм)');
  assert.equal(computePrintFit(own, 'mm', placed(250, 150, 150)).fits, true);
  for (const bad of [{}, { wMm: 300, dMm: 0, hMm: 150 }, { wMm: -1, dMm: 2, hMm: 3 }, { wMm: '300', dMm: 200, hMm: 150 }, { wMm: Number.NaN, dMm: 1, hMm: 1 }]) {
    assert.equal(customPrinter(bad), null, JSON.stringify(bad));
  }
});
