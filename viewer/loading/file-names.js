// File name, extension and stem of a load, as every reader and caller sees them.

/** The dropped file's name, or the last component of the path, or "model". */
export function fileNameOf({ filePath, file }) {
  if (file && typeof file.name === 'string' && file.name) return file.name;
  const last = String(filePath ?? '').replace(/\\/g, '/').split('/').pop();
  return last || 'model';
}

/** Text after the last dot, lower-cased; a name without a dot is its own extension. */
export function extensionOf(fileName) {
  const dot = fileName.lastIndexOf('.');
  return (dot >= 0 ? fileName.slice(dot + 1) : fileName).toLowerCase();
}

/** The file name without its last extension. */
export function stemOf(fileName) {
  const dot = fileName.lastIndexOf('.');
  return dot >= 0 ? fileName.slice(0, dot) : fileName;
}
