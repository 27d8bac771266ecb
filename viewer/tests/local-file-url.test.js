import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { localFileUrl, posixPathToUrl, windowsPathToUrl } from '../loading/local-file-url.js';

afterEach(() => {
  delete globalThis.__KESTRUNE_INTERNALS__;
});

const WINDOWS_PREFIX = 'http://localfile.localhost/';

test('Windows paths map to the drive and unc forms', () => {
  const cases = [
    ['C:\\Users\\a b\\model.STL', 'drive/C/Users/a%20b/model.STL'],
    ['c:/Users//x.stl', 'drive/C/Users/x.stl'],
    ['D:', 'drive/D/'],
    ['e:model.obj', 'drive/E/model.obj'],
    ['\\\\?\\C:\\long\\path.obj', 'drive/C/long/path.obj'],
    ['\\\\?\\UNC\\server\\share\\dir\\f.glb', 'unc/server/share/dir/f.glb'],
    ['\\\\?\\unc\\server\\share\\f.glb', 'unc/server/share/f.glb'],
    ['\\\\server\\share\\\\f.glb', 'unc/server/share/f.glb'],
    ['\\Users\\a.stl', 'drive/C/Users/a.stl'],
    ['relative\\a.stl', 'drive/C/relative/a.stl'],
    ['C:\\Модели\\#1 50%?.stl', 'drive/C/%D0%9C%D0%BE%D0%B4%D0%B5%D0%BB%D0%B8/%231%2050%25%3F.stl'],
    ['C:\\a\uD800b.stl', 'drive/C/a%EF%BF%BDb.stl'], // a lone surrogate must not throw
  ];
  for (const [path, rest] of cases) {
    assert.equal(windowsPathToUrl(path, WINDOWS_PREFIX), WINDOWS_PREFIX + rest, path);
  }
  assert.equal(windowsPathToUrl('C:\\x.stl', 'localfile://localhost'), 'localfile://localhost/drive/C/x.stl');
});

test('POSIX paths map to the posix form, one encoded piece per component', () => {
  const prefix = 'localfile://localhost';
  const cases = [
    ['/home/u/Деталь 1.stl', 'posix/home/u/%D0%94%D0%B5%D1%82%D0%B0%D0%BB%D1%8C%201.stl'],
    ['/home/u/a\\b?#.stl', 'posix/home/u/a%5Cb%3F%23.stl'],
    ['//double//slashes/', 'posix/double/slashes'],
  ];
  for (const [path, rest] of cases) assert.equal(posixPathToUrl(path, prefix), `${prefix}/${rest}`, path);
  assert.equal(posixPathToUrl('/a.stl', `${prefix}/`), `${prefix}/posix/a.stl`);
});

test('localFileUrl follows the host platform and prefix, and is null without the host', () => {
  assert.equal(localFileUrl('/m/a.stl'), null);
  globalThis.__KESTRUNE_INTERNALS__ = { platform: 'linux', fileUrlPrefix: 'localfile://localhost' };
  assert.equal(localFileUrl('/m/a b.stl'), 'localfile://localhost/posix/m/a%20b.stl');
  globalThis.__KESTRUNE_INTERNALS__ = { platform: 'windows', fileUrlPrefix: WINDOWS_PREFIX };
  assert.equal(localFileUrl('C:\\m\\a.stl'), `${WINDOWS_PREFIX}drive/C/m/a.stl`);
});
