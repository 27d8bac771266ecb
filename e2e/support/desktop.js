// Drives the real desktop host under Xvfb through WebKitWebDriver and the plain
// WebDriver HTTP protocol.
import { spawn, execFile } from 'node:child_process';
import { createServer } from 'node:net';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const ROOT = fileURLToPath(new URL('../../', import.meta.url));
const BUILD_DIR = resolve(ROOT, process.env.KESTRUNE_BUILD_DIR || 'build');
export const HOST_BINARY = join(BUILD_DIR, 'host', 'kestrune');
const DRAG_SOURCE = join(BUILD_DIR, 'host', 'kestrune_drag_source');
export const APP_IDENTIFIER = 'com.quenlor.viewer3d.kestrune';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts Xvfb on a free display; resolves with the display name and the process.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve({ display: `:${text.trim()}`, process: xvfb });
    });
    xvfb.once('error', reject);
    xvfb.once('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

// Starts openbox with the tests' key bindings and waits until it manages the screen. Under a
// heavily loaded machine openbox now and then quits during its start; it is started again, and
// a last failure carries what it printed.
async function startWindowManager(environment, attempts = 3) {
  let printed = '';
  for (let attempt = 1; attempt <= attempts; attempt++) {
    const wm = spawn('openbox', ['--config-file', join(ROOT, 'e2e/support/openbox-rc.xml')], {
      env: environment, stdio: ['ignore', 'ignore', 'pipe'],
    });
    printed = '';
    wm.stderr.on('data', (chunk) => { printed += chunk; });
    for (let i = 0; i < 100 && wm.exitCode === null; i++) {
      const check = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: environment }).catch(() => null);
      if (check && check.stdout.includes('window id') && wm.exitCode === null) return wm;
      await sleep(100);
    }
    if (wm.exitCode === null) {
      wm.kill('SIGTERM');
      throw new Error('openbox did not start');
    }
  }
  throw new Error(`openbox exited early: ${printed.trim()}`);
}

async function waitForDriver(base, driver) {
  for (let i = 0; i < 100; i++) {
    if (driver.exitCode !== null) throw new Error('WebKitWebDriver exited early');
    try {
      const r = await fetch(`${base}/status`);
      if (r.ok) return;
    } catch { /* not listening yet */ }
    await sleep(100);
  }
  throw new Error('WebKitWebDriver did not start');
}

