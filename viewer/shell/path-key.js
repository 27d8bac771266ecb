// When two paths name the same file: Windows file names ignore case, Linux ones do not
// (/a/part.stl and /a/PART.STL are two files there).

/** The text two paths of the same file share on `platform` ("windows", "linux" or null). */
export const pathKey = (path, platform) => (platform === 'windows' ? String(path).toLowerCase() : String(path));

export const samePath = (a, b, platform) => pathKey(a, platform) === pathKey(b, platform);
