import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

// The viewer is built into one folder that the host embeds at build time
// (scripts/build passes the build folder's own viewer/ as --outDir).
export default defineConfig({
  root: fileURLToPath(new URL('./viewer', import.meta.url)),
  base: './',
  publicDir: false,
  build: {
    outDir: fileURLToPath(new URL('./build/viewer', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
  worker: { format: 'es' },
});
