import { readFileSync } from 'node:fs';
import { parseLwob } from './viewer/loading/lwob-parser.js';
const b = readFileSync('/work/shared/corpus/lwo/lwob/ConcavePolygon.lwo');
const m = parseLwob(b.buffer.slice(b.byteOffset, b.byteOffset + b.length), 'x');
console.log(m.geometry.getAttribute('position').count / 3, m.material.color);
