// Materials of the texture-inspection modes, built from a mesh's own material: the UV
// checker and one channel at a time (base colour, roughness, metalness, normal map).
import { Color, MeshBasicMaterial, MeshNormalMaterial, MeshStandardMaterial, RepeatWrapping, SRGBColorSpace, CanvasTexture } from 'three';

export const CHANNEL_MODES = Object.freeze(['uv-checker', 'chan-albedo', 'chan-roughness', 'chan-metalness', 'chan-normal']);

const FALLBACK_ALBEDO = 0x828894;
const CHECKER_PALETTE = ['#2d3748', '#4a5568', '#2b6cb0', '#2c7a7b', '#975a16', '#744210', '#553c9a', '#285e61'];
const CHECKER_SIZE = 512;
const CELL = 64;

let checker = null;

/** The shared UV checker texture (8 × 8 labelled cells), drawn once; null without a canvas. */
export function uvCheckerTexture(document = globalThis.document) {
  if (checker) return checker;
  const canvas = document?.createElement?.('canvas');
  const ctx = canvas?.getContext?.('2d');
  if (!ctx) return null;
  canvas.width = CHECKER_SIZE;
  canvas.height = CHECKER_SIZE;
  ctx.font = 'bold 13px "Segoe UI", monospace';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (let r = 0; r < 8; r += 1) {
    for (let c = 0; c < 8; c += 1) {
      const x = c * CELL;
      const y = r * CELL;
      ctx.fillStyle = (c + r) % 2 === 0 ? '#22262e' : CHECKER_PALETTE[(c + r) % 8];
      ctx.fillRect(x, y, CELL, CELL);
      ctx.strokeStyle = 'rgba(255,255,255,0.22)';
      ctx.lineWidth = 1;
      ctx.strokeRect(x + 0.5, y + 0.5, CELL - 1, CELL - 1);
      ctx.fillStyle = 'rgba(255,255,255,0.82)';
      ctx.fillText(`${String.fromCharCode(65 + c)}${8 - r}`, x + CELL / 2, y + CELL / 2);
    }
  }
  checker = new CanvasTexture(canvas);
  checker.wrapS = RepeatWrapping;
  checker.wrapT = RepeatWrapping;
  checker.colorSpace = SRGBColorSpace;
  checker.userData.__sharedStaticTex = true;
  return checker;
}

const greyOf = (value) => new Color().setScalar(value);

function scalarChannel(own, mapSlot, valueKey, fallback, side) {
  const map = own?.[mapSlot] ?? null;
  if (map) return new MeshBasicMaterial({ map, color: 0xffffff, side });
  const value = typeof own?.[valueKey] === 'number' ? own[valueKey] : fallback;
  return new MeshBasicMaterial({ color: greyOf(value), side });
}

/** A new material showing `mode` for a mesh whose own material (the first of a list) is `own`. */
export function createChannelMaterial(mode, ownMaterial, side) {
  const own = Array.isArray(ownMaterial) ? ownMaterial[0] : ownMaterial;
  switch (mode) {
    case 'uv-checker':
      return new MeshStandardMaterial({ map: uvCheckerTexture(), roughness: 0.5, metalness: 0.05, side });
    case 'chan-albedo': {
      const map = own?.map ?? null;
      const color = map ? new Color(0xffffff) : (own?.color?.isColor ? own.color.clone() : new Color(FALLBACK_ALBEDO));
      return new MeshBasicMaterial({ map, color, vertexColors: Boolean(own?.vertexColors), side });
    }
    case 'chan-roughness':
      return scalarChannel(own, 'roughnessMap', 'roughness', 0.5, side);
    case 'chan-metalness':
      return scalarChannel(own, 'metalnessMap', 'metalness', 0, side);
    case 'chan-normal':
      return own?.normalMap
        ? new MeshBasicMaterial({ map: own.normalMap, color: 0xffffff, side })
        : new MeshNormalMaterial({ side });
    default:
      throw new TypeError(`Нет материала для режима «${mode}».`);
  }
}
