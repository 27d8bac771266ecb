// Texts of the mesh repair: the busy overlay, the toast after a run (which says when nothing
// changed and names the holes left open) and the rows of the repair report card.
import { formatInteger } from '../base/formatters.js';

export const REPAIR_BUSY_TEXT = 'Авто-ремонт сетки и зашивка отверстий (Web Worker)…';
export const REPAIR_CANCELLED_TEXT = 'Авто-ремонт отменён';
export const REPAIR_ERROR_PREFIX = 'Ошибка авто-ремонта: ';
export const REPAIR_CLEAN_TEXT = 'Геометрия уже чистая — исправлений не требуется.';
export const REPAIR_UNDONE_TEXT = 'Ремонт отменён: геометрия восстановлена как до ремонта.';
export const REPAIR_TOAST_MS = 5000;
const LEFT_OPEN_REASON = 'длиннее 240 рёбер или с общей вершиной';

const leftOpenText = (r) => `не зашито дыр: ${r.holesLeftOpen} (${LEFT_OPEN_REASON})`;

/** { text, kind, durationMs } of the toast after a repair with report `r`; `changed`: shape changed. */
export function repairToast(r, changed) {
  const parts = [];
  if (r.holesFilled > 0) parts.push(`зашито дыр: ${r.holesFilled} (+${r.addedTriangles} треуг.)`);
  if (r.flippedNormals > 0) parts.push(`выровнено нормалей: ${r.flippedNormals}`);
  if (r.weldedVertices > 0) parts.push(`склеено вершин: ${r.weldedVertices}`);
  if (r.degenerateRemoved + r.duplicateTrisRemoved > 0) parts.push(`удалено мусора: ${r.degenerateRemoved + r.duplicateTrisRemoved}`);
  if (changed) {
    if (r.holesLeftOpen > 0) parts.push(leftOpenText(r));
    return { text: `Ремонт завершён: ${parts.join(', ')}`, kind: 'ok', durationMs: REPAIR_TOAST_MS };
  }
  if (r.holesLeftOpen > 0) {
    return { text: `Исправлений не сделано: ${leftOpenText(r)}.`, kind: 'info', durationMs: REPAIR_TOAST_MS };
  }
  return { text: REPAIR_CLEAN_TEXT, kind: 'ok', durationMs: REPAIR_TOAST_MS };
}

/** The report card's rows, [label, value], one per kind of fix, in the toast's order. */
export function repairReportRows(r) {
  return [
    ['Зашито дыр', `${formatInteger(r.holesFilled)} (+${formatInteger(r.addedTriangles)} треуг.)`],
    ['Не зашито дыр', r.holesLeftOpen > 0
      ? `${formatInteger(r.holesLeftOpen)} (${formatInteger(r.openEdgesLeft)} рёбер; ${LEFT_OPEN_REASON})`
      : '0'],
    ['Выровнено нормалей', formatInteger(r.flippedNormals)],
    ['Склеено вершин', r.snappedVertices > 0
      ? `${formatInteger(r.weldedVertices)} (сдвинуто к соседним: ${formatInteger(r.snappedVertices)})`
      : formatInteger(r.weldedVertices)],
    ['Удалено вырожденных треугольников', formatInteger(r.degenerateRemoved)],
    ['Удалено дублей треугольников', formatInteger(r.duplicateTrisRemoved)],
  ];
}
