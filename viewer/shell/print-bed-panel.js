// The printer bed controls of the "Масса и 3D-печать" card: the preset select with the user's
// own printer ("Свой принтер…", its sizes kept in the settings), and the fit status badge.
import { CUSTOM_PRINTER_ID, FIT_TOLERANCE_MM, PRINT_BED_PRESETS } from '../core/print-fit.js';
import { showToast } from './toasts.js';

export const CUSTOM_PRINTER_KEY = 'kestrune_custom_printer_v1';
const CUSTOM_OPTION = 'Свой принтер…';
const HINTS = Object.freeze({
  turn: 'поместится, если повернуть на 90° вокруг вертикальной оси',
  lay: 'поместится, если положить модель на другую грань',
});

/** The badge of a fit status: { text, kind: "ok" | "err" }, or null when there is none to show. */
export function printBedStatusText(status) {
  if (!status) return null;
  const whole = (v) => Math.round(v);
  if (status.fits) {
    const m = status.marginMm;
    return { text: `✓ Помещается на стол (запас ${whole(m.x)}×${whole(m.z)}×${whole(m.y)} мм)`, kind: 'ok' };
  }
  const parts = ['x', 'z', 'y']
    .filter((axis) => status.overflowMm[axis] > FIT_TOLERANCE_MM)
    .map((axis) => `${axis.toUpperCase()} +${status.overflowMm[axis].toFixed(1)} мм`);
  const hint = HINTS[status.hint];
  return { text: `⚠ Выходит за стол: ${parts.join(', ')}${hint ? ` — ${hint}` : ''}`, kind: 'err' };
}

function readCustom(storage) {
  try {
    const sizes = JSON.parse(storage?.getItem(CUSTOM_PRINTER_KEY) ?? 'null');
    return sizes && typeof sizes === 'object' ? sizes : null;
  } catch {
    return null;
  }
}

/** ctx: { viewer, document, storage (localStorage or null) } */
export function installPrintBedPanel(registry, { viewer, document, storage }) {
  const byId = (id) => document.getElementById(id);
  const select = byId('sel-print-bed');
  for (const preset of PRINT_BED_PRESETS) select.add(new Option(preset.option, preset.id));
  const customOption = new Option(CUSTOM_OPTION, CUSTOM_PRINTER_ID);
  select.add(customOption);
  const customRow = byId('print-bed-custom');
  const fields = { wMm: byId('inp-bed-w'), dMm: byId('inp-bed-d'), hMm: byId('inp-bed-h') };

  const stored = readCustom(storage);
  if (stored && viewer.setCustomPrintBed(stored)) {
    for (const [key, input] of Object.entries(fields)) input.value = String(stored[key]);
  }

  const status = byId('print-bed-status');
  viewer.on('print-bed', (fit) => {
    const badge = printBedStatusText(fit);
    status.classList.toggle('hidden', !badge);
    status.textContent = badge?.text ?? '';
    status.classList.toggle('badge-ok', badge?.kind === 'ok');
    status.classList.toggle('badge-err', badge?.kind === 'err');
  });

  registry.register({
    id: 'printbed.preset',
    label: 'Виртуальный стол и габарит камеры 3D-принтера',
    run: (id) => {
      const custom = id === CUSTOM_PRINTER_ID;
      customRow.classList.toggle('hidden', !custom);
      // The own printer is drawn once it has sizes; until then the bed stays hidden.
      viewer.setPrintBedPreset(custom && !viewer.setCustomPrintBed(readCustom(storage) ?? {}) ? 'none' : id);
      select.value = custom ? CUSTOM_PRINTER_ID : viewer.getPrintBedPreset();
    },
  });
  registry.register({
    id: 'printbed.custom',
    label: 'Свой принтер: ширина × глубина × высота (мм)',
    run: () => {
      const sizes = Object.fromEntries(Object.entries(fields).map(([key, input]) => [key, Number(input.value)]));
      if (!viewer.setCustomPrintBed(sizes)) {
        showToast('Введите ширину, глубину и высоту стола в миллиметрах (положительные числа).', 'err', 2600);
        return;
      }
      storage?.setItem(CUSTOM_PRINTER_KEY, JSON.stringify(sizes));
      viewer.setPrintBedPreset(CUSTOM_PRINTER_ID);
      select.value = CUSTOM_PRINTER_ID;
    },
  });
}

/** The select shows the viewer's preset (an own printer without sizes yet shows its entry). */
export function refreshPrintBedSelect(document, viewer) {
  const select = document.getElementById('sel-print-bed');
  if (select.value === CUSTOM_PRINTER_ID && viewer.getPrintBedPreset() === 'none') return;
  select.value = viewer.getPrintBedPreset();
  document.getElementById('print-bed-custom').classList.toggle('hidden', select.value !== CUSTOM_PRINTER_ID);
}
