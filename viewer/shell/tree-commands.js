// The model tree panel in the left sidebar, wired both ways to the Viewer, with its commands:
// "Показать все", and Escape clearing the selection when nothing else claims the key.
import { ModelTreePanel } from './tree-panel.js';
import { ESCAPE_ORDER } from './shortcut-order.js';

/** ctx: { viewer, document }. Returns the panel. */
export function installModelTree(registry, { viewer, document }) {
  const panel = new ModelTreePanel(document.getElementById('tree-container'), {
    onSelect: (uuid) => viewer.selectObject(uuid),
    onFocus: (uuid) => {
      viewer.selectObject(uuid);
      viewer.focusSelected();
    },
    onToggleVisible: (uuid, visible) => viewer.setNodeVisibility(uuid, visible),
    onIsolate: (uuid) => viewer.isolateNode(uuid),
  });
  viewer.on('tree', (nodes) => panel.setTree(nodes));
  viewer.on('selection', (uuid) => panel.setSelected(uuid));
  const search = document.getElementById('tree-search');
  search.addEventListener('input', () => panel.setFilter(search.value));

  registry.register({
    id: 'tree.show-all',
    label: 'Показать все скрытые детали',
    needsModel: true,
    run: () => viewer.showAllNodes(),
  });
  registry.register({
    id: 'tree.clear-selection',
    label: 'Снять выделение',
    keys: [{ key: 'Escape', when: () => viewer.getSelectedUuid() !== null, order: ESCAPE_ORDER.selection }],
    run: () => viewer.clearSelection(),
  });
  return panel;
}
