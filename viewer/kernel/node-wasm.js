// Node only (tests, benchmarks): finds the kernel.wasm that scripts/build produced and
// loads it. KESTRUNE_KERNEL_WASM names the file directly; otherwise it is
// <KESTRUNE_BUILD_DIR or build>/wasm/kernel.wasm under the repository.
import { readFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadKernel } from './loader.js';

const REPO = fileURLToPath(new URL('../../', import.meta.url));

export function kernelWasmPath(env = process.env) {
  if (env.KESTRUNE_KERNEL_WASM) return resolve(env.KESTRUNE_KERNEL_WASM);
  return resolve(REPO, env.KESTRUNE_BUILD_DIR || 'build', 'wasm', 'kernel.wasm');
}

export async function loadKernelInNode(path = kernelWasmPath()) {
  let bytes;
  try {
    bytes = await readFile(path);
  } catch (error) {
    throw new Error(`kernel.wasm not found at ${path} (${error.code}): run scripts/build ` +
      '(with the same KESTRUNE_BUILD_DIR) or set KESTRUNE_KERNEL_WASM', { cause: error });
  }
  return loadKernel({ bytes });
}
