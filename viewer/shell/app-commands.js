// Commands of the application window: full screen, the interface theme and closing the menus.
import * as host from '../host/host-bridge.js';
import { anyMenuOpen, closeMenus } from './layout.js';
import { toggleTheme } from './theme.js';
import { ESCAPE_ORDER, KEY_ORDER } from './shortcut-order.js';

/** ctx: { viewer } */
export function registerAppCommands(registry, { viewer }) {
  registry.register({
    id: 'app.fullscreen',
    label: 'Полный экран',
    keys: [{ key: 'F11', anywhere: true, order: KEY_ORDER.fullscreen }],
    run: () => host.toggleFullscreen(),
  });
  registry.register({
    id: 'app.theme',
    label: 'Переключить тему интерфейса (Kestrune / Светлая)',
    run: () => toggleTheme({ selectEnvironment: (name) => viewer.setEnvPreset(name) }),
  });
  registry.register({
    id: 'app.close-menus',
    label: 'Закрыть меню',
    keys: [{ key: 'Escape', when: anyMenuOpen, order: ESCAPE_ORDER.menus }],
    run: closeMenus,
  });
}
