// The top bar's file pill: format badge, name and size of the active model.

/** size text: formatBytes(size) above 0, else "Сборка" (models without a file). */
export function showFilePill(tab, { badgeOf, formatBytes }) {
  const badgeInfo = badgeOf(tab.ext);
  const badge = document.getElementById('file-fmt-badge');
  badge.className = `fmt-badge ${badgeInfo.category}`;
  badge.textContent = badgeInfo.text;
  const name = document.getElementById('file-name-text');
  name.textContent = tab.name;
  name.title = tab.filePath || tab.name;
  document.getElementById('file-size-text').textContent = tab.size > 0 ? formatBytes(tab.size) : 'Сборка';
  document.getElementById('file-pill').classList.remove('hidden');
}

export function hideFilePill() {
  document.getElementById('file-pill').classList.add('hidden');
}
