// Loads kernel.wasm once per realm (the interface thread or a worker) and hands out the
// instance. The bytes are fetched and instantiated from memory: the web view's custom
// schemes do not report the WebAssembly MIME type, so streaming instantiation fails there.
import { KernelInstance } from './kernel-instance.js';
import { kernelFailure } from './kernel-failure.js';

export const KERNEL_NOT_LOADED_TEXT = 'Геометрическое ядро ещё не загружено.';
export const KERNEL_LOAD_FAILED_PREFIX = 'Не удалось загрузить геометрическое ядро: ';

let loading = null;
let loaded = null;

async function kernelBytes(source) {
  if (source?.bytes) return source.bytes;
  const url = source?.url ?? (await import('./wasm-url.js')).default;
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status} (${url})`);
  return response.arrayBuffer();
}

async function instantiate(source) {
  try {
    const module = await WebAssembly.compile(await kernelBytes(source));
    return new KernelInstance(module);
  } catch (error) {
    throw kernelFailure(KERNEL_LOAD_FAILED_PREFIX + (error?.message ?? String(error)), { cause: error });
  }
}

/**
 * Loads the kernel; later calls return the same instance. source: { bytes } (an
 * ArrayBuffer or typed array of kernel.wasm), { url }, or nothing for the built asset.
 * A failed load is forgotten, so a later call tries again.
 */
export function loadKernel(source) {
  if (!loading) {
    loading = instantiate(source).then(
      (kernel) => (loaded = kernel),
      (error) => {
        loading = null;
        throw error;
      },
    );
  }
  return loading;
}

/** Whether loadKernel has completed in this realm (callers fall back to other code when not). */
export const isKernelLoaded = () => Boolean(loaded);

/** The loaded kernel; throws when loadKernel has not completed in this realm. */
export function getKernel() {
  if (!loaded) throw kernelFailure(KERNEL_NOT_LOADED_TEXT);
  return loaded;
}
