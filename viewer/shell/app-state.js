// The shell's state: the ordered tab list, the active tab and the current-model fields that
// mirror it, and the open-request counter (the newest open wins).

export const BASE_TITLE = 'Kestrune — Просмотрщик 3D и CAD моделей';

// Current-model fields when no tab is open.
const emptyModelFields = () => ({
  activeTabId: null,
  modelLoaded: false,
  currentPath: null,
  currentFile: null,
  currentStem: 'model',
  loaderName: '—',
  isCadSolid: false,
  usedBlenderBridge: false,
  warnings: [],
  stats: null,
  siblings: [],
  siblingIndex: -1,
  galleryOpen: false,
});

export function createAppState() {
  return {
    tabs: [],
    nextTabId: 1,
    openRequest: 0,
    ...emptyModelFields(),
    sourceUnit: 'mm',
    displayUnit: 'mm',
    cadQuality: 'standard',
    blenderPath: null,
    suite: null,
    liveWatch: false,
    reloading: false,
    ghostTabId: null,
    splitTabId: null,
  };
}

/** Takes the next open-request number; `isCurrent(n)` tells whether no newer open started. */
export function takeOpenRequest(state) {
  state.openRequest += 1;
  return state.openRequest;
}

export const isCurrentRequest = (state, request) => state.openRequest === request;

export const activeTab = (state) => state.tabs.find((t) => t.id === state.activeTabId) ?? null;

/** Resets the current-model fields to the empty state (no tab open). */
export function clearCurrentModel(state) {
  Object.assign(state, emptyModelFields());
}

/** Copies a tab's fields into the current-model state. */
export function mirrorTab(state, tab) {
  Object.assign(state, {
    modelLoaded: true,
    currentPath: tab.filePath ?? null,
    currentFile: tab.webFile ?? null,
    currentStem: tab.stem || 'model',
    loaderName: tab.loaderName || '—',
    isCadSolid: Boolean(tab.isCadSolid),
    usedBlenderBridge: Boolean(tab.usedBlenderBridge),
    warnings: tab.warnings ?? [],
    sourceUnit: tab.sourceUnit ?? 'mm',
    displayUnit: tab.displayUnit ?? 'mm',
  });
}

/**
 * Puts a tab record in the list: in place of the active tab (which is returned so the
 * caller can dispose it) unless `newTab` or no tab is active, else appended.
 */
export function placeTab(state, record, newTab) {
  const tab = { measurements: [], annotations: [], ...record, id: state.nextTabId++ };
  const index = state.tabs.findIndex((t) => t.id === state.activeTabId);
  let replaced = null;
  if (!newTab && index >= 0) {
    replaced = state.tabs[index];
    state.tabs[index] = tab;
    forgetComparisonTab(state, replaced.id);
  } else {
    state.tabs.push(tab);
  }
  return { tab, replaced };
}

/** Clears the ghost or split reference when it names `tabId`; returns which were cleared. */
export function forgetComparisonTab(state, tabId) {
  const cleared = { ghost: state.ghostTabId === tabId, split: state.splitTabId === tabId };
  if (cleared.ghost) state.ghostTabId = null;
  if (cleared.split) state.splitTabId = null;
  return cleared;
}

/** Removes a tab; returns the tab to activate next when it was the active one (or null). */
export function removeTab(state, tabId) {
  const index = state.tabs.findIndex((t) => t.id === tabId);
  if (index < 0) return { removed: null, next: null, wasActive: false };
  const [removed] = state.tabs.splice(index, 1);
  forgetComparisonTab(state, tabId);
  const wasActive = state.activeTabId === tabId;
  let next = null;
  if (wasActive && state.tabs.length > 0) next = state.tabs[Math.max(0, index - 1)];
  return { removed, next, wasActive };
}

/** Whether some other tab still shows the same root (then it must not be disposed). */
export const rootInUse = (state, root) => state.tabs.some((t) => t.root === root);
