// Measuring and 3D notes in the application: the M and N keys, the step prompts in the hint
// pills, clicks on the model, the measure and note lists (renumbering, units, literal text),
// Escape, and both lists kept with their tab across a tab switch.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';
import { formatLength } from '../../viewer/base/formatters.js';
import { boxStl } from '../support/models.js';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent));
const hints = (page) => texts(page, '#viewport-hud-tl .measure-hint');

async function openBox(page, button, name) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(`#${button}`)]);
  await chooser.setFiles({ name, mimeType: 'model/stl', buffer: boxStl(40, 40, 40) });
  await page.waitForFunction((title) => document.title === title, `${name} — Kestrune`, { timeout: 60000 });
}

test('measuring and notes through keys, clicks and the pane, kept with their tab', async () => {
  const page = await browser.openApp();
  await openBox(page, 'btn-open', 'cube.stl');
  const canvas = await page.$eval('#viewport-stage canvas.viewport-canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const click = async (dx = 0, dy = 0) => {
    await page.mouse.move(canvas.x + dx, canvas.y + dy);
    await page.mouse.down();
    await page.mouse.up();
  };

  await page.keyboard.press('m');
  assert.ok(await page.$eval('#pane-measure', (p) => p.classList.contains('active')), 'M opens the measure tab');
  assert.deepEqual(await hints(page), ['Расстояние: выберите 1-ю точку на поверхности']);
  assert.equal(await page.textContent('#measure-toggle-text'), 'Выключить линейку (Esc)');
  assert.deepEqual(await texts(page, '#measure-list > *'), ['Замеров пока нет.']);
  // Snapping off, so both clicks land on the same surface point.
  await page.click('#chk-measure-snap');
  await click();
  assert.deepEqual(await hints(page), ['Расстояние: выберите 2-ю точку (Esc — отмена)']);
  await click();
  await click(-30, 0);
  await click(30, 0);
  await click(0, -20);
  await click(0, 20);
  const list = await page.evaluate(() => window.__v5Api.getMeasurements());
  assert.equal(list.length, 3);
  assert.equal(list[0].distance, 0);
  assert.deepEqual(await texts(page, '#measure-list .measure-item-value'), [
    '#1 · 0.0000 мм', `#2 · ${formatLength(list[1].distance, 'mm')}`, `#3 · ${formatLength(list[2].distance, 'mm')}`,
  ]);
  assert.equal((await texts(page, '.measure-pill'))[0], '0.0000 мм');

  await page.evaluate(() => window.__v5Api.runCommand('units.display', 'in'));
  assert.equal((await texts(page, '#measure-list .measure-item-value'))[0], '#1 · 0.0000 дюйм');
  assert.equal((await texts(page, '.measure-pill'))[1], formatLength(list[1].distance, 'in', 'mm'));
  await page.evaluate(() => window.__v5Api.runCommand('units.display', 'mm'));
  await page.click('#measure-list .measure-item:first-child .measure-delete');
  const values = await texts(page, '#measure-list .measure-item-value');
  assert.deepEqual(values.map((t) => t.slice(0, 3)), ['#1 ', '#2 ']);
  assert.deepEqual((await page.evaluate(() => window.__v5Api.getMeasurements())).map((m) => m.id), [list[1].id, list[2].id]);

  // The kind buttons: the circle asks for three points.
  await page.click('[data-mkind="circle"]');
  assert.deepEqual(await hints(page), ['Диаметр Ø (3 тчк): выберите точку 1 из 3 на кромке окружности']);
  await page.click('[data-mkind="distance"]');

  // One click on the cube's face in "Авто": a plane with the cube's size behind it.
  await page.click('[data-mkind="feature"]');
  assert.deepEqual(await hints(page), ['Авто-грань (CAD): 1 клик по отверстию, цилиндру или плоской грани']);
  await click();
  const feature = (await page.evaluate(() => window.__v5Api.getMeasurements())).at(-1);
  assert.equal(feature.featureType, 'plane');
  assert.ok(Math.abs(feature.parallelDist - 40) < 1e-3, String(feature.parallelDist));
  assert.equal((await texts(page, '.measure-pill')).at(-1), 'Грань · 40.00 мм');
  await page.click('#measure-list .measure-item:last-child .measure-delete');
  await page.click('[data-mkind="distance"]');

  // N switches to notes; the typed text is placed literally.
  const NOTE_HINT = '3D-метка: кликните точку на модели, чтобы поставить выноску (Esc — выход)';
  await page.keyboard.press('n');
  assert.deepEqual(await hints(page), [NOTE_HINT], 'N leaves measuring');
  assert.equal(await page.textContent('#measure-toggle-text'), 'Включить режим замера (M)');
  await page.evaluate(() => window.__v5Api.runCommand('annot.toggle', false));
  await page.fill('#inp-annot-text', '<img src=x onerror=alert(1)>');
  await page.click('#btn-annot-toggle');
  assert.deepEqual(await hints(page), [NOTE_HINT]);
  await click();
  await page.fill('#inp-annot-text', '');
  await click(10, 10);
  assert.deepEqual(await texts(page, '#annot-list .annot-text'), ['<img src=x onerror=alert(1)>', 'Замечание #2']);
  assert.deepEqual(await texts(page, '.annot-pill'), ['1 · <img src=x onerror=alert(1)>', '2 · Замечание #2']);
  assert.equal(await page.$$eval('#annot-list img, .measure-overlay img', (els) => els.length), 0);
  assert.equal(await page.textContent('#annot-card-title'), '3D-заметки и выноски (2)');
  assert.equal(await page.evaluate(() => window.__v4Api.getAnnotationsCount()), 2);
  await page.keyboard.press('Escape');
  assert.deepEqual(await hints(page), []);
  assert.equal(await page.textContent('#annot-toggle-text'), 'Поставить 3D-метку на модель (N)');

  // Another tab starts empty; coming back brings both lists back.
  await openBox(page, 'btn-new-tab', 'other.stl');
  assert.deepEqual(await page.evaluate(() => [window.__v5Api.getMeasurements().length, window.__v5Api.getAnnotations().length]), [0, 0]);
  await page.evaluate(() => window.__v5Api.activateTabIndex(0));
  const back = await page.evaluate(() => ({ m: window.__v5Api.getMeasurements(), a: window.__v5Api.getAnnotations() }));
  assert.deepEqual(back.m.map((m) => m.distance), [list[1].distance, list[2].distance]);
  assert.deepEqual(back.a.map((a) => a.text), ['<img src=x onerror=alert(1)>', 'Замечание #2']);
  assert.equal((await texts(page, '#measure-list .measure-item')).length, 2);
  assert.deepEqual(page.errors, []);
});
