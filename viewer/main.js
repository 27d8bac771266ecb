// Entry point of the viewer document.
import { boot } from './shell/boot.js';

boot().catch((error) => {
  console.error(error);
  document.getElementById('status-main').textContent = `Ошибка: ${error?.message ?? error}`;
});
