import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MTLLoader } from 'three/addons/loaders/MTLLoader.js';
import { mtllibNames, normalizeMtl } from '../loading/mtl-text.js';
import { textureFileName } from '../loading/named-textures.js';

test('MTL text as exporters write it: tab separators, opaque "Tr 1", names with spaces', () => {
  const text = 'newmtl\tskin\t\t\r\nKd\t1 0.5 0.25\nTr 1.000000\nmap_Kd skin map.png\nnewmtl glass\nTr 0.4\n';
  const creator = new MTLLoader().parse(normalizeMtl(text), '');
  assert.deepEqual(Object.keys(creator.materialsInfo), ['skin', 'glass']);
  assert.equal(creator.materialsInfo.skin.map_kd, 'skin map.png');
  delete creator.materialsInfo.skin.map_kd; // textures need a document; the rest is read here
  const skin = creator.create('skin');
  assert.equal(skin.opacity, 1, '"Tr 1" is dropped: the material stays visible');
  assert.equal(skin.transparent, false);
  assert.ok(Math.abs(creator.create('glass').opacity - 0.6) < 1e-9, 'a partial transparency is kept');
  assert.equal(new MTLLoader().parse(text, '').materialsInfo.skin, undefined, 'the library alone misses the tab-separated name');
});

test('library and texture names from OBJ lines and authors\' paths', () => {
  assert.deepEqual(mtllibNames('# x\nmtllib ./fuze.obj.mtl\nmtllib  sub\\other.mtl \nmtllib ./fuze.obj.mtl\no x\n'),
    ['fuze.obj.mtl', 'other.mtl']);
  assert.deepEqual(mtllibNames('v 0 0 0\n'), []);
  const cases = [['fuze uv.jpg', 'fuze uv.jpg'], ['C:\\art\\maps\\wood.png', 'wood.png'], ['Textures:box uv.png', 'box uv.png'],
    ['images/boxuv.png ', 'boxuv.png'], ['', '']];
  for (const [reference, name] of cases) assert.equal(textureFileName(reference), name, reference);
});
