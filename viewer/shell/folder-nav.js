// Folder navigation: the "i / n" counter with the previous/next buttons ("sibling-nav"), the
// gallery button and the gallery strip ("folder-gallery-bar") of the models beside the open one.
import { pathKey } from './path-key.js';
import { stepTarget } from './sibling-step.js';

const fileNameOf = (path) => String(path).replaceAll('\\', '/').split('/').pop();

/** Position of `path` among the siblings (case-insensitive only on Windows), or −1. */
export function siblingIndex(siblings, path, platform) {
  if (!path) return -1;
  const key = pathKey(path, platform);
  return siblings.findIndex((p) => pathKey(p, platform) === key);
}

/**
 * ctx: { state, platform, thumbnailOf(path), badgeOf(ext) → { text, category },
 *        extensionOf(path), openSibling(path) }
 * state: siblings, siblingIndex and galleryOpen.
 */
export function createFolderNav(ctx) {
  const { state } = ctx;
  const el = (id) => document.getElementById(id);
  const navigable = () => state.siblings.length > 1 && state.siblingIndex >= 0;

  function renderGallery() {
    const bar = el('folder-gallery-bar');
    const shown = Boolean(state.galleryOpen) && state.siblings.length > 1;
    bar.classList.toggle('hidden', !shown);
    el('viewport-hud-bl').classList.toggle('raised', shown);
    bar.replaceChildren();
    if (!shown) return;
    state.siblings.forEach((path, index) => {
      const card = document.createElement('button');
      card.type = 'button';
      card.className = 'gallery-card';
      card.classList.toggle('active', index === state.siblingIndex);
      const name = fileNameOf(path);
      card.title = name;
      const thumbnail = ctx.thumbnailOf(path);
      if (thumbnail) {
        const image = document.createElement('img');
        image.alt = '';
        image.src = thumbnail;
        card.append(image);
      } else {
        const placeholder = document.createElement('span');
        placeholder.className = 'gallery-placeholder';
        const badgeInfo = ctx.badgeOf(ctx.extensionOf(path));
        const badge = document.createElement('span');
        badge.className = `fmt-badge ${badgeInfo.category}`;
        badge.textContent = badgeInfo.text;
        placeholder.append(badge);
        card.append(placeholder);
      }
      const label = document.createElement('span');
      label.className = 'gallery-name';
      label.textContent = name;
      card.append(label);
      if (index !== state.siblingIndex) card.addEventListener('click', () => ctx.openSibling(path));
      bar.append(card);
    });
  }

  /**
   * Takes a new sibling list for the path shown (tab activation, the host's answer). While the
   * host's answer is `pending` the open gallery stays open, so stepping keeps it.
   */
  function setSiblings(list, currentPath, { openGallery = false, pending = false } = {}) {
    state.siblings = Array.isArray(list) ? list : [];
    state.siblingIndex = siblingIndex(state.siblings, currentPath, ctx.platform);
    if (openGallery && state.siblings.length > 1) state.galleryOpen = true;
    refresh({ pending });
  }

  function refresh({ pending = false } = {}) {
    const shown = navigable();
    el('sibling-nav').classList.toggle('hidden', !shown);
    el('btn-gallery').classList.toggle('hidden', !shown);
    if (!shown && !pending) state.galleryOpen = false;
    el('sibling-counter').textContent = shown ? `${state.siblingIndex + 1} / ${state.siblings.length}` : '1 / 1';
    renderGallery();
  }

  /** The sibling `delta` (−1 or +1) steps to, wrapping at both ends; null without two siblings. */
  const step = (delta) => (navigable() ? stepTarget(state.siblings, state.siblings[state.siblingIndex], delta) : null);

  function toggleGallery() {
    state.galleryOpen = !state.galleryOpen && navigable();
    refresh();
  }

  return { setSiblings, refresh, renderGallery, stepTarget: step, toggleGallery, navigable };
}
