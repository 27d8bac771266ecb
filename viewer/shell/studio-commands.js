// Commands of the "Вид" pane: studio presets, the user's HDRI environment, the light sliders
// and the scene's shadow switches, with the pane's value labels.
import * as host from '../host/host-bridge.js';
import { localFileUrl } from '../loading/local-file-url.js';
import { showBusy } from './busy-overlay.js';
import { showToast } from './toasts.js';

const HDRI_DIALOG = {
  title: 'Загрузить HDRI карту окружения (.hdr / .exr)',
  filters: [{ name: 'HDRI Environment (.hdr, .exr)', extensions: ['hdr', 'exr'] }],
};

const extensionOf = (name) => {
  const dot = String(name).lastIndexOf('.');
  return dot > 0 ? String(name).slice(dot + 1).toLowerCase() : 'hdr';
};
const byId = (id) => document.getElementById(id);

export const lightAngleText = (degrees) => `${Math.round(degrees)}°`;
export const lightIntensityText = (scale) => `${Number(scale).toFixed(2)}×`;
export const exposureText = (value) => `${Number(value).toFixed(2)}`;

/** ctx: { viewer, refresh() } */
export function registerStudioCommands(registry, { viewer, refresh }) {
  const add = (command) => registry.register(command);
  const settings = () => viewer.getStudioSettings();

  async function applyHdri(url, extension, okText) {
    await viewer.loadCustomHDRI(url, extension);
    byId('btn-reset-hdri').classList.remove('hidden');
    showToast(okText, 'ok');
  }

  async function loadHdriFromHost() {
    const path = await host.openFileDialog(HDRI_DIALOG);
    if (!path) return;
    showBusy(true, 'Загрузка HDRI окружения…');
    try {
      await applyHdri(localFileUrl(path), extensionOf(path), 'Пользовательская HDRI карта применена');
    } finally {
      showBusy(false);
    }
  }

  function pickHdriInBrowser() {
    const input = byId('web-hdri-input');
    input.value = '';
    input.click();
  }

  byId('web-hdri-input').addEventListener('change', async (event) => {
    const file = event.target.files?.[0];
    if (!file) return;
    const url = URL.createObjectURL(file);
    try {
      await applyHdri(url, extensionOf(file.name), `HDRI загружен: ${file.name}`);
    } catch (error) {
      showToast(`Ошибка HDRI: ${error?.message ?? error}`, 'err');
    } finally {
      URL.revokeObjectURL(url);
      refresh();
    }
  });

  add({
    id: 'studio.env',
    label: 'Студия',
    run: (preset) => viewer.setEnvPreset(preset),
    isActive: (preset) => settings().envPreset === preset,
  });
  add({
    id: 'studio.load-hdri',
    label: 'Загрузить HDRI (.hdr/.exr)',
    run: async () => {
      if (!host.isHostPresent()) {
        pickHdriInBrowser();
        return;
      }
      try {
        await loadHdriFromHost();
      } catch (error) {
        showToast(`Ошибка HDRI: ${error?.message ?? error}`, 'err');
      }
    },
  });
  add({
    id: 'studio.reset-hdri',
    label: 'Встроенная студия',
    run: () => {
      viewer.resetStudioHDRI();
      byId('btn-reset-hdri').classList.add('hidden');
      showToast('Восстановлена встроенная студия', 'info');
    },
  });
  add({ id: 'studio.light-angle', label: 'Угол ключевого света', run: (value) => viewer.setLightAngle(Number(value)) });
  add({ id: 'studio.light-intensity', label: 'Яркость света', run: (value) => viewer.setLightIntensity(Number(value)) });
  add({ id: 'studio.exposure', label: 'Экспозиция', run: (value) => viewer.setExposure(Number(value)) });
  add({
    id: 'view.shadows',
    label: 'Мягкие тени',
    run: (on = !viewer.showShadows) => viewer.setShowShadows(Boolean(on)),
    isActive: () => Boolean(viewer.showShadows),
  });
  add({
    id: 'view.contact-shadow',
    label: 'Контактная тень-подложка на полу',
    run: (on = !viewer.getContactShadowEnabled()) => viewer.setContactShadowEnabled(Boolean(on)),
    isActive: () => Boolean(viewer.getContactShadowEnabled()),
  });
}

/** Slider positions and their labels from the viewer's studio. */
export function refreshStudioPane(viewer) {
  const { lightAngle, lightIntensity, exposure } = viewer.getStudioSettings();
  const show = (inputId, labelId, value, text) => {
    const input = byId(inputId);
    if (document.activeElement !== input) input.value = String(value);
    byId(labelId).textContent = text;
  };
  show('inp-light-angle', 'val-light-angle', lightAngle, lightAngleText(lightAngle));
  show('inp-light-int', 'val-light-int', lightIntensity, lightIntensityText(lightIntensity));
  show('inp-exposure', 'val-exposure', exposure, exposureText(exposure));
}
