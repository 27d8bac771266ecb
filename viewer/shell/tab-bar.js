// The model tab bar: hidden with at most one tab, otherwise rebuilt from the tab list.

/** badgeOf(ext) → { text, category }. Handlers: onActivate(id), onClose(id). */
export function renderTabBar(state, { badgeOf, onActivate, onClose }) {
  const bar = document.getElementById('model-tabs-bar');
  const list = document.getElementById('model-tabs-list');
  bar.classList.toggle('hidden', state.tabs.length <= 1);
  list.replaceChildren();
  if (state.tabs.length <= 1) return;
  for (const tab of state.tabs) {
    const item = document.createElement('div');
    item.className = 'model-tab';
    item.classList.toggle('active', tab.id === state.activeTabId);
    item.dataset.tabId = String(tab.id);
    const badgeInfo = badgeOf(tab.ext);
    const badge = document.createElement('span');
    badge.className = `fmt-badge ${badgeInfo.category}`;
    badge.textContent = badgeInfo.text;
    const name = document.createElement('span');
    name.className = 'tab-name';
    name.textContent = tab.name;
    name.title = tab.filePath || tab.name;
    const close = document.createElement('button');
    close.className = 'tab-close';
    close.textContent = '×';
    close.title = 'Закрыть вкладку';
    close.addEventListener('click', (event) => {
      event.stopPropagation();
      onClose(tab.id);
    });
    item.append(badge, name, close);
    item.addEventListener('click', () => onActivate(tab.id));
    list.appendChild(item);
  }
}
