// The contact shadow under the model: its opacity ramp and a mip chain that averages it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { StudioFloor } from '../core/studio-floor.js';

test('the contact shadow falls off from the centre, and each mip level is the mean of the one above', () => {
  const texture = new StudioFloor().contactTexture;
  const levels = texture.mipmaps;
  assert.deepEqual(levels.map((level) => level.width), [256, 128, 64, 32, 16, 8, 4, 2, 1]);
  assert.equal(texture.image.data, levels[0].data);
  const alpha = (level, x, y) => level.data[(y * level.width + x) * 4 + 3];
  const [top] = levels;
  assert.equal(alpha(top, 128, 128), Math.round(0.44 * 255));
  assert.equal(alpha(top, 128 + 69, 128), Math.round(0.18 * 255)); // about half way out
  assert.equal(alpha(top, 0, 0), 0);
  assert.ok(alpha(top, 128 + 30, 128) < alpha(top, 128 + 15, 128));
  assert.ok(levels.every((level) => level.data.every((value, i) => i % 4 === 3 || value === 0)));
  for (let i = 1; i < levels.length; i += 1) {
    const [upper, lower] = [levels[i - 1], levels[i]];
    for (const [x, y] of [[0, 0], [lower.width >> 1, lower.width >> 1], [lower.width - 1, lower.width >> 2]]) {
      const mean = (alpha(upper, 2 * x, 2 * y) + alpha(upper, 2 * x + 1, 2 * y)
        + alpha(upper, 2 * x, 2 * y + 1) + alpha(upper, 2 * x + 1, 2 * y + 1)) / 4;
      assert.ok(Math.abs(alpha(lower, x, y) - mean) <= 1, `level ${i} at ${x},${y}`);
    }
  }
});
