import { test } from 'node:test';
import assert from 'node:assert/strict';
import { resourceName, rewriteResourceUrl, urlPrefixOf } from '../loading/resource-urls.js';

const PREFIX = 'localfile://localhost/';
const FOLDER = `${PREFIX}posix/home/ann/models/`;

test('sub-resource URLs are rewritten under the model folder', () => {
  const cases = [
    ['data URLs stay', 'data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['blob URLs stay', 'BLOB:http://x/1', 'BLOB:http://x/1'],
    ['an ordinary sibling stays', `${FOLDER}tex/wood.png`, `${FOLDER}tex/wood.png`],
    ['a drive path joined to the folder is looked for by name', `${FOLDER}C:\\Users\\bob\\tex\\wood.png`, `${FOLDER}wood.png`],
    ['an encoded drive path', `${FOLDER}D:%5Cart%5Cmy%20wood.png`, `${FOLDER}my%20wood.png`],
    ['a drive path with forward slashes', `${FOLDER}e:/art/a.jpg`, `${FOLDER}a.jpg`],
    ['a drive path right after the prefix', `${PREFIX}C:/x/y.png`, `${FOLDER}y.png`],
    ['lower-case prefix comparison', `LOCALFILE://LOCALHOST/posix/m/C:\\t\\a.png`, `${FOLDER}a.png`],
    ['backslash-relative under the folder', `${FOLDER}textures\\sub\\Wood 1.png`, `${FOLDER}textures/sub/Wood%201.png`],
    ['encoded backslashes', `${FOLDER}textures%5cwood.png`, `${FOLDER}textures/wood.png`],
    ['a bare drive path', 'C:\\tex\\wood.png', `${FOLDER}wood.png`],
    ['a bare drive path with slashes', 'z:/tex/ель.png', `${FOLDER}${encodeURIComponent('ель.png')}`],
    ['a network path', '\\\\server\\share\\maps\\bump.tga', `${FOLDER}bump.tga`],
    ['a relative backslash path', '.\\maps\\diffuse map.jpg', `${FOLDER}maps/diffuse%20map.jpg`],
    ['an ordinary relative path stays', 'maps/diffuse.jpg', 'maps/diffuse.jpg'],
    ['another origin stays', 'http://example.com/a.png', 'http://example.com/a.png'],
  ];
  for (const [label, url, expected] of cases) assert.equal(rewriteResourceUrl(url, FOLDER, PREFIX), expected, label);
});

test('without a folder URL nothing is rewritten', () => {
  for (const url of ['C:\\tex\\wood.png', 'a\\b.png', `${PREFIX}C:/x.png`]) assert.equal(rewriteResourceUrl(url, null, PREFIX), url);
});

test('resource names and URL prefixes', () => {
  assert.equal(resourceName(`${FOLDER}my%20wood.png`), 'my wood.png');
  assert.equal(resourceName(`${FOLDER}bad%E0.png`), 'bad%E0.png');
  assert.equal(resourceName(`${FOLDER}wood.png?t=12`), 'wood.png');
  assert.equal(urlPrefixOf(`${FOLDER}a.obj`), PREFIX);
  assert.equal(urlPrefixOf('http://127.0.0.1:5173/__lf/posix/a.obj'), 'http://127.0.0.1:5173/');
  assert.equal(urlPrefixOf('blob:abc'), null);
});
