// Behaviour of the static layout: menus, panel toggles and inspector tabs.

const MENU_IDS = ['dd-recent', 'dd-export', 'dd-shot'];
const menuIds = [...MENU_IDS];

export function closeMenus() {
  for (const id of menuIds) document.getElementById(id)?.classList.remove('open');
}

export const anyMenuOpen = () => menuIds.some((id) => document.getElementById(id)?.classList.contains('open'));

/** A dropdown whose button opens it; one menu is open at a time. */
export function registerMenu(menu) {
  if (!menuIds.includes(menu.id)) menuIds.push(menu.id);
  const button = menu.querySelector(':scope > button');
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    const wasOpen = menu.classList.contains('open');
    closeMenus();
    if (!wasOpen) menu.classList.add('open');
  });
}

/** Expands the right sidebar if needed and shows the pane of `tab` (info, view, clip, measure). */
export function switchInspectorTab(tab) {
  const right = document.getElementById('sidebar-right');
  if (right.classList.contains('collapsed')) {
    right.classList.remove('collapsed');
    document.getElementById('toggle-right-panel').textContent = '›';
  }
  for (const button of document.querySelectorAll('.inspector-tab')) {
    button.classList.toggle('active', button.dataset.tab === tab);
  }
  for (const pane of document.querySelectorAll('#sidebar-right .pane')) {
    pane.classList.toggle('active', pane.id === `pane-${tab}`);
  }
}

function installMenus() {
  for (const id of MENU_IDS) {
    const menu = document.getElementById(id);
    registerMenu(menu);
    // Every menu command closes the menus first.
    menu.querySelector('.dropdown-menu').addEventListener('click', (event) => {
      if (event.target.closest('.menu-item')) closeMenus();
    });
  }
  document.addEventListener('click', () => closeMenus());
}

function installPanelToggles() {
  const left = document.getElementById('sidebar-left');
  const right = document.getElementById('sidebar-right');
  const leftToggle = document.getElementById('toggle-left-panel');
  const rightToggle = document.getElementById('toggle-right-panel');
  leftToggle.addEventListener('click', () => {
    const collapsed = left.classList.toggle('collapsed');
    leftToggle.textContent = collapsed ? '›' : '‹';
  });
  rightToggle.addEventListener('click', () => {
    const collapsed = right.classList.toggle('collapsed');
    rightToggle.textContent = collapsed ? '‹' : '›';
  });
}

function installInspectorTabs() {
  for (const button of document.querySelectorAll('.inspector-tab')) {
    button.addEventListener('click', () => switchInspectorTab(button.dataset.tab));
  }
}

export function installLayout() {
  installMenus();
  installPanelToggles();
  installInspectorTabs();
}
