// Live reload: the host watches the active model's file; a change reloads it in place with
// the user's view kept. One reload at a time; events during a reload are dropped.
import * as host from '../host/host-bridge.js';
import { activeTab } from './app-state.js';
import { showToast } from './toasts.js';

const WATCH_TOAST_MS = 2800;

/** ctx: { state, captureViewState(), openPath(path, options), refresh() } */
export function createLiveWatch(ctx) {
  const { state } = ctx;

  async function setLiveWatch(on, { announce = true } = {}) {
    state.liveWatch = Boolean(on);
    const tab = activeTab(state);
    await host.setWatchedFile({
      path: state.currentPath,
      enabled: state.liveWatch,
      knownSize: tab?.size ?? null,
      knownModifiedMs: tab?.modifiedMs ?? null,
    });
    if (announce) {
      if (state.liveWatch) showToast('Live Hot-Reload включён: модель обновится при сохранении на диске', 'ok', WATCH_TOAST_MS);
      else showToast('Live Hot-Reload выключен', 'info', WATCH_TOAST_MS);
    }
    ctx.refresh();
  }

  async function onFileChanged(payload) {
    if (!state.liveWatch || state.reloading || !state.currentPath) return;
    if (String(payload.path ?? '').toLowerCase() !== state.currentPath.toLowerCase()) return;
    state.reloading = true;
    try {
      const preserved = ctx.captureViewState();
      const shown = await ctx.openPath(state.currentPath, { preserveViewState: preserved });
      if (shown) showToast('Файл обновлён с диска (камера и разрез сохранены)', 'ok', WATCH_TOAST_MS);
    } finally {
      state.reloading = false;
    }
  }

  return {
    setLiveWatch,
    toggle: () => setLiveWatch(!state.liveWatch),
    install: () => host.onWatchedFileChanged(onFileChanged),
  };
}
