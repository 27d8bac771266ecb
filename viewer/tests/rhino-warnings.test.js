import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rhinoWarnings } from '../loading/rhino-reader.js';

const missing = (kind) => ({ message: `THREE.3DMLoader: ${kind} has no associated mesh geometry.`, type: 'missing mesh', guid: 'x' });

test('3DM reader warnings: objects without a render mesh counted in one text, others as text', () => {
  const cases = [
    [[], []],
    [[missing('ObjectType_Brep'), missing('ObjectType_Extrusion'), missing('ObjectType_Brep'), missing('ObjectType_Thing')],
      ['Не показаны объекты 3DM без сетки отображения: 4 (B-Rep ×2, выдавливание ×1, ObjectType_Thing ×1). '
        + 'Сохраните файл в Rhino с сетками отображения, чтобы увидеть их.']],
    [[{ message: 'THREE.3DMLoader: No conversion exists for 3dm Bump.', type: 'no conversion' }, 'plain text', 'plain text'],
      ['3DM: THREE.3DMLoader: No conversion exists for 3dm Bump.', '3DM: plain text']],
  ];
  for (const [warnings, texts] of cases) {
    const out = rhinoWarnings({ userData: { warnings } });
    assert.deepEqual(out, texts);
    assert.ok(out.every((text) => typeof text === 'string' && !text.includes('[object Object]')));
  }
  assert.deepEqual(rhinoWarnings(null), []);
});
