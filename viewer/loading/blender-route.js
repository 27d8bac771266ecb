// Loads through the local Blender: the host converts the file on disk to GLB and the GLB is
// read as glTF with this load's manager, so its clips are kept.
import { convertViaBlender } from '../host/host-bridge.js';
import { requireLocalFileUrl } from './load-source.js';
import { UserFacingError } from '../base/user-facing-error.js';

export const BLENDER_LOADER_NAME = 'Blender Bridge → GLB';

export const desktopOnlyMessage = (EXT) =>
  `Формат .${EXT} требует запуска в десктопном приложении с локальным Blender.`;
export const blenderMissingMessage = (EXT) =>
  `Для открытия .${EXT} требуется локальный Blender (не обнаружен на системе).`;

const NO_RESULT_MESSAGE = 'Blender не вернул путь к сконвертированному файлу.';

/** Converts the source file through Blender and reads the produced GLB. */
export async function convertThroughBlender({ source, manager, status }) {
  const glbPath = await convertViaBlender(source.path);
  if (typeof glbPath !== 'string' || !glbPath) throw new UserFacingError(NO_RESULT_MESSAGE);
  status('Загрузка сконвертированной геометрии…');
  const { readGltf } = await import('./gltf-reader.js');
  const { root, animations } = await readGltf(requireLocalFileUrl(glbPath), manager);
  return { root, animations, usedBlenderBridge: true };
}

/** Branch 1: formats that open only through Blender, or any format when forced. */
export async function readThroughBlender(ctx) {
  const EXT = ctx.source.ext.toUpperCase();
  if (!ctx.source.path) throw new UserFacingError(desktopOnlyMessage(EXT));
  if (!(await ctx.request.blenderAvailable)) throw new UserFacingError(blenderMissingMessage(EXT));
  ctx.status(`Конвертация .${EXT} через локальный Blender…`);
  return convertThroughBlender(ctx);
}