async function request(method, url, body) {
  const r = await fetch(url, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await r.json();
  if (!r.ok) throw new Error(`WebDriver ${method} ${url}: ${JSON.stringify(json.value)}`);
  return json.value;
}

/**
 * Starts the host with the given arguments (after --automation) in a fresh Xvfb.
 * `windowManager` runs openbox in that display; without an XDG_CONFIG_HOME in `env` the
 * host gets a fresh configuration folder, removed at close.
 * The returned object runs scripts in the page and reads the real window.
 */
export async function startDesktop(args = [], { env = {}, windowManager = false } = {}) {
  if (!existsSync(HOST_BINARY)) throw new Error(`host binary missing: ${HOST_BINARY} (build first)`);
  const ownConfig = env.XDG_CONFIG_HOME ? null : mkdtempSync(join(tmpdir(), 'kestrune-config-'));
  const xvfb = await startXvfb();
  const port = await freePort();
  const environment = { ...process.env, XDG_CONFIG_HOME: ownConfig, ...env, DISPLAY: xvfb.display };
  let wm = null;
  let driver = null;
  const base = `http://127.0.0.1:${port}`;
  const stop = async () => {
    driver?.kill('SIGTERM');
    wm?.kill('SIGTERM');
    xvfb.process.removeAllListeners('exit');
    xvfb.process.kill('SIGTERM');
    await sleep(100);
    if (ownConfig) rmSync(ownConfig, { recursive: true, force: true });
  };
  let sessionId;
  try {
    if (windowManager) wm = await startWindowManager(environment);
    driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: environment, stdio: 'ignore' });
    await waitForDriver(base, driver);
    const session = await request('POST', `${base}/session`, {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: HOST_BINARY, args: ['--automation', ...args] } },
      },
    });
    sessionId = session.sessionId;
  } catch (error) {
    await stop();
    throw error;
  }
  const sessionUrl = `${base}/session/${sessionId}`;
  const xdotool = async (...a) => (await run('xdotool', a, { env: environment })).stdout.trim();

  const desktop = {
    display: xvfb.display,
    /** Runs an async function body in the page: `fn` is a function whose result is awaited. */
    async evaluate(fn, ...fnArgs) {
      const script = `const done = arguments[arguments.length - 1];
        Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
          .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.message || error) }));`;
      const result = await request('POST', `${sessionUrl}/execute/async`, { script, args: fnArgs });
      if (!result.ok) throw new Error(result.error);
      return result.value;
    },
    /** Waits until fn() in the page returns a truthy value. */
    async waitFor(fn, timeoutMs = 15000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const value = await desktop.evaluate(fn).catch(() => null);
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${fn}`);
        await sleep(100);
      }
    },
    url: () => request('GET', `${sessionUrl}/url`),
    screenshot: async () => Buffer.from(await request('GET', `${sessionUrl}/screenshot`), 'base64'),
    /** The main window: the largest visible window of the application (drags and dialogs make others). */
    async windowId() {
      const ids = (await xdotool('search', '--sync', '--onlyvisible', '--class', APP_IDENTIFIER)).split('\n');
      let best = null;
      let bestArea = -1;
      for (const id of ids) {
        const out = await xdotool('getwindowgeometry', '--shell', id).catch(() => '');
        const size = (k) => Number(out.match(new RegExp(`${k}=(\\d+)`))?.[1] ?? 0);
        const area = size('WIDTH') * size('HEIGHT');
        if (area > bestArea) [best, bestArea] = [id, area];
      }
      return best;
    },
    async windowTitle() {
      return xdotool('getwindowname', await desktop.windowId());
    },
    async windowSize() {
      const { width, height } = await desktop.windowGeometry();
      return { width, height };
    },
    /** Position of the client area on the screen and its size. */
    async windowGeometry() {
      const out = await xdotool('getwindowgeometry', '--shell', await desktop.windowId());
      const get = (k) => Number(out.match(new RegExp(`${k}=(-?\\d+)`))[1]);
      return { x: get('X'), y: get('Y'), width: get('WIDTH'), height: get('HEIGHT') };
    },
    /** Asks for a new client size, as a window manager or a user drag would. */
    async resizeWindow(width, height) {
      await xdotool('windowsize', '--sync', await desktop.windowId(), String(width), String(height));
    },
    /** Drags real files from a small source window onto the host window with the mouse. */
    async dragFiles(paths) {
      const source = spawn(DRAG_SOURCE, ['1470', '80', ...paths], { env: environment, stdio: 'ignore' });
      try {
        await xdotool('search', '--sync', '--onlyvisible', '--name', 'kestrune-drag-source');
        await sleep(500); // mapped is not yet ready for input
        await xdotool('mousemove', '1530', '140');
        await sleep(200);
        await xdotool('mousedown', '1');
        for (const [x, y] of [[1520, 145], [1500, 160], [1400, 220], [1100, 350], [800, 420], [720, 450], [715, 455]]) {
          await xdotool('mousemove', String(x), String(y));
          await sleep(150);
        }
        await xdotool('mouseup', '1');
        await sleep(500);
      } finally {
        source.kill('SIGTERM');
      }
    },
    /** Presses keys in the display (xdotool names, for example "alt+F4"). */
    async key(combo) {
      await xdotool('key', combo);
    },
    /** Gives the main window the keyboard focus, as a click on it would. */
    async focusWindow() {
      await xdotool('windowfocus', '--sync', await desktop.windowId());
    },
    /** Answers the native file dialog titled `title` with `path` (typed into its name field). */
    async answerFileDialog(title, path) {
      const id = (await xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`)).split('\n')[0];
      await sleep(500); // mapped is not yet ready for input
      await xdotool('windowfocus', '--sync', id);
      await xdotool('key', '--window', id, 'ctrl+a');
      await xdotool('type', '--window', id, '--delay', '20', path);
      await sleep(200);
      await xdotool('key', '--window', id, 'Return');
    },
    /** Waits until no window of the host is shown any more. */
    async waitForWindowGone(timeoutMs = 15000) {
      const end = Date.now() + timeoutMs;
      while (await xdotool('search', '--onlyvisible', '--class', APP_IDENTIFIER).catch(() => '')) {
        if (Date.now() > end) throw new Error('the host window is still shown');
        await sleep(100);
      }
    },
    async close() {
      await request('DELETE', sessionUrl).catch(() => {});
      await stop();
    },
  };
  return desktop;
}
