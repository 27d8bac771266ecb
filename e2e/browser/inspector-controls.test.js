// The inspector's own controls in the application: unit switchers per tab, the "Вид" pane
// (studio presets, HDRI, light sliders, scene switches), the G-code layer card and the frame
// metrics pill.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openModelFile, startBrowser } from '../support/browser.js';
import { cubeObj } from '../support/models.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp({ width: 1440, height: 900 });
});
after(async () => { await browser?.close(); });

const text = (selector) => page.textContent(selector);
const active = (selector) => page.$eval(selector, (el) => el.classList.contains('active'));
const command = (id) => page.evaluate((c) => window.__v5Api.listCommands().find((x) => x.id === c), id);

test('unit switchers re-read the file\'s numbers and the shown unit, and each tab keeps its own', async () => {
  await openModelFile(page, 'cube.obj', cubeObj(20));
  assert.equal(await text('#stat-dx'), '20.00 м', 'an OBJ is taken as metres at first');
  assert.equal(await active('#source-unit-switcher [data-command-arg="m"]'), true);
  await page.click('#source-unit-switcher [data-command-arg="mm"]');
  await page.click('#unit-switcher [data-command-arg="mm"]');
  assert.equal(await text('#stat-dx'), '20.00 мм');
  await page.click('#source-unit-switcher [data-command-arg="m"]');
  assert.equal(await text('#stat-dx'), '20000.0 мм');
  await page.click('#unit-switcher [data-command-arg="cm"]');
  assert.equal(await text('#stat-dx'), '2000.0 см');
  assert.deepEqual([await active('#source-unit-switcher [data-command-arg="m"]'), await active('#unit-switcher [data-command-arg="cm"]')], [true, true]);

  await openModelFile(page, 'other.obj', cubeObj(5), { newTab: true });
  assert.equal(await text('#stat-dx'), '5.000 м');
  assert.equal(await active('#unit-switcher [data-command-arg="m"]'), true);
  assert.equal(await active('#unit-switcher [data-command-arg="cm"]'), false);
  await page.evaluate(() => window.__v5Api.activateTabIndex(0));
  assert.equal(await text('#stat-dx'), '2000.0 см');
  assert.deepEqual([await active('#source-unit-switcher [data-command-arg="m"]'), await active('#unit-switcher [data-command-arg="cm"]')], [true, true]);
  assert.equal(await active('#source-unit-switcher [data-command-arg="mm"]'), false);
});

test('the view pane selects studios, moves the lights and switches the scene helpers', async () => {
  await page.click('.inspector-tab[data-tab="view"]');
  await page.click('#env-grid [data-env="blueprint"]');
  assert.equal(await active('#env-grid [data-env="blueprint"]'), true);
  assert.equal(await active('#env-grid [data-env="dark-studio"]'), false);
  assert.match(await page.$eval('#viewport-stage', (el) => el.style.background), /rgb\(16, 42, 73\)|#102a49/);

  for (const [id, value, label, shown] of [
    ['inp-light-angle', '90', 'val-light-angle', '90°'],
    ['inp-light-int', '1.5', 'val-light-int', '1.50×'],
    ['inp-exposure', '0.8', 'val-exposure', '0.80'],
  ]) {
    await page.$eval(`#${id}`, (el, v) => { el.value = v; el.dispatchEvent(new Event('input', { bubbles: true })); }, value);
    assert.equal(await text(`#${label}`), shown, id);
  }

  assert.equal(await page.isChecked('#chk-grid'), true);
  await page.uncheck('#chk-grid');
  assert.equal(await active('#btn-grid'), false, 'the grid button follows its check box');
  assert.equal(await page.isVisible('#hud-grid-step'), false);
  await page.keyboard.press('KeyG');
  assert.equal(await page.isChecked('#chk-grid'), true, 'and the check box follows the G key');
  for (const id of ['chk-shadows', 'chk-contact-shadow']) {
    assert.equal(await page.isChecked(`#${id}`), true, id);
    await page.uncheck(`#${id}`);
    assert.equal((await command(id === 'chk-shadows' ? 'view.shadows' : 'view.contact-shadow')).active, false, id);
    await page.check(`#${id}`);
  }
});

// A 2 × 1 Radiance picture, flat (no run-length encoding below 8 pixels per line).
const tinyHdr = () => Buffer.concat([Buffer.from('#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n'), Buffer.from([128, 128, 128, 129, 64, 128, 200, 129])]);

test('an HDRI picked in the browser replaces the studio until reset; a broken one is reported', async () => {
  await page.setInputFiles('#web-hdri-input', { name: 'sky.hdr', mimeType: 'application/octet-stream', buffer: tinyHdr() });
  await page.waitForSelector('#toast-stack .toast.ok >> text=HDRI загружен: sky.hdr');
  assert.equal(await page.isVisible('#btn-reset-hdri'), true);
  await page.click('#btn-reset-hdri');
  await page.waitForSelector('#toast-stack .toast.info >> text=Восстановлена встроенная студия');
  assert.equal(await page.isVisible('#btn-reset-hdri'), false);

  await page.setInputFiles('#web-hdri-input', { name: 'broken.hdr', mimeType: 'application/octet-stream', buffer: Buffer.from('not a picture') });
  await page.waitForSelector('#toast-stack .toast.err >> text=/^Ошибка HDRI: /');
  assert.equal(await page.isVisible('#btn-reset-hdri'), false);
});

const gcode = ['G21', 'G90', 'M82', 'G1 Z0.2 F1200', 'G1 X10 Y0 E1', 'G0 X0 Y0', 'G1 Z0.4', 'G1 X10 Y10 E2', 'G1 Z0.6', 'G1 X0 Y10 E3', ''].join('\n');

test('the G-code card scrubs layers and switches single-layer and travel views', async () => {
  assert.equal(await page.isVisible('#gcode-card'), false);
  await openModelFile(page, 'part.gcode', gcode);
  await page.click('.inspector-tab[data-tab="info"]');
  assert.equal(await page.isVisible('#gcode-card'), true);
  assert.equal(await text('#gcode-layer-label'), '3 / 3');
  assert.equal(await text('#gcode-z-label'), 'Z: 0.60 мм');
  await page.$eval('#inp-gcode-layer', (el) => { el.value = '0'; el.dispatchEvent(new Event('input', { bubbles: true })); });
  assert.equal(await text('#gcode-layer-label'), '1 / 3');
  assert.equal(await text('#gcode-z-label'), 'Z: 0.20 мм');
  await page.check('#chk-gcode-single');
  await page.check('#chk-gcode-travel');
  assert.deepEqual([(await command('gcode.single-layer')).active, (await command('gcode.travel')).active], [true, true]);
  await openModelFile(page, 'cube.obj', cubeObj(1));
  assert.equal(await page.isVisible('#gcode-card'), false);
});

test('the frame metrics pill shows frames per second and draw calls', async () => {
  await page.waitForFunction(() => /^\d+ FPS · \d+ DC$/.test(document.getElementById('hud-metrics').textContent), null, { timeout: 10000 });
  assert.deepEqual(page.errors, []);
});
