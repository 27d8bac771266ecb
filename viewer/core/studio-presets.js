// The five studio presets: background, grid colours and light levels chosen together.
export const STUDIO_PRESETS = Object.freeze({
  'dark-studio': {
    label: 'Kestrune студия',
    bgCss: 'radial-gradient(ellipse at 50% 35%, #32353b 0%, #222428 60%, #17181b 100%)',
    bgHex: 0x222428, isLight: false, gridMinor: 0x3B3F47, gridMajor: 0x5C626E,
    ambient: 0.28, key: 1.52, fill: 0.32, environment: 0.85,
    swatch: 'linear-gradient(135deg,#35383f,#18191c)',
  },
  'cad-light': {
    label: 'Светлый CAD',
    bgCss: 'radial-gradient(ellipse at 50% 25%, #f8fafc 0%, #e6ebf2 62%, #cfd7e3 100%)',
    bgHex: 0xE6EBF2, isLight: true, gridMinor: 0xC2CBD6, gridMajor: 0x8E9BAB,
    ambient: 0.42, key: 1.45, fill: 0.42, environment: 0.72,
    swatch: 'linear-gradient(135deg,#f8fafc,#cbd5e1)',
  },
  blueprint: {
    label: 'Чертёж (Blueprint)',
    bgCss: 'radial-gradient(ellipse at 50% 40%, #102a49 0%, #09182c 65%, #050f1d 100%)',
    bgHex: 0x09182C, isLight: false, gridMinor: 0x163968, gridMajor: 0x2B63B8,
    ambient: 0.30, key: 1.50, fill: 0.40, environment: 0.75,
    swatch: 'linear-gradient(135deg,#1d4ed8,#050f1d)',
  },
  'warm-clay': {
    label: 'Тёплая глина',
    bgCss: 'radial-gradient(ellipse at 50% 35%, #2b2622 0%, #1b1815 65%, #110f0d 100%)',
    bgHex: 0x1B1815, isLight: false, gridMinor: 0x3D3630, gridMajor: 0x5D534A,
    ambient: 0.26, key: 1.60, fill: 0.28, environment: 0.68,
    swatch: 'linear-gradient(135deg,#3b322a,#120f0d)',
  },
  midnight: {
    label: 'Полночь',
    bgCss: 'radial-gradient(ellipse at 50% 40%, #16181e 0%, #0b0c10 70%, #050608 100%)',
    bgHex: 0x0B0C10, isLight: false, gridMinor: 0x242833, gridMajor: 0x3F4657,
    ambient: 0.22, key: 1.65, fill: 0.26, environment: 0.90,
    swatch: 'linear-gradient(135deg,#181d29,#050608)',
  },
});

export const DEFAULT_STUDIO_PRESET = 'dark-studio';

export function isStudioPreset(id) {
  return Object.hasOwn(STUDIO_PRESETS, id);
}
