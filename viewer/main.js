// Viewer boot: lays out the interface, then asks the host for the startup file.
import { getStartupFile } from './shell/host-bridge.js';
import { installLayout } from './shell/layout.js';
import { installBusyOverlay } from './shell/busy-overlay.js';
import { applyStoredTheme, toggleTheme } from './shell/theme.js';

async function boot() {
  installLayout();
  installBusyOverlay();
  applyStoredTheme();
  document.getElementById('btn-theme-toggle').addEventListener('click', () => toggleTheme());

  const path = await getStartupFile();
  if (path) {
    const line = document.getElementById('welcome-startup-path');
    line.textContent = path;
    line.classList.remove('hidden');
  }
  document.documentElement.dataset.booted = 'true';
}

boot();
