// The recent-files rows in the "Недавние" menu and on the welcome screen, built as elements
// with every outside text inserted as text.
import { closeMenus } from './layout.js';

const NAME_LIMIT = 42;

const shortName = (name) => (name.length > NAME_LIMIT ? `${name.slice(0, NAME_LIMIT - 1)}…` : name);

function row(document, entry, { categoryOf, formatBytes, isThumbnail }, className) {
  const item = document.createElement('button');
  item.type = 'button';
  item.className = className;
  item.title = entry.path;
  if (isThumbnail(entry.thumbnail)) {
    const image = document.createElement('img');
    image.className = 'recent-thumb';
    image.alt = '';
    image.src = entry.thumbnail;
    item.append(image);
  }
  const ext = String(entry.ext ?? '');
  const badge = document.createElement('span');
  badge.className = `fmt-badge cat-${categoryOf(ext)}`;
  badge.textContent = ext.toUpperCase();
  const name = document.createElement('span');
  name.className = 'recent-name';
  name.textContent = shortName(String(entry.name ?? ''));
  const size = document.createElement('small');
  size.className = 'recent-size';
  size.textContent = Number(entry.size) > 0 ? formatBytes(Number(entry.size)) : '';
  item.append(badge, name, size);
  return item;
}

/**
 * Rebuilds "recent-menu" and "welcome-recent-list" from the entries.
 * ctx: { categoryOf(ext), formatBytes(n), isThumbnail(value), openPath(path) }
 */
export function renderRecentFiles(document, entries, ctx) {
  const menu = document.getElementById('recent-menu');
  const wrap = document.getElementById('welcome-recent-wrap');
  const list = document.getElementById('welcome-recent-list');
  menu.replaceChildren();
  list.replaceChildren();
  wrap.classList.toggle('hidden', entries.length === 0);
  if (entries.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'menu-empty';
    empty.textContent = 'Нет недавних файлов';
    menu.append(empty);
    return;
  }
  for (const entry of entries) {
    const menuRow = row(document, entry, ctx, 'menu-item recent-row');
    menuRow.addEventListener('click', () => {
      closeMenus();
      ctx.openPath(entry.path);
    });
    const welcomeRow = row(document, entry, ctx, 'welcome-recent-row');
    welcomeRow.addEventListener('click', () => ctx.openPath(entry.path));
    menu.append(menuRow);
    list.append(welcomeRow);
  }
}
