// One instantiated kernel.wasm and the handling of its memory: allocate, copy in, view or
// copy out, free. Typed-array views over the module's memory are recreated whenever the
// memory has grown (growth detaches the old buffer).
//
// A trap inside the module (out of memory in a large build, for one) leaves its heap in
// an unknown state, so the instance is replaced by a fresh one and everything made by
// the old one is given up: objects holding kernel memory compare `generation` before use.
import { kernelFailure } from './kernel-failure.js';

const WASI_MODULE = 'wasi_snapshot_preview1';
const ERRNO_NOSYS = 52;
const MAX_ALLOCATION = 0xffff0000;

export const KERNEL_OUT_OF_MEMORY_TEXT = 'Недостаточно памяти для геометрического ядра.';
export const KERNEL_CRASH_TEXT = 'Геометрическое ядро остановилось с ошибкой (вероятно, не хватило памяти).';

/**
 * Imports for whatever WASI functions the module names: the kernel does no I/O, so every
 * call reports "not supported" and an exit request becomes an exception.
 */
function wasiImports(module) {
  const functions = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (from !== WASI_MODULE || kind !== 'function') continue;
    functions[name] = name === 'proc_exit'
      ? (code) => { throw kernelFailure(`${KERNEL_CRASH_TEXT} Код выхода: ${code}.`); }
      : () => ERRNO_NOSYS;
  }
  return { [WASI_MODULE]: functions };
}

export class KernelInstance {
  #module;
  #buffer = null;
  #f64 = null;
  #u32 = null;

  /** @param {WebAssembly.Module} module compiled kernel.wasm */
  constructor(module) {
    this.#module = module;
    this.generation = 0;
    this.#start();
  }

  #start() {
    this.instance = new WebAssembly.Instance(this.#module, wasiImports(this.#module));
    this.exports = this.instance.exports;
    this.memory = this.exports.memory;
    this.exports._initialize?.();
    this.#buffer = null;
    this.scratch = this.exports.kernel_scratch() >>> 0;
  }

  #views() {
    if (this.#buffer !== this.memory.buffer) {
      this.#buffer = this.memory.buffer;
      this.#f64 = new Float64Array(this.#buffer);
      this.#u32 = new Uint32Array(this.#buffer);
    }
  }

  get f64() { this.#views(); return this.#f64; }
  get u32() { this.#views(); return this.#u32; }

  /**
   * Bytes in the module's heap; throws the Russian out-of-memory text when it cannot grow.
   * Sizes beyond the 32-bit address space are refused here: passed on, they would wrap
   * around to a small allocation.
   */
  alloc(bytes) {
    if (!(bytes <= MAX_ALLOCATION)) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
    const ptr = this.exports.kernel_alloc(bytes) >>> 0;
    if (ptr === 0) throw kernelFailure(KERNEL_OUT_OF_MEMORY_TEXT);
    return ptr;
  }

  /** A copy of length elements at ptr, owned by JavaScript. */
  copyOut(Type, ptr, length) {
    return new Type(this.memory.buffer, ptr, length).slice();
  }

  /**
   * Runs fn(scope): memory taken through scope.alloc and scope.copyIn (which copies any
   * numeric array in as Type: Float32Array, Float64Array or Uint32Array) is freed when fn
   * ends. A trap inside the module replaces the instance and becomes a Russian error;
   * memory of the old instance is then simply dropped with it.
   */
  session(fn) {
    const generation = this.generation;
    const owned = [];
    const scope = {
      alloc: (bytes) => {
        const ptr = this.alloc(bytes);
        owned.push(ptr);
        return ptr;
      },
      copyIn: (array, Type) => {
        const ptr = scope.alloc(array.length * Type.BYTES_PER_ELEMENT);
        new Type(this.memory.buffer, ptr, array.length).set(array);
        return ptr;
      },
    };
    try {
      return fn(scope);
    } catch (error) {
      if (!(error instanceof WebAssembly.RuntimeError)) throw error;
      this.generation += 1;
      this.#start();
      throw kernelFailure(KERNEL_CRASH_TEXT, { cause: error });
    } finally {
      if (this.generation === generation) for (const ptr of owned) this.exports.kernel_free(ptr);
    }
  }
}
