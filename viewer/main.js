// Viewer boot: asks the host for the startup file and shows it on the welcome screen.
import { getStartupFile } from './shell/host-bridge.js';

async function boot() {
  const path = await getStartupFile();
  if (path) {
    const line = document.getElementById('welcome-startup-path');
    line.textContent = path;
    line.classList.remove('hidden');
  }
  document.documentElement.dataset.booted = 'true';
}

boot();
