// Reading a response body into one buffer of its announced length.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readResponseBytes } from '../loading/response-bytes.js';

// A response whose body comes in the given pieces, announcing `length` (none when null).
function response(pieces, length) {
  let pulled = 0;
  const body = new ReadableStream({
    pull(controller) {
      if (pulled === pieces.length) controller.close();
      else controller.enqueue(new Uint8Array(pieces[pulled++]));
    },
  });
  const headers = length === null ? {} : { 'Content-Length': String(length) };
  return { response: new Response(body, { headers }), pulled: () => pulled };
}

test('the pieces land in one buffer of the announced length, with byte progress', async () => {
  const { response: r } = response([[1, 2, 3], [4], [5, 6]], 6);
  const progress = [];
  const bytes = await readResponseBytes(r, { onProgress: (read, total) => progress.push([read, total]) });
  assert.deepEqual([...new Uint8Array(bytes)], [1, 2, 3, 4, 5, 6]);
  assert.deepEqual(progress, [[3, 6], [4, 6], [6, 6]]);

  const { response: unannounced } = response([[7, 8], [9]], null);
  assert.deepEqual([...new Uint8Array(await readResponseBytes(unannounced))], [7, 8, 9]);
});

test('a body of another length than announced fails, and one over the limit is not read', async () => {
  for (const [pieces, length, pattern] of [
    [[[1, 2], [3, 4]], 3, /получено больше 3 Б, чем объявлено/],
    [[[1, 2]], 5, /получено 2 Б из 5 Б/],
  ]) {
    await assert.rejects(readResponseBytes(response(pieces, length).response), pattern);
  }
  const big = response([[1, 2, 3]], 3 * 1024 ** 3);
  await assert.rejects(readResponseBytes(big.response, { limit: 2 * 1024 ** 3 }),
    { message: 'Файл слишком большой для чтения: 3.00 ГБ (можно не более 2.00 ГБ).' });
  assert.ok(big.pulled() <= 1);
});
