import { readFileSync } from 'node:fs';
import { VRMLLoader } from 'three/addons/loaders/VRMLLoader.js';
import { withoutBackgrounds } from './viewer/loading/vrml-background.js';
const t = readFileSync('/work/shared/corpus/wrl/Wuson.wrl', 'utf8');
const { text, removed } = withoutBackgrounds(t);
let n = 0; new VRMLLoader().parse(text, '').traverse((o) => { if (o.isMesh) n++; }); console.log(removed, n, t.length - text.length);
