// Serves the files the build puts under /wasm/ (the tables of vite.config.js) from their sources,
// the classic workers bundled as the build bundles them, so a test may answer any one itself.
import { readFile } from 'node:fs/promises';
import { CLASSIC_WORKERS, DECODER_FILES, bundleClassicWorker } from '../../vite.config.js';

/**
 * Routes /wasm/… requests of the page; `overrides(name)` may answer one itself with fulfil
 * options, by file name. Returns the list of requested file names, in order.
 */
export async function routeCadWasm(page, overrides = () => null) {
  const requested = [];
  await page.route(/^https?:\/\/[^/]+\/wasm\//, async (route) => {
    const { pathname } = new URL(route.request().url());
    const name = pathname.split('/').pop();
    requested.push(name);
    const answer = overrides(name);
    if (answer) return route.fulfill(answer);
    if (CLASSIC_WORKERS[pathname]) {
      return route.fulfill({ body: await bundleClassicWorker(CLASSIC_WORKERS[pathname]), contentType: 'text/javascript' });
    }
    const file = DECODER_FILES[pathname];
    if (!file) return route.fulfill({ status: 404, body: 'not found' });
    const contentType = file.endsWith('.wasm') ? 'application/wasm' : 'text/javascript';
    return route.fulfill({ body: await readFile(file), contentType });
  });
  return requested;
}
