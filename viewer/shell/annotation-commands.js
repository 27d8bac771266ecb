// The 3D notes feature in the application: the N key, Escape, the note card of the Замеры pane
// (text field, toggle, clear) and its list, the hint pill while placing, and the notes as a
// view-state participant. Note texts reach the page as text only.
import { switchInspectorTab } from './layout.js';
import { ESCAPE_ORDER, KEY_ORDER } from './shortcut-order.js';
import { VIEW_STATE_ORDER } from './view-state-registry.js';

export const ANNOTATION_HINT = '3D-метка: кликните точку на модели, чтобы поставить выноску (Esc — выход)';
const byId = (id) => document.getElementById(id);

function renderList(viewer) {
  const notes = viewer.getAnnotations();
  const title = byId('annot-card-title');
  if (title) title.textContent = `3D-заметки и выноски (${notes.length})`;
  const host = byId('annot-list');
  if (!host) return;
  if (notes.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'annot-empty';
    empty.textContent = 'Меток пока нет.';
    host.replaceChildren(empty);
    return;
  }
  host.replaceChildren(...notes.map((note) => {
    const item = document.createElement('div');
    item.className = 'annot-item';
    item.title = 'Клик — перейти к сохранённому ракурсу камеры';
    item.dataset.annotId = String(note.id);
    const badge = document.createElement('span');
    badge.className = 'annot-badge';
    badge.textContent = String(note.index);
    const text = document.createElement('span');
    text.className = 'annot-text';
    text.textContent = note.text;
    const remove = document.createElement('button');
    remove.className = 'btn btn-small annot-delete';
    remove.title = 'Удалить метку';
    remove.textContent = '✕';
    remove.addEventListener('click', (event) => {
      event.stopPropagation();
      viewer.deleteAnnotation(note.id);
    });
    item.addEventListener('click', () => viewer.focusAnnotation(note.id));
    item.append(badge, text, remove);
    return item;
  }));
}

/** ctx: { viewer, refresh() }; returns { refresh(), hint() }. */
export function registerAnnotationFeature(registry, viewState, { viewer, refresh }) {
  const field = byId('inp-annot-text');
  field?.addEventListener('input', () => viewer.setPendingAnnotationText(field.value));

  registry.register({
    id: 'annot.toggle',
    label: '3D-заметка / выноска',
    needsModel: true,
    keys: [
      { code: 'KeyN', order: KEY_ORDER.annotate },
      { key: 'Escape', when: () => viewer.isAnnotationMode(), args: [false], order: ESCAPE_ORDER.annotate },
    ],
    run: (on = !viewer.isAnnotationMode()) => {
      viewer.setAnnotationMode(Boolean(on), field?.value ?? '');
      if (viewer.isAnnotationMode()) switchInspectorTab('measure');
    },
    isActive: () => viewer.isAnnotationMode(),
  });
  registry.register({ id: 'annot.clear', label: 'Очистить 3D-метки', run: () => viewer.clearAnnotations() });

  viewState.register({
    key: 'annotations',
    order: VIEW_STATE_ORDER.annotations,
    capture: () => viewer.getAnnotations(),
    restore: (list) => viewer.restoreAnnotations(Array.isArray(list) ? list : []),
    reset: () => viewer.clearAnnotations(),
  });

  viewer.on('notes', () => renderList(viewer));
  viewer.on('annotation-mode', () => refresh());
  renderList(viewer);

  return {
    hint: () => (viewer.isAnnotationMode() ? ANNOTATION_HINT : null),
    refresh: () => {
      const label = byId('annot-toggle-text');
      if (label) label.textContent = viewer.isAnnotationMode() ? 'Выключить режим 3D-меток (Esc)' : 'Поставить 3D-метку на модель (N)';
    },
  };
}
