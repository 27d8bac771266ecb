import { build, defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import { dirname } from 'node:path';
import { createReadStream, readFileSync } from 'node:fs';

const fromRoot = (path) => fileURLToPath(new URL(path, import.meta.url));

// Decoder files the glTF (Draco) and 3DM readers and the CAD worker fetch at run time, by their
// URL path: copied into the build output and served by the dev server.
export const DECODER_FILES = Object.freeze({
  '/wasm/draco/draco_decoder.js': fromRoot('./node_modules/three/examples/jsm/libs/draco/draco_decoder.js'),
  '/wasm/draco/draco_decoder.wasm': fromRoot('./node_modules/three/examples/jsm/libs/draco/draco_decoder.wasm'),
  '/wasm/draco/draco_wasm_wrapper.js': fromRoot('./node_modules/three/examples/jsm/libs/draco/draco_wasm_wrapper.js'),
  '/wasm/rhino3dm/rhino3dm.js': fromRoot('./node_modules/rhino3dm/rhino3dm.js'),
  '/wasm/rhino3dm/rhino3dm.wasm': fromRoot('./node_modules/rhino3dm/rhino3dm.wasm'),
  '/wasm/occt-import-js.js': fromRoot('./node_modules/occt-import-js/dist/occt-import-js.js'),
  '/wasm/occt-import-js.wasm': fromRoot('./node_modules/occt-import-js/dist/occt-import-js.wasm'),
});

// Classic workers served beside the library scripts they load with importScripts, written as
// modules (sharing the viewer's worker-side code) and bundled into one plain script each.
export const CLASSIC_WORKERS = Object.freeze({
  '/wasm/occt-worker.js': fromRoot('./viewer/workers/occt-worker.js'),
});

/** The classic script of a module worker source: its imports bundled into one function scope. */
export async function bundleClassicWorker(entry) {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    root: dirname(entry),
    publicDir: false,
    build: {
      write: false,
      minify: false,
      target: 'es2022',
      lib: { entry, formats: ['iife'], name: 'worker', fileName: () => 'worker.js' },
    },
  });
  return (Array.isArray(result) ? result[0] : result).output[0].code;
}

export function decoderFiles() {
  return {
    name: 'kestrune-decoder-files',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const url = (request.url ?? '').split('?')[0];
        const worker = CLASSIC_WORKERS[url];
        if (worker) {
          bundleClassicWorker(worker).then((code) => {
            response.setHeader('Content-Type', 'text/javascript');
            response.end(code);
          }, next);
          return;
        }
        const file = DECODER_FILES[url];
        if (!file) return next();
        response.setHeader('Content-Type', file.endsWith('.wasm') ? 'application/wasm' : 'text/javascript');
        createReadStream(file).pipe(response);
      });
    },
    async generateBundle() {
      for (const [url, file] of Object.entries(DECODER_FILES)) {
        this.emitFile({ type: 'asset', fileName: url.slice(1), source: readFileSync(file) });
      }
      for (const [url, entry] of Object.entries(CLASSIC_WORKERS)) {
        this.emitFile({ type: 'asset', fileName: url.slice(1), source: await bundleClassicWorker(entry) });
      }
    },
  };
}

// The geometry kernel scripts/build compiles before the viewer (KESTRUNE_KERNEL_WASM names
// it); viewer/kernel/wasm-url.js imports it by this name, so it lands hashed among the assets.
const KERNEL_WASM = process.env.KESTRUNE_KERNEL_WASM ?? fromRoot('./build/wasm/kernel.wasm');

// The viewer is built into one folder that the host embeds at build time
// (scripts/build passes the build folder's own viewer/ as --outDir).
export default defineConfig({
  root: fileURLToPath(new URL('./viewer', import.meta.url)),
  base: './',
  publicDir: false,
  resolve: { alias: [{ find: /^kestrune-kernel\.wasm(?=\?|$)/, replacement: KERNEL_WASM }] },
  build: {
    outDir: fileURLToPath(new URL('./build/viewer', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
  worker: { format: 'es' },
  plugins: [decoderFiles()],
});
