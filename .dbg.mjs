import { readFileSync } from 'node:fs';
import { LWOLoader } from 'three/addons/loaders/LWOLoader.js';
import { IFFParser } from 'three/addons/loaders/lwo/IFFParser.js';
const b = readFileSync('/work/shared/corpus/lwo/boxuv/boxuv.lwo');
const ab = b.buffer.slice(b.byteOffset, b.byteOffset + b.length);
const tree = new IFFParser().parse(ab);
console.log(JSON.stringify(tree.textures), JSON.stringify(tree.materials, null, 0).slice(0, 800));
