// Serves the files the build puts under /wasm/ (the table of vite.config.js) straight from their
// sources, since the test dev server runs without the project's Vite plugins.
import { readFile } from 'node:fs/promises';
import { DECODER_FILES } from '../../vite.config.js';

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
    const file = DECODER_FILES[pathname];
    if (!file) return route.fulfill({ status: 404, body: 'not found' });
    const contentType = file.endsWith('.wasm') ? 'application/wasm' : 'text/javascript';
    return route.fulfill({ body: await readFile(file), contentType });
  });
  return requested;
}
