// Keeps the top bar and the status bar readable at every window width: when the top bar's
// items do not fit, the least needed buttons move, in a fixed order, into an overflow menu at
// its right end (the same elements, so their handlers and states go with them); texts that
// still do not fit end in an ellipsis with the full text in the tooltip.
import { closeMenus, registerMenu } from './layout.js';

// First to move, first in the list; the file controls and the menus always stay in the bar.
export const OVERFLOW_ORDER = Object.freeze([
  'btn-smooth-brush', 'btn-place-face', 'btn-fly', 'btn-rotate', 'btn-batch-audit', 'btn-settings',
  'btn-theme-toggle', 'btn-axes', 'btn-grid', 'btn-edges', 'btn-clip', 'btn-measure', 'btn-upaxis', 'btn-proj',
]);

const OVERFLOW_TITLE = 'Другие команды';

function overflowMenu(doc) {
  const dropdown = doc.createElement('div');
  dropdown.className = 'dropdown hidden';
  dropdown.id = 'dd-overflow';
  const button = doc.createElement('button');
  button.id = 'btn-overflow';
  button.className = 'btn btn-icon';
  button.title = OVERFLOW_TITLE;
  button.textContent = '⋯';
  const menu = doc.createElement('div');
  menu.className = 'dropdown-menu overflow-menu';
  menu.id = 'overflow-menu';
  dropdown.append(button, menu);
  return { dropdown, menu };
}

/** A tooltip that always holds the whole text of an element that may be cut. */
function keepFullTextInTooltip(element) {
  const sync = () => { element.title = element.textContent; };
  new MutationObserver(sync).observe(element, { childList: true, characterData: true, subtree: true });
  sync();
}

export function installBarFit(doc = document) {
  const topbar = doc.getElementById('topbar');
  const groups = [...topbar.querySelectorAll(':scope > .topbar-group')];
  const { dropdown, menu } = overflowMenu(doc);
  groups[groups.length - 1].appendChild(dropdown);
  registerMenu(dropdown);
  menu.addEventListener('click', (event) => {
    if (event.target.closest('button')) closeMenus();
  });
  for (const element of doc.querySelectorAll('#status-main, #status-geo, #statusbar .status-right')) {
    keepFullTextInTooltip(element);
  }

  // Each movable element's place in the bar, kept by a marker it goes back before.
  const places = new Map();
  for (const id of OVERFLOW_ORDER) {
    const element = doc.getElementById(id);
    if (!element) continue;
    const marker = doc.createComment(id);
    element.before(marker);
    places.set(element, marker);
  }

  const overflowing = () => topbar.scrollWidth > topbar.clientWidth + 1
    || groups.some((group) => group.scrollWidth > group.clientWidth + 1);

  let observer = null;
  function fit() {
    for (const [element, marker] of places) if (element.parentNode === menu) marker.after(element);
    dropdown.classList.add('hidden');
    if (overflowing()) {
      dropdown.classList.remove('hidden');
      for (const [element] of places) {
        if (!overflowing()) break;
        if (!element.classList.contains('hidden')) menu.appendChild(element);
      }
    }
    if (menu.childElementCount === 0) {
      dropdown.classList.add('hidden');
      dropdown.classList.remove('open');
    }
    // The moves above are this function's own changes, not a reason to fit again.
    observer?.takeRecords();
  }

  let queued = false;
  const schedule = () => {
    if (queued) return;
    queued = true;
    doc.defaultView.requestAnimationFrame(() => {
      queued = false;
      fit();
    });
  };
  observer = new MutationObserver(schedule);
  observer.observe(topbar, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['class'] });
  new doc.defaultView.ResizeObserver(schedule).observe(topbar);
  fit();
  return { fit };
}
