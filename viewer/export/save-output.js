// The one way a produced file is saved: in the desktop host the native save dialog and
// `save_binary_file`; in a plain browser a download. Errors pass to the caller; cancelling the
// dialog is silent.
import * as host from '../host/host-bridge.js';

const DOWNLOAD_RELEASE_MS = 1000;

/**
 * Saves `bytes` (Uint8Array or ArrayBuffer) under `defaultName`, offering one filter with
 * `filterLabel` and `extension`. `notify(text, kind)` receives the success toast. Resolves with
 * the path or file name saved, or null when the dialog was cancelled.
 */
export async function saveOutput(defaultName, filterLabel, extension, bytes, { notify = () => {} } = {}) {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (host.isHostPresent()) {
    const path = await host.saveFileDialog({
      title: `Сохранить как .${extension.toUpperCase()}`,
      defaultPath: defaultName,
      filters: [{ name: filterLabel, extensions: [extension] }],
    });
    if (!path) return null;
    await host.saveBinaryFile(path, data);
    notify(`Сохранено: ${path}`, 'ok');
    return path;
  }
  const blob = new Blob([data.slice()], { type: 'application/octet-stream' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = defaultName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_RELEASE_MS);
  notify(`Скачано: ${defaultName}`, 'ok');
  return defaultName;
}
