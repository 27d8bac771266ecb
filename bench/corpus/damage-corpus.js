// Damaged variants of the model files under a folder (cut to 10, 50 and 99 %, header only,
// empty, bytes flipped, and each under a wrong extension), dropped into the real load pipeline
// in headless Chromium one by one; prints how each kind of variant ended and every message
// that is not a Russian sentence, and checks after each file that a sound file still opens.
// Usage: node bench/corpus/damage-corpus.js FOLDER [--max-bytes N]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { basename, extname, join, relative } from 'node:path';
import { startBrowser } from '../../e2e/support/browser.js';
import { openLoadingPage } from '../../e2e/support/loading-host.js';
import { findFormat } from '../../viewer/loading/format-registry.js';
import { stlBinary } from '../../tests/fixtures/model-fixtures.js';

const args = process.argv.slice(2);
const folder = args.find((a) => !a.startsWith('--'));
const maxBytes = args.includes('--max-bytes') ? Number(args[args.indexOf('--max-bytes') + 1]) : 60000;
if (!folder) {
  console.error('usage: node bench/corpus/damage-corpus.js FOLDER [--max-bytes N]');
  process.exit(2);
}

function modelFiles(dir) {
  return readdirSync(dir).sort().flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return modelFiles(path);
    const ext = extname(name).slice(1).toLowerCase();
    return findFormat(ext) && !['zip', 'v3dproj'].includes(ext) && statSync(path).size <= maxBytes ? [path] : [];
  });
}

const WRONG = new Map([['stl', 'obj'], ['obj', 'stl'], ['glb', 'obj'], ['3mf', 'stl'], ['ply', 'obj']]);

function variants(bytes, ext) {
  const cut = (share) => bytes.subarray(0, Math.floor(bytes.length * share));
  const flipped = Uint8Array.from(bytes, (b, i) => (i % 97 === 13 ? b ^ 0xa5 : b));
  return [
    ['cut 10 %', cut(0.1), ext], ['cut 50 %', cut(0.5), ext], ['cut 99 %', cut(0.99), ext],
    ['header only', bytes.subarray(0, 64), ext], ['empty', new Uint8Array(0), ext], ['flipped bytes', flipped, ext],
    ['wrong extension', bytes, WRONG.get(ext) ?? 'stl'],
  ];
}

const browser = await startBrowser();
const page = await openLoadingPage(browser, '/e2e/browser/pages/loading.html', () => null);
const sound = Array.from(stlBinary());
const tally = new Map();
const raw = [];
let unusable = 0;
for (const path of modelFiles(folder)) {
  const rel = relative(folder, path);
  const ext = extname(path).slice(1).toLowerCase();
  for (const [label, data, asExt] of variants(new Uint8Array(readFileSync(path)), ext)) {
    const name = `${basename(path, extname(path))}.${asExt}`;
    const result = await page.evaluate((a) => window.dropForTest(a), { name, bytes: Array.from(data) });
    let outcome;
    if (result.ok) outcome = result.triangles + result.points + result.segments > 0 ? 'shown' : 'shown without geometry';
    else if (result.message === 'TIMEOUT') outcome = 'no answer';
    else if (!/[А-Яа-яЁё]/.test(result.message)) outcome = 'message not in Russian';
    else if (/^Не удалось прочитать файл/.test(result.message)) outcome = 'Russian message, library text as detail';
    else outcome = 'Russian message';
    tally.set(outcome, (tally.get(outcome) ?? 0) + 1);
    if (outcome === 'message not in Russian' || outcome === 'shown without geometry' || outcome === 'no answer') {
      raw.push(`${rel} ${label} as .${asExt}: ${outcome}${result.ok ? '' : `: ${result.message}`}`);
    }
  }
  const next = await page.evaluate((bytes) => window.dropForTest({ name: 'sound.stl', bytes }), sound);
  if (!next.ok) unusable += 1;
  process.stderr.write(`${rel}\n`);
}
console.log([...tally].map(([outcome, count]) => `${String(count).padStart(5)}  ${outcome}`).join('\n'));
console.log(raw.length ? `\n${raw.join('\n')}` : '\nno variant without a Russian message or a shown model');
console.log(`\nsound file failed to open after ${unusable} of the files; uncaught page errors: ${page.uncaught.length}`);
await browser.close();
