// Opens every model file under a folder through the real load pipeline in headless Chromium,
// by path (as the desktop host serves it) and as a dropped file (as the browser build gets
// it), and prints one line per file: outcome, reader, counts, warnings or the message.
// With --drop-folder each file is dropped together with every other file of its format's
// folder, as when a user drops the whole folder.
// Usage: node bench/corpus/open-corpus.js FOLDER [--drop | --drop-folder] [--only SUBSTRING] [--json OUT]
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, extname, join, relative } from 'node:path';
import { startBrowser } from '../../e2e/support/browser.js';
import { LOCAL_FILES, openLoadingPage } from '../../e2e/support/loading-host.js';
import { findFormat } from '../../viewer/loading/format-registry.js';

const args = process.argv.slice(2);
const folder = args.find((a) => !a.startsWith('--'));
if (!folder) {
  console.error('usage: node bench/corpus/open-corpus.js FOLDER [--drop] [--only SUBSTRING] [--json OUT]');
  process.exit(2);
}
const dropFolder = args.includes('--drop-folder');
const drop = args.includes('--drop') || dropFolder;
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : null;
const jsonOut = args.includes('--json') ? args[args.indexOf('--json') + 1] : null;

const CONTAINERS = new Set(['zip', 'v3dproj']);

function allFiles(dir) {
  return readdirSync(dir).sort().flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? allFiles(path) : [path];
  });
}

function modelFiles(dir) {
  const out = [];
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...modelFiles(path));
    else {
      const ext = extname(name).slice(1).toLowerCase();
      if (findFormat(ext) && !CONTAINERS.has(ext)) out.push(path);
    }
  }
  return out;
}

/** What the host answers for an OBJ's companion: its first mtllib, else the stem's .mtl. */
function siblingMtl(objPath) {
  const head = readFileSync(objPath).subarray(0, 65536).toString('latin1');
  const named = /^\s*mtllib\s+(.+?)\s*$/m.exec(head)?.[1];
  const candidates = [named && join(dirname(objPath), named), join(dirname(objPath), `${basename(objPath, extname(objPath))}.mtl`)];
  return candidates.find((path) => path && existsSync(path)) ?? null;
}

const TEXTURE_FOLDERS = ['textures', 'Textures', 'texture', 'maps', 'Maps', 'images', 'Images', 'tex'];

/** The file in `dir` whose name matches `name` in any case, or null. */
function inAnyCase(dir, name) {
  if (!existsSync(dir) || !statSync(dir).isDirectory()) return null;
  const hit = readdirSync(dir).find((entry) => entry.toLowerCase() === name.toLowerCase());
  return hit ? join(dir, hit) : null;
}

/** The host's tolerant lookup of side files: any case, the parent folder, the usual texture folders. */
function resolveLikeHost(file) {
  if (existsSync(file) && statSync(file).isFile()) return file;
  const name = basename(file);
  const dir = dirname(file);
  const direct = inAnyCase(dir, name);
  if (direct) return direct;
  for (const base of [dir, dirname(dir)]) {
    if (existsSync(join(base, name))) return join(base, name);
    for (const folder of TEXTURE_FOLDERS) {
      const hit = inAnyCase(join(base, folder), name);
      if (hit) return hit;
    }
  }
  return null;
}

const hostInvoke = (command, commandArgs) => {
  if (command === 'check_sibling_mtl') return siblingMtl(commandArgs.objPath);
  throw new Error(`host command ${command} is not served here`);
};

const browser = await startBrowser();
const page = await openLoadingPage(browser, '/e2e/browser/pages/loading.html', hostInvoke, { resolve: resolveLikeHost });
const consoleLines = [];
page.on('console', (message) => { if (['warning', 'error'].includes(message.type())) consoleLines.push(message.text()); });

const results = [];
for (const path of modelFiles(folder)) {
  const rel = relative(folder, path);
  if (only && !rel.includes(only)) continue;
  consoleLines.length = 0;
  page.uncaught.length = 0;
  const sides = dropFolder ? allFiles(join(folder, rel.split('/')[0])).filter((side) => side !== path)
    .map((side) => ({ name: basename(side), url: `${LOCAL_FILES}/posix${side}` })) : [];
  const result = drop
    ? await page.evaluate((a) => window.dropForTest(a), { name: basename(path), url: `${LOCAL_FILES}/posix${path}`, sides })
    : await page.evaluate((p) => window.loadForTest({ filePath: p }), path);
  const line = result.ok
    ? `ok    ${rel} | ${result.loaderName} | ${result.triangles} tri ${result.points} pts ${result.segments} seg${result.textures.length ? ` tex ${result.textures.filter((t) => t.width > 0).length}/${result.textures.length}` : ''} | ${result.size.map((v) => +v.toPrecision(4)).join('×')}`
      + (result.warnings.length ? ` | warnings: ${result.warnings.join(' ; ')}` : '')
    : `FAIL  ${rel} | ${result.message}`;
  const noise = [...new Set([...consoleLines, ...page.uncaught])].slice(0, 3);
  console.log(line + (noise.length ? `\n      console: ${noise.map((t) => t.slice(0, 160)).join(' ‖ ')}` : ''));
  results.push({ file: rel, ...result, console: noise });
}
const failed = results.filter((r) => !r.ok).length;
console.log(`\n${results.length - failed} opened, ${failed} failed (${dropFolder ? 'dropped with their folder' : drop ? 'dropped files' : 'by path'})`);
if (jsonOut) writeFileSync(jsonOut, JSON.stringify(results, null, 2));
await browser.close();
