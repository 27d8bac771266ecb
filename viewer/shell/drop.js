// Drag and drop: in the host the shell sends "drag-drop" events with file paths; in a plain
// browser the window's own drag events carry the files.
import * as host from '../host/host-bridge.js';

export const DRAG_DROP_EVENT = 'drag-drop';

const overlay = () => document.getElementById('drop-overlay');

/** The first path whose extension is registered, else the first path. */
export function choosePathToOpen(paths, isRegistered, extensionOf) {
  return paths.find((p) => isRegistered(extensionOf(p))) ?? paths[0] ?? null;
}

/** ctx: { openPath(path), openDroppedFile(file), isRegistered(ext), extensionOf(path) } */
export function installDrop(ctx) {
  if (host.isHostPresent()) {
    host.listen(DRAG_DROP_EVENT, (payload) => {
      if (payload.type === 'enter' || payload.type === 'over') overlay().classList.add('visible');
      else if (payload.type === 'leave') overlay().classList.remove('visible');
      else if (payload.type === 'drop') {
        overlay().classList.remove('visible');
        const paths = Array.isArray(payload.paths) ? payload.paths.filter((p) => typeof p === 'string') : [];
        const path = choosePathToOpen(paths, ctx.isRegistered, ctx.extensionOf);
        if (path) ctx.openPath(path);
      }
    });
    return;
  }
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    overlay().classList.add('visible');
  });
  window.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) overlay().classList.remove('visible');
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    overlay().classList.remove('visible');
    const file = event.dataTransfer?.files?.[0];
    if (file) ctx.openDroppedFile(file);
  });
}
