// Toasts in "toast-stack": text always inserted as text, fade over 0.2 s, removed 220 ms later.

export const TOAST_DEFAULT_MS = 3600;
const FADE_MS = 220;

export function showToast(text, kind = 'info', durationMs = TOAST_DEFAULT_MS) {
  const stack = document.getElementById('toast-stack');
  if (!stack) return null;
  const toast = document.createElement('div');
  toast.className = `toast ${kind}`;
  toast.setAttribute('role', kind === 'err' ? 'alert' : 'status');
  toast.textContent = String(text);
  stack.appendChild(toast);
  setTimeout(() => {
    toast.classList.add('fade');
    setTimeout(() => toast.remove(), FADE_MS);
  }, Math.max(0, durationMs - FADE_MS));
  return toast;
}
