// Commands that open models and follow their files: open (same or new tab), the
// demonstration, live reload and the CAD tessellation quality.
import { CAD_QUALITY_PRESETS } from '../loading/cad/cad-quality.js';
import { KEY_ORDER } from './shortcut-order.js';

/** ctx: { state, openFlow, liveWatch } */
export function registerFileCommands(registry, { state, openFlow, liveWatch }) {
  const add = (command) => registry.register(command);

  add({
    id: 'file.open',
    label: 'Открыть файл / Проект',
    keys: [{ code: 'KeyO', mod: true, shift: false, order: KEY_ORDER.open }],
    run: () => openFlow.openCommand(false),
  });
  add({
    id: 'file.open-new-tab',
    label: 'Открыть модель в новой вкладке',
    keys: [{ code: 'KeyO', mod: true, shift: true, order: KEY_ORDER.open }],
    run: () => openFlow.openCommand(true),
  });
  add({
    id: 'file.open-demo',
    label: 'Демо CAD-сборка',
    run: () => openFlow.openDemonstration(false),
  });
  add({
    id: 'file.live-watch',
    label: 'Автообновление файла при сохранении на диске',
    run: () => liveWatch.toggle(),
    isActive: () => state.liveWatch,
  });
  add({
    id: 'file.cad-quality',
    label: 'Качество тесселяции CAD',
    run: (preset) => (Object.hasOwn(CAD_QUALITY_PRESETS, preset) ? openFlow.changeCadQuality(preset) : undefined),
    isActive: (preset) => preset === state.cadQuality,
  });
}
