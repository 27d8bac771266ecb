// How a failed load is told to the user: the project's own errors, recognised by their class or
// mark, pass unchanged whatever their language; every other failure is a library's, wrapped in
// a Russian sentence that keeps the library's text as detail.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadFailure } from '../loading/load-pipeline.js';
import { UserFacingError, isUserFacing } from '../base/user-facing-error.js';
import { invoke } from '../host/host-bridge.js';
import { kernelFailure } from '../kernel/kernel-failure.js';
import { KERNEL_OUT_OF_MEMORY_TEXT } from '../kernel/kernel-instance.js';

afterEach(() => { delete globalThis.__KESTRUNE_INTERNALS__; });

/** The error a host command rejects with when the host answers with `text`. */
async function hostRejection(text) {
  globalThis.__KESTRUNE_INTERNALS__ = { invoke: async () => { throw text; } };
  return invoke('convert_via_blender', { inputPath: '/m/a.blend' }).then(() => assert.fail('no rejection'), (e) => e);
}

test('our own errors pass unchanged, in any language', async () => {
  const own = [
    ['a thrown UserFacingError', new UserFacingError('Файл COLLADA не содержит 3D-сцены.')],
    ['one whose text is not Russian', new UserFacingError('USDLoader: empty stage')],
    ['a host command failure', await hostRejection('Blender завершился с ошибкой: код 1')],
    ['a kernel failure', kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT)],
  ];
  for (const [label, error] of own) {
    assert.equal(loadFailure(error, 'DAE', 'ColladaLoader'), error, label);
  }
});

test('a marked record from a worker becomes an error with its own text', () => {
  for (const record of [
    { userFacing: true, message: 'OpenCASCADE не смог разобрать твердотельную геометрию файла.' },
    { userFacing: true, error: 'OpenCASCADE не смог разобрать твердотельную геометрию файла.' },
  ]) {
    const error = loadFailure(record, 'STEP', 'OpenCASCADE (WASM B-Rep)');
    assert.ok(error instanceof UserFacingError, JSON.stringify(record));
    assert.equal(error.message, 'OpenCASCADE не смог разобрать твердотельную геометрию файла.');
  }
});

test('library failures are wrapped with their text as detail, whatever their language', () => {
  const libraryError = new Error('Unexpected token < in JSON at position 0');
  const russianLibraryError = new Error('Ошибка разбора узла');
  const cases = [
    ['an English library Error', libraryError, 'Unexpected token < in JSON at position 0'],
    ['a TypeError', new TypeError("Cannot read properties of undefined (reading 'x')"),
      "Cannot read properties of undefined (reading 'x')"],
    ['an unmarked Error in Russian', russianLibraryError, 'Ошибка разбора узла'],
    ['a thrown string', 'THREE.PLYLoader: Invalid format', 'THREE.PLYLoader: Invalid format'],
    ['a thrown Russian string', '  неверный файл ', 'неверный файл'],
    ['an error event', { type: 'error' }, 'событие error'],
    ['a worker reply with an error text', { error: 'abort(OOM)' }, 'abort(OOM)'],
    ['a reply carrying an error object', { error: { message: 'bad chunk' } }, 'bad chunk'],
    ['nothing at all', undefined, 'неизвестная ошибка'],
    ['an empty text', '', 'неизвестная ошибка'],
  ];
  for (const [label, failure, detail] of cases) {
    const error = loadFailure(failure, 'GLB', 'GLTFLoader (Draco + Meshopt)');
    assert.ok(isUserFacing(error), label);
    assert.equal(error.message, `Не удалось прочитать файл .GLB (GLTFLoader (Draco + Meshopt)): ${detail}`, label);
    assert.equal(error.cause, failure, label);
  }
});

test('only the class or the mark makes an error our own', () => {
  assert.equal(isUserFacing(new Error('Файл не содержит 3D-геометрии для отображения.')), false);
  assert.equal(isUserFacing('Файл не содержит 3D-геометрии для отображения.'), false);
  assert.equal(isUserFacing({ userFacing: 'yes' }), false);
  assert.equal(isUserFacing(null), false);
});
