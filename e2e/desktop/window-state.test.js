// Window-state persistence of the real host under a window manager: closing writes
// window-state.json, the next start brings the window back from it.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, APP_IDENTIFIER } from '../support/desktop.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const configs = [];

after(() => {
  for (const dir of configs) rmSync(dir, { recursive: true, force: true });
});

function freshConfig() {
  const dir = mkdtempSync(join(tmpdir(), 'kestrune-window-state-'));
  configs.push(dir);
  return { env: { XDG_CONFIG_HOME: dir }, file: join(dir, APP_IDENTIFIER, 'window-state.json') };
}

async function open(config) {
  const desktop = await startDesktop([], { env: config.env, windowManager: true });
  await desktop.waitFor(() => document.documentElement.dataset.booted === 'true');
  return desktop;
}

// Closes the window the way a user does: the window manager sends the close request. The
// window is focused first: a window just mapped may not have the focus yet, and the window
// manager's close key acts on the focused one.
async function closeByWindowManager(desktop) {
  try {
    await desktop.focusWindow();
    await desktop.key('alt+F4');
    await desktop.waitForWindowGone();
  } finally {
    await desktop.close();
  }
}

async function until(read, accept, what) {
  for (let i = 0; i < 100; i++) {
    const value = await read();
    if (accept(value)) return value;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const readState = (file) => JSON.parse(readFileSync(file, 'utf8'));

test('a resized window is saved at close and comes back at that size and place', async () => {
  const config = freshConfig();
  let desktop = await open(config);
  let placed;
  try {
    assert.deepEqual(await desktop.windowSize(), { width: 1440, height: 900 });
    await desktop.resizeWindow(1200, 700);
    placed = await until(() => desktop.windowGeometry(), (g) => g.width === 1200 && g.height === 700, 'the resize');
    await sleep(400);
    assert.equal(existsSync(config.file), false, 'an ordinary resize must not write the file');
  } catch (error) {
    await desktop.close();
    throw error;
  }
  await closeByWindowManager(desktop);

  const text = readFileSync(config.file, 'utf8');
  assert.deepEqual(Object.keys(JSON.parse(text)), ['x', 'y', 'width', 'height', 'maximized', 'fullscreen']);
  assert.match(text, /^\{\n {2}"x": -?\d+,\n {2}"y": -?\d+,\n {2}"width": 1200,/);
  const saved = readState(config.file);
  assert.deepEqual({ ...saved, x: 0, y: 0 }, { x: 0, y: 0, width: 1200, height: 700, maximized: false, fullscreen: false });
  assert.equal(existsSync(`${config.file}.tmp`), false);

  desktop = await open(config);
  try {
    assert.deepEqual(await desktop.windowGeometry(), placed);
  } catch (error) {
    await desktop.close();
    throw error;
  }
  await closeByWindowManager(desktop);
  assert.equal(readFileSync(config.file, 'utf8'), text, 'an unchanged window writes the same record');
});

test('closing while maximized records maximized and keeps the normal geometry', async () => {
  const config = freshConfig();
  mkdirSync(join(config.file, '..'), { recursive: true });
  writeFileSync(config.file, JSON.stringify({ x: 120, y: 90, width: 1100, height: 650, maximized: false, fullscreen: false }));
  let desktop = await open(config);
  try {
    const restored = await desktop.windowGeometry();
    assert.deepEqual({ width: restored.width, height: restored.height }, { width: 1100, height: 650 });
    assert.ok(restored.x >= 120 && restored.x < 140 && restored.y >= 90 && restored.y < 140,
      `client area at ${restored.x},${restored.y} for a frame at 120,90`);
    await desktop.key('ctrl+alt+m');
    await until(() => desktop.windowGeometry(), (g) => g.width > 1500, 'the maximized window');
  } catch (error) {
    await desktop.close();
    throw error;
  }
  // Entering the maximized state saves at once, before any close.
  await until(() => readState(config.file), (s) => s.maximized, 'the maximized state on disk');
  await closeByWindowManager(desktop);
  assert.deepEqual(readState(config.file), { x: 120, y: 90, width: 1100, height: 650, maximized: true, fullscreen: false });

  desktop = await open(config);
  try {
    await until(() => desktop.windowGeometry(), (g) => g.width > 1500, 'the window restored maximized');
  } finally {
    await desktop.close();
  }
});
