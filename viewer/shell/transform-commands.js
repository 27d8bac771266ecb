// Commands of the "Калибровка и трансформация" and "Взрыв-схема сборки" cards: scale presets and
// scale to a size, turns, mirrors, laying a face on the floor (P), resets, the export pivot with
// its marker, the scale reference and the explode slider, with their toasts.
import { isUserFacing } from '../base/user-facing-error.js';
import { PIVOT_BUTTON_TEXTS } from '../core/pivot.js';
import { ESCAPE_ORDER, KEY_ORDER } from './shortcut-order.js';
import { showToast } from './toasts.js';

/** Up to six significant digits, as the scale toasts show a factor. */
const factorText = (f) => String(Number(f.toPrecision(6)));

/** The toast after scaling by `factor`: what was actually applied, or that the limit was reached. */
export function scaleToast(factor, applied, userScale) {
  if (applied === 1 && factor !== 1) return `Предел масштаба достигнут: масштаб остался ×${factorText(userScale)}`;
  return `Масштаб применён: ×${factorText(applied)}`;
}

/** ctx: { viewer, document } */
export function registerTransformCommands(registry, { viewer, document }) {
  const add = (command) => registry.register({ needsModel: true, isEnabled: () => Boolean(viewer.getLoadedRoot()), ...command });
  const byId = (id) => document.getElementById(id);

  add({
    id: 'transform.scale',
    label: 'Масштаб модели',
    run: (arg) => {
      const factor = Number(arg);
      const applied = viewer.scaleActiveModel(factor);
      if (applied === null) return;
      showToast(scaleToast(factor, applied, viewer.getUserTransformState().userScale), 'info', 2000);
    },
  });
  add({
    id: 'transform.scale-to-mm',
    label: 'Задать максимальный габарит (мм)',
    run: (arg = byId('inp-target-max-mm').value) => {
      const target = Number(arg);
      if (String(arg).trim() === '' || !Number.isFinite(target) || target <= 0) {
        showToast('Введите корректный целевой габарит в миллиметрах.', 'err', 2200);
        return;
      }
      if (viewer.scaleActiveModelToMaxMm(target) === null) return;
      showToast(`Максимальный габарит откалиброван до ${target} мм`, 'ok', 2400);
    },
  });
  add({ id: 'transform.rotate', label: 'Повернуть на +90°', run: (axis) => viewer.rotateActiveModel90(axis) });
  add({
    id: 'transform.mirror',
    label: 'Зеркало',
    run: (axis) => {
      try {
        if (viewer.mirrorActiveModel(axis)) {
          showToast(`Модель отзеркалена по оси ${String(axis).toUpperCase()} (нормали скорректированы)`, 'info', 2400);
        }
      } catch (error) {
        if (!isUserFacing(error)) throw error;
        showToast(error.message, 'err', 4200);
      }
    },
  });
  add({
    id: 'transform.reset-orientation',
    label: 'Сбросить поворот модели',
    run: () => {
      viewer.resetModelOrientation();
      showToast('Ориентация модели сброшена', 'info', 1800);
    },
  });
  add({
    id: 'transform.reset',
    label: 'Сбросить масштаб, поворот и зеркало',
    run: () => {
      viewer.resetModelTransform();
      showToast('Масштаб, поворот и зеркалирование сброшены', 'info', 2000);
    },
  });
  add({
    id: 'transform.place-face',
    label: 'Положить на грань',
    keys: [
      { code: 'KeyP', order: KEY_ORDER.placeFace },
      { key: 'Escape', when: () => viewer.isPlaceOnFaceMode(), args: [false], order: ESCAPE_ORDER.placeFace },
    ],
    run: (on = !viewer.isPlaceOnFaceMode()) => viewer.setPlaceOnFaceMode(Boolean(on)),
    isActive: () => viewer.isPlaceOnFaceMode(),
  });
  add({
    id: 'transform.pivot',
    label: 'Пивот (0,0,0)',
    run: (preset) => {
      viewer.setPivotPreset(preset);
      viewer.setShowPivotGizmo(true);
      showToast(`Пивот (0,0,0) установлен: ${PIVOT_BUTTON_TEXTS[preset] ?? PIVOT_BUTTON_TEXTS.corner}`, 'ok', 2400);
    },
    isActive: (preset) => viewer.getPivotPreset() === preset,
  });
  registry.register({
    id: 'transform.show-pivot',
    label: 'Показать пивот модели (Origin XYZ)',
    run: (on = !viewer.getShowPivotGizmo()) => viewer.setShowPivotGizmo(Boolean(on)),
    isActive: () => viewer.getShowPivotGizmo(),
  });
  registry.register({
    id: 'transform.scale-reference',
    label: 'Эталон масштаба (1.80 м + куб 1 м)',
    run: (on = !viewer.isScaleReferenceVisible()) => viewer.setScaleReferenceVisible(Boolean(on)),
    isActive: () => viewer.isScaleReferenceVisible(),
  });
  add({ id: 'transform.explode', label: 'Разнос деталей', run: (f) => viewer.setExplodeFactor(Number(f)) });
  add({ id: 'transform.explode-reset', label: 'Сбросить разнос деталей', run: () => viewer.setExplodeFactor(0) });

  // The slider explodes as it is dragged, not only when it is let go.
  const slider = byId('inp-explode');
  slider.addEventListener('input', () => registry.run('transform.explode', slider.value));
}

/** The explode card follows the model: shown when it can be exploded, slider and percentage. */
export function refreshTransformCards(document, viewer) {
  document.getElementById('explode-card').classList.toggle('hidden', !viewer.canExplode());
  const factor = viewer.getExplodeFactor();
  document.getElementById('inp-explode').value = String(factor);
  document.getElementById('explode-value').textContent = `${Math.round(factor * 100)}%`;
}
