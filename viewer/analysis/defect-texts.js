// Texts of the defect analysis: the toast after a run and the rows of the defects card's
// region list. A run the triangle limit stopped never claims the model is watertight.
import { formatInteger, formatLength } from '../base/formatters.js';

export const DEFECTS_BUSY_TEXT = 'Анализ топологии и поиск дефектов (Web Worker)…';
export const DEFECTS_CANCELLED_TEXT = 'Поиск дефектов отменён';
export const DEFECTS_ERROR_PREFIX = 'Ошибка анализа дефектов: ';
export const WATERTIGHT_TEXT = 'Дефекты не найдены — модель полностью герметична (Watertight).';

const percentOf = (part, whole) => Math.floor((100 * part) / Math.max(1, whole));

/** { text, kind, durationMs } of the toast after a run with the defects result `r`. */
export function defectToast(r) {
  const notes = [];
  if (r.truncated) {
    notes.push(`Проверена только часть модели: ${formatInteger(r.examinedTriangles)} из ${formatInteger(r.totalTriangles)} треугольников (${percentOf(r.examinedTriangles, r.totalTriangles)} %).`);
  }
  if (r.nonFiniteTriangles > 0) {
    notes.push(`Пропущено треугольников с некорректными координатами: ${formatInteger(r.nonFiniteTriangles)}.`);
  }
  const tail = notes.length ? ` ${notes.join(' ')}` : '';
  if (r.openEdges === 0 && r.nonManifoldEdges === 0) {
    if (!r.truncated && r.nonFiniteTriangles === 0) return { text: WATERTIGHT_TEXT, kind: 'ok', durationMs: 3600 };
    return { text: `В проверенной части дефектов не найдено.${tail}`, kind: 'info', durationMs: 5500 };
  }
  return {
    text: `Подсвечено в 3D: открытых рёбер — ${r.openEdges}, неманифолдных — ${r.nonManifoldEdges}${tail}`,
    kind: 'info',
    durationMs: 4500,
  };
}

/** Text of one region row; lengths in the display unit. */
export function regionText(region, displayUnit, sourceUnit) {
  const edges = formatInteger(region.edges);
  if (region.kind === 'nonManifold') return `Неманифолдные рёбра: ${edges}`;
  const what = region.closedLoop ? 'Дыра' : 'Открытая кромка';
  return `${what}: рёбер ${edges}, длина ${formatLength(region.length, displayUnit, sourceUnit)}`;
}
