// A loading test page with a stand-in host: its local-file URLs are served from the disk of
// the test machine and its commands are answered by a function of the caller.
import { existsSync } from 'node:fs';

export const LOCAL_FILES = '/__lf';

/**
 * Opens `path` with the stand-in host; `invoke(command, args)` answers host commands and
 * `resolve(file)` gives the file a local-file URL serves (the file itself by default, or null).
 * The page collects uncaught errors in `uncaught`.
 */
export async function openLoadingPage(browser, path, invoke, { resolve = (file) => (existsSync(file) ? file : null) } = {}) {
  const opened = await browser.open(path, { width: 320, height: 240 });
  opened.uncaught = [];
  opened.on('pageerror', (error) => opened.uncaught.push(String(error)));
  await opened.route(`${browser.base}${LOCAL_FILES}/**`, (route) => {
    const file = decodeURIComponent(new URL(route.request().url()).pathname.slice(`${LOCAL_FILES}/posix`.length));
    const served = resolve(file);
    if (served) return route.fulfill({ path: served });
    return route.fulfill({ status: 404, body: `File not found: ${file}` });
  });
  await opened.exposeFunction('__hostInvoke', invoke);
  await opened.evaluate((prefix) => {
    window.__KESTRUNE_INTERNALS__ = {
      platform: 'linux',
      fileUrlPrefix: location.origin + prefix,
      invoke: (command, args) => window.__hostInvoke(command, args),
      listen: () => () => {},
    };
  }, LOCAL_FILES);
  await opened.waitForFunction(() => window.loadingPageReady === true);
  return opened;
}
