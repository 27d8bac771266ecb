import { test } from 'node:test';
import assert from 'node:assert/strict';
import { STLLoader } from 'three/addons/loaders/STLLoader.js';
import {
  STL_NOT_STL_MESSAGE, STL_NO_FACET_MESSAGE, prepareStl, stlAsciiTruncatedWarning, stlTooShortMessage, stlTruncatedWarning,
} from '../loading/stl-check.js';
import { TETRA, stlBinary } from '../../tests/fixtures/model-fixtures.js';
import { UserFacingError } from '../base/user-facing-error.js';

const userFacing = (message) => (error) => error instanceof UserFacingError && error.message === message;

const bufferOf = (view) => view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength);
const asciiStl = (count) => `solid part\n${Array.from({ length: count }, (_, i) => `facet normal 0 0 1\n outer loop\n`
  + `  vertex ${i} 0 0\n  vertex ${i + 1} 0 0\n  vertex ${i} 1 0\n endloop\nendfacet\n`).join('')}endsolid part\n`;
const textBytes = (text) => bufferOf(new TextEncoder().encode(text));
const triangles = (buffer) => new STLLoader().parse(buffer).getAttribute('position').count / 3;

test('STL files whole, cut short, padded or not STL at all', () => {
  const binary = stlBinary(TETRA); // 4 triangles, 284 bytes
  const header = (text) => { const b = binary.slice(); b.set(new TextEncoder().encode(text)); return b; };
  const cases = [
    ['binary, whole', bufferOf(binary), 4, null],
    ['binary whose header starts "solid", whole', bufferOf(header('solid but binary')), 4, null],
    ['binary cut at 99 %', bufferOf(binary.subarray(0, 281)), 3, stlTruncatedWarning(3, 4)],
    ['binary with a "solid" header cut short', bufferOf(header('solid but binary').subarray(0, 200)), 2, stlTruncatedWarning(2, 4)],
    ['binary with bytes after its triangles', bufferOf(new Uint8Array([...binary, 0, 0, 7])), 4, null],
    ['ASCII, whole', textBytes(asciiStl(3)), 3, null],
    ['ASCII cut inside its third facet', textBytes(asciiStl(3).slice(0, asciiStl(3).length - 40)), 2, stlAsciiTruncatedWarning(2)],
  ];
  for (const [label, buffer, count, warning] of cases) {
    const { bytes, warning: got } = prepareStl(buffer);
    assert.equal(got, warning, label);
    assert.equal(triangles(bytes), count, label);
    if (warning === null && label.endsWith('whole')) assert.equal(bytes, buffer, `${label}: passed on as it is`);
  }
  const failures = [
    ['empty', new ArrayBuffer(0), stlTooShortMessage(84, 0)],
    ['header only', bufferOf(binary.subarray(0, 84)), stlTooShortMessage(134, 84)],
    ['cut inside the first triangle', bufferOf(binary.subarray(0, 120)), stlTooShortMessage(134, 120)],
    ['a text file named .stl', textBytes('v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n'.repeat(30)), STL_NOT_STL_MESSAGE],
    ['ASCII cut before its first facet ends', textBytes(asciiStl(1).slice(0, 60)), STL_NO_FACET_MESSAGE],
  ];
  for (const [label, buffer, message] of failures) {
    assert.throws(() => prepareStl(buffer), userFacing(message), label);
  }
});
