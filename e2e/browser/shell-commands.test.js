// The command registry in the running application: what it lists, and that the toolbar, the
// keyboard and the automation object all run the same commands.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from '../support/browser.js';

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  page = await browser.openApp();
});
after(async () => { await browser?.close(); });

const listCommands = () => page.evaluate(() => window.__v5Api.listCommands());
const commandState = async (id) => (await listCommands()).find((c) => c.id === id);
const hasClass = (selector, name) => page.$eval(selector, (el, n) => el.classList.contains(n), name);

test('the registered commands are listed with their keys and the controls bound to them', async () => {
  const commands = await listCommands();
  const byId = new Map(commands.map((c) => [c.id, c]));
  assert.deepEqual(byId.get('file.open').keys, ['Ctrl+O']);
  assert.deepEqual(byId.get('file.open').controls, ['btn-open', 'welcome-open-btn']);
  assert.deepEqual(byId.get('view.projection').keys, ['5', 'Num5']);
  assert.deepEqual(byId.get('view.projection').controls, ['btn-proj']);
  assert.deepEqual(byId.get('view.grid').keys, ['G']);
  assert.deepEqual(byId.get('view.fly').keys, ['V', 'Esc']);
  assert.deepEqual(byId.get('file.live-watch').controls, ['btn-live-watch']);
  const everyKey = commands.flatMap((c) => c.keys.map((k) => `${k} ${c.id}`));
  assert.ok(everyKey.includes('F11 app.fullscreen'));
  assert.ok(everyKey.includes('Ctrl+7 view.bottom'));
});

test('a shortcut, its button and the automation object run the same command', async () => {
  const [grid] = (await listCommands()).filter((c) => c.keys.includes('G'));
  assert.equal(grid.id, 'view.grid');
  assert.equal(grid.active, true);
  await page.keyboard.press('KeyG');
  assert.equal((await commandState('view.grid')).active, false);
  assert.equal(await hasClass('#btn-grid', 'active'), false);
  assert.equal(await page.isVisible('#hud-grid-step'), false);
  await page.click(`#${grid.controls[0]}`);
  assert.equal((await commandState('view.grid')).active, true);
  assert.equal(await hasClass('#btn-grid', 'active'), true);
  await page.evaluate(() => window.__v5Api.runCommand('view.grid'));
  assert.equal(await hasClass('#btn-grid', 'active'), false);
  await page.evaluate(() => window.__v5Api.runCommand('view.grid'));

  await page.evaluate(() => window.__v5Api.runCommand('view.projection'));
  assert.equal(await page.textContent('#btn-proj'), 'Орто');
  await page.keyboard.press('Digit5');
  assert.equal(await page.textContent('#btn-proj'), 'Персп');
  assert.equal((await commandState('view.projection')).active, false);
  await assert.rejects(page.evaluate(() => window.__v5Api.runCommand('brush.toggle')), /Unknown command: brush\.toggle/);
});

test('every enabled control does something; controls of absent commands stay disabled with their tooltips', async () => {
  const controls = await page.$$eval('#topbar button, #welcome-overlay button, #model-tabs-bar button, .dropdown-menu button',
    (els) => els.map((el) => ({
      id: el.id, command: el.dataset.command ?? null, disabled: el.disabled, title: el.title,
      menuButton: el.parentElement.classList.contains('dropdown'),
    })));
  const registered = new Set((await listCommands()).map((c) => c.id));
  for (const control of controls) {
    if (control.disabled || control.menuButton) continue;
    assert.ok(registered.has(control.command), `${control.id} is enabled and runs ${control.command}`);
  }
  const brush = controls.find((c) => c.id === 'btn-smooth-brush');
  assert.deepEqual(brush, { id: 'btn-smooth-brush', command: 'brush.toggle', disabled: true, title: 'Кисть сглаживания меша (S · радиус [ / ] · Ctrl+Z)', menuButton: false });
  assert.equal(controls.find((c) => c.id === 'shot-opaque').disabled, true);
  assert.deepEqual(page.errors, []);
});
