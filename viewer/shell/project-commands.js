// The inspection-project command: the export menu item and Ctrl+S.
import { KEY_ORDER } from './shortcut-order.js';

/** ctx: { projects (the project flow) } */
export function registerProjectCommands(registry, { projects }) {
  registry.register({
    id: 'project.save',
    label: 'Сохранить проект .v3dproj',
    keys: [{ code: 'KeyS', mod: true, order: KEY_ORDER.saveProject }],
    run: () => projects.saveProject(),
  });
}
