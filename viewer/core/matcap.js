// The five generated matcaps: presets with their swatch previews, the pixel formula of each
// and the texture, made once per id and shared (never disposed with a model).
import { DataTexture, LinearFilter, RGBAFormat, SRGBColorSpace } from 'three';

export const MATCAP_PRESETS = Object.freeze([
  { id: 'kestrune', label: 'Kestrune Скульпт', preview: 'radial-gradient(circle at 34% 30%, #cfd5de 0%, #6f7682 42%, #2b2e35 82%, #4a515d 100%)' },
  { id: 'terracotta', label: 'Терракота ZBrush', preview: 'radial-gradient(circle at 34% 28%, #eb9b82 0%, #9b4534 45%, #3b150e 85%, #692b1f 100%)' },
  { id: 'ceramic', label: 'Керамика CAD', preview: 'radial-gradient(circle at 35% 28%, #ffffff 0%, #bcc5d2 44%, #5c6573 84%, #8d97a6 100%)' },
  { id: 'titanium', label: 'Титан', preview: 'radial-gradient(circle at 32% 26%, #ffffff 0%, #94a1b2 28%, #343b46 66%, #8896ab 100%)' },
  { id: 'chrome', label: 'Хром (Блики)', preview: 'linear-gradient(160deg, #f8fafc 0%, #3b4454 34%, #e2e8f0 52%, #181c24 72%, #94a3b8 100%)' },
]);

export const DEFAULT_MATCAP_ID = 'kestrune';
export const MATCAP_SIZE = 512;

const sat = (x) => Math.min(1, Math.max(0, x));
const smoothstep = (e0, e1, x) => {
  const t = sat((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
};
const unit = (x, y, z) => {
  const l = Math.hypot(x, y, z);
  return [x / l, y / l, z / l];
};
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const KEY = unit(-0.48, 0.56, 0.67);
const FILL = unit(0.68, 0.15, 0.42);
const BACK = unit(0.18, -0.45, -0.82);
const HALF = unit(KEY[0], KEY[1], KEY[2] + 1);

function colourOf(id, n) {
  const [nx, ny, nz] = n;
  const S = sat(dot(n, KEY));
  const Fd = sat(dot(n, FILL));
  const Sp = sat(dot(n, HALF));
  const Rim = (1 - sat(nz)) ** 2.4;
  const Back = sat(dot(n, BACK) + 0.55) * Rim;
  const V = 0.5 * ny + 0.5;
  switch (id) {
    case 'kestrune': {
      const L = 0.11 + 0.52 * S ** 0.92 + 0.14 * Fd + 0.08 * V;
      const Q = 0.28 * Sp ** 24;
      const E = 0.22 * Back;
      return [0.88 * L + 0.96 * Q + 0.85 * E, 0.91 * L + 0.98 * Q + 0.92 * E, 0.96 * L + Q + E];
    }
    case 'terracotta': {
      const L = 0.12 + 0.62 * S ** 0.88 + 0.15 * Fd + 0.07 * V;
      const Q = 0.34 * Sp ** 18;
      const E = 0.16 * Rim * (0.4 + 0.6 * S);
      return [0.86 * L + Q + 0.95 * E, 0.41 * L + 0.82 * Q + 0.35 * E, 0.31 * L + 0.72 * Q + 0.22 * E];
    }
    case 'ceramic': {
      const L = 0.18 + 0.62 * S ** 0.95 + 0.14 * Fd + 0.10 * V;
      const Q = 0.42 * Sp ** 42;
      const E = 0.18 * Back;
      return [0.94 * L + Q + 0.9 * E, 0.96 * L + Q + 0.95 * E, L + Q + E];
    }
    case 'titanium': {
      const t = 2 * nz * ny - 0.15;
      const band = 0.45 * smoothstep(-0.35, 0.25, t) + 0.45 * smoothstep(0.45, 0.72, t);
      const Q = 0.68 * Sp ** 36;
      const O = 0.24 * Fd ** 8;
      const G0 = 0.14 + 0.35 * S + 0.55 * band;
      return [
        0.82 * G0 + 0.96 * Q + 0.72 * O + 0.22 * Back,
        0.86 * G0 + 0.98 * Q + 0.78 * O + 0.25 * Back,
        0.94 * G0 + Q + 0.88 * O + 0.30 * Back,
      ];
    }
    default: {
      const ry = 2 * nz * ny;
      const rx = 2 * nz * nx;
      const hz = smoothstep(-0.08, 0.04, ry);
      const s1 = 0.95 * Math.exp(-(((ry - 0.58) * 5.2) ** 2));
      const s2 = 0.35 * Math.exp(-(((ry + 0.42) * 4.5) ** 2));
      const s3 = 0.45 * Math.exp(-(((rx + 0.55) * 3.4) ** 2));
      const Y = 0.08 + 0.46 * hz + s1 + s2 + s3 + 0.55 * Sp ** 64;
      return [0.93 * Y, 0.96 * Y, 1.02 * Y];
    }
  }
}

/** The 8-bit RGB of the matcap `id` at image row i (0 = top) and column j. */
export function matcapPixel(id, i, j, size = MATCAP_SIZE) {
  const y = 1 - (2 * (i + 0.5)) / size;
  const x = (2 * (j + 0.5)) / size - 1;
  const p = x * x + y * y;
  const n = p < 1 ? [x, y, Math.sqrt(1 - p)] : [x / Math.sqrt(p), y / Math.sqrt(p), 0.001];
  return colourOf(id, n).map((c) => Math.round(sat(c) ** (1 / 1.12) * 255));
}

const cache = new Map();

/**
 * The matcap texture of `id` (any id other than the four named presets gets the chrome
 * formula), computed once per id. Texture rows run bottom-up, so data row r holds image
 * row size − 1 − r and the top of the image looks up normals that point up.
 */
export function createMatcapTexture(id) {
  if (cache.has(id)) return cache.get(id);
  const size = MATCAP_SIZE;
  const data = new Uint8Array(size * size * 4);
  for (let i = 0; i < size; i += 1) {
    const row = size - 1 - i;
    for (let j = 0; j < size; j += 1) {
      const [r, g, b] = matcapPixel(id, i, j, size);
      const at = (row * size + j) * 4;
      data[at] = r;
      data[at + 1] = g;
      data[at + 2] = b;
      data[at + 3] = 255;
    }
  }
  const texture = new DataTexture(data, size, size, RGBAFormat);
  texture.colorSpace = SRGBColorSpace;
  texture.magFilter = LinearFilter;
  texture.minFilter = LinearFilter;
  texture.userData.__sharedStaticTex = true;
  texture.needsUpdate = true;
  cache.set(id, texture);
  return texture;
}
