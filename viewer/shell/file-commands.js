// Commands that open models and follow their files: open (same or new tab), the
// demonstration, stepping through the folder's or archive's models, live reload and the CAD
// tessellation quality.
import { CAD_QUALITY_PRESETS } from '../loading/cad/cad-quality.js';
import { activeTab } from './app-state.js';
import { KEY_ORDER } from './shortcut-order.js';

/** ctx: { state, openFlow, liveWatch, folderNav } */
export function registerFileCommands(registry, { state, openFlow, liveWatch, folderNav }) {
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
  // A step keeps the archive's model list, so stepping inside an unpacked archive stays in it.
  const step = (delta) => {
    const tab = activeTab(state);
    const target = folderNav.stepTarget(delta);
    if (target) openFlow.openPath(target, { archiveSiblings: tab.archiveSiblings });
  };
  add({
    id: 'file.previous',
    label: 'Предыдущий файл (←)',
    keys: [{ key: 'ArrowLeft', order: KEY_ORDER.files }],
    run: () => step(-1),
  });
  add({
    id: 'file.next',
    label: 'Следующий файл (→)',
    keys: [{ key: 'ArrowRight', order: KEY_ORDER.files }],
    run: () => step(1),
  });
  add({
    id: 'file.gallery',
    label: 'Лента моделей папки (Галерея)',
    run: () => folderNav.toggleGallery(),
    isActive: () => state.galleryOpen,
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
