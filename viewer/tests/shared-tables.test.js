// Tables kept in two places must agree: the host's list of model extensions (C++) with the
// viewer's format registry, and the pipeline's readers with the registry they dispatch on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { ALL_EXTENSIONS, CONTAINER_EXTENSIONS, FORMATS } from '../loading/format-registry.js';
import { BRANCHES } from '../loading/dispatch-table.js';

const HOST_LIST_FILE = fileURLToPath(new URL('../../host/src/paths.hpp', import.meta.url));

/** The declared size and the string literals of the host's MODEL_EXTENSIONS array. */
function hostModelExtensions() {
  const source = readFileSync(HOST_LIST_FILE, 'utf8');
  const match = /MODEL_EXTENSIONS\s*=\s*\{([^}]*)\}/.exec(source);
  const size = /std::array<std::string_view,\s*(\d+)>\s*MODEL_EXTENSIONS\b/.exec(source);
  assert.ok(match && size, `MODEL_EXTENSIONS (std::array<std::string_view, N>) not found in ${HOST_LIST_FILE}`);
  const body = match[1].replace(/\/\/[^\n]*/g, '');
  return { declared: Number(size[1]), extensions: [...body.matchAll(/"([^"]*)"/g)].map((m) => m[1]) };
}

test("the host's model extensions are the registry's, in the same order", () => {
  const { declared, extensions } = hostModelExtensions();
  assert.deepEqual(extensions, ALL_EXTENSIONS);
  // A shorter initializer would leave empty entries at the end of the C++ array.
  assert.equal(declared, extensions.length);
});

test('every reader serves registered kinds, and every kind that is not a container or Blender-only has one reader', () => {
  const served = BRANCHES.flatMap((branch) => branch.extensions);
  assert.equal(new Set(served).size, served.length, 'an extension with two readers');
  const registered = new Set(ALL_EXTENSIONS);
  assert.deepEqual(served.filter((ext) => !registered.has(ext)), [], 'readers of unregistered kinds');
  const needReader = FORMATS
    .filter((format) => !format.requiresBlender && !CONTAINER_EXTENSIONS.includes(format.ext))
    .map((format) => format.ext);
  assert.deepEqual(needReader.filter((ext) => !served.includes(ext)), [], 'kinds without a reader');
});
