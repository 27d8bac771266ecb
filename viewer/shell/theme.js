// Dark (default) and light interface themes, stored across runs.

export const THEME_STORAGE_KEY = 'viewer3d_ui_theme_v1';

function readStoredTheme() {
  try {
    return globalThis.localStorage?.getItem(THEME_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

function storeTheme(value) {
  try {
    globalThis.localStorage?.setItem(THEME_STORAGE_KEY, value);
  } catch { /* storage may be unavailable (private mode); the theme still applies */ }
}

export const isLightTheme = () => document.documentElement.getAttribute('data-ui-theme') === 'light';

/**
 * Applies a theme. `selectEnvironment(name)` is called with the studio matching the theme
 * unless `keepEnvironment` is set (boot keeps the studio as it is).
 */
export function applyTheme(light, { selectEnvironment, keepEnvironment = false } = {}) {
  const button = document.getElementById('btn-theme-toggle');
  if (light) {
    document.documentElement.setAttribute('data-ui-theme', 'light');
    button.textContent = '☾';
    button.title = 'Переключить на Kestrune тему';
  } else {
    document.documentElement.removeAttribute('data-ui-theme');
    button.textContent = '☀';
    button.title = 'Переключить на светлую CAD-тему';
  }
  storeTheme(light ? 'light' : 'kestrune');
  if (!keepEnvironment) selectEnvironment?.(light ? 'cad-light' : 'dark-studio');
}

export function applyStoredTheme(options) {
  if (readStoredTheme() === 'light') applyTheme(true, { ...options, keepEnvironment: true });
}

export function toggleTheme(options) {
  applyTheme(!isLightTheme(), options);
}
