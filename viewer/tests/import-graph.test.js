// The viewer's modules import one way only: each folder names the folders below it that it may
// use, and no chain of imports comes back to where it started.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const VIEWER = resolve(dirname(fileURLToPath(import.meta.url)), '..');

const MAY_IMPORT = {
  host: [],
  base: [],
  kernel: [],
  loading: ['host', 'base', 'kernel'],
  core: ['host', 'base', 'kernel', 'loading'],
  analysis: ['host', 'base', 'kernel', 'loading', 'core'],
  export: ['host', 'base', 'kernel', 'loading', 'core', 'analysis'],
  shell: ['host', 'base', 'kernel', 'loading', 'core', 'analysis', 'export'],
  workers: ['host', 'base', 'kernel', 'loading', 'analysis'],
};

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'tests' ? [] : sourceFiles(path);
    return entry.name.endsWith('.js') ? [path] : [];
  });
}

const IMPORT = /(?:^|\n)\s*(?:import|export)\s[^;]*?from\s+'(\.[^']+)'|import\(\s*'(\.[^']+)'\s*\)/g;

function localImports(file) {
  const text = readFileSync(file, 'utf8');
  return [...text.matchAll(IMPORT)].map((match) => resolve(dirname(file), match[1] ?? match[2]));
}

const folderOf = (file) => relative(VIEWER, file).split('/')[0];

const graph = new Map(sourceFiles(VIEWER).map((file) => [file, localImports(file)]));

test('every folder imports only the folders below it', () => {
  const wrong = [];
  for (const [file, imports] of graph) {
    const from = folderOf(file);
    if (!(from in MAY_IMPORT)) continue;
    for (const target of imports) {
      const to = folderOf(target);
      if (to !== from && !MAY_IMPORT[from].includes(to)) wrong.push(`${relative(VIEWER, file)} → ${relative(VIEWER, target)}`);
    }
  }
  assert.deepEqual(wrong, []);
});

test('no module reaches itself through its imports', () => {
  const state = new Map();
  const cycles = [];
  const visit = (file, path) => {
    if (state.get(file) === 'done') return;
    if (state.get(file) === 'open') {
      cycles.push([...path.slice(path.indexOf(file)), file].map((f) => relative(VIEWER, f)).join(' → '));
      return;
    }
    state.set(file, 'open');
    for (const target of graph.get(file) ?? []) visit(target, [...path, file]);
    state.set(file, 'done');
  };
  for (const file of graph.keys()) visit(file, []);
  assert.deepEqual(cycles, []);
});
