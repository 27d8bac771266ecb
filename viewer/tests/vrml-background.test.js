import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Box3, Vector3 } from 'three';
import { VRMLLoader } from 'three/addons/loaders/VRMLLoader.js';
import { withoutBackgrounds } from '../loading/vrml-background.js';
import { vrml } from '../../tests/fixtures/model-fixtures.js';

test('Background nodes are taken out of the text, wherever and however they are written', () => {
  const shape = vrml();
  const cases = [
    ['plain', `Background { skyColor 0 0 1 }\n${shape}`, 1],
    ['DEF-named, nested braces, a brace in a string', `DEF Sky Background { skyColor [0 0 1] backUrl "a}b.png" }\n${shape}`, 1],
    ['two of them', `Background { }\n${shape}Background{groundColor 0 1 0}\n`, 2],
    ['in a comment or a string: kept', `# Background { }\nWorldInfo { info "Background { }" }\n${shape}`, 0],
    ['a name that only starts alike: kept', `DEF BackgroundMesh Transform { children [ ${shape} ] }`, 0],
  ];
  for (const [label, text, removed] of cases) {
    const out = withoutBackgrounds(text);
    assert.equal(out.removed, removed, label);
    if (removed > 0) assert.doesNotMatch(out.text.replace(/#.*|"[^"]*"/g, ''), /\bBackground\s*\{/, label);
    else assert.equal(out.text, text, label);
  }
});

test('a model with a ground colour but no ground angles is read without a sky sphere', () => {
  const text = `#VRML V2.0 utf8\nBackground {\n  groundColor 0.05 0.2 0.4\n  skyColor 0.05 0.2 0.4\n}\n${vrml().split('\n').slice(1).join('\n')}`;
  assert.throws(() => new VRMLLoader().parse(text, ''), TypeError, 'the library alone fails on it');
  const scene = new VRMLLoader().parse(withoutBackgrounds(text).text, '');
  const size = new Box3().setFromObject(scene).getSize(new Vector3());
  assert.deepEqual(size.toArray(), [1, 1, 0]);
});
