// STL bytes checked before the library reader sees them: a binary file whose size does not
// match its triangle count (the reader would take it for text, or run out of memory) keeps
// its complete triangles, an ASCII file cut short keeps its complete facets, and a file that is
// neither says so in Russian.
import { UserFacingError } from '../base/user-facing-error.js';

const HEADER = 84;
const TRIANGLE = 50;

export const stlTruncatedWarning = (read, total) => `Файл обрезан: прочитано ${read} из ${total} треугольников.`;
export const stlAsciiTruncatedWarning = (read) => `Файл обрезан: прочитано ${read} треугольников, конец файла потерян.`;
export const stlTooShortMessage = (expected, size) => `Файл STL обрезан: ожидалось ${expected} байт, в файле ${size}.`;
export const STL_NOT_STL_MESSAGE = 'Файл не является STL: в нём нет ни двоичных треугольников, ни текста «solid … facet».';
export const STL_NO_FACET_MESSAGE = 'Файл STL обрезан: в нём нет ни одной полной грани.';

const latin1 = new TextDecoder('latin1');

/** True when the bytes after the header hold no zero byte: text, where binary triangles have zeros. */
function looksLikeText(view) {
  const sample = view.subarray(Math.min(HEADER, view.length), Math.min(view.length, HEADER + 600));
  if (sample.length === 0) return !view.subarray(0, Math.min(view.length, 600)).includes(0);
  return !sample.includes(0);
}

const isAsciiStl = (view) => /^\s*solid\b[\s\S]*?\b(end)?(facet|solid)\b/.test(latin1.decode(view.subarray(0, Math.min(view.length, 4096)))
  .replace(/^\uFEFF|^\u00EF\u00BB\u00BF/, ''));

/**
 * Checks the bytes of an STL file: resolves { bytes, warning } with the bytes the reader
 * should get (the same buffer when nothing is wrong) and a warning text or null.
 */
export function prepareStl(buffer) {
  const view = new Uint8Array(buffer);
  const size = view.length;
  if (size >= HEADER) {
    const count = new DataView(buffer).getUint32(80, true);
    if (HEADER + TRIANGLE * count === size) return { bytes: buffer, warning: null };
  }
  if (isAsciiStl(view)) {
    const text = latin1.decode(view);
    const cut = text.lastIndexOf('endfacet');
    if (/\bendsolid\b/.test(text.slice(Math.max(0, cut)))) return { bytes: buffer, warning: null };
    if (cut < 0) throw new UserFacingError(STL_NO_FACET_MESSAGE);
    const kept = text.slice(0, cut + 'endfacet'.length);
    const facets = (kept.match(/\bendfacet\b/g) ?? []).length;
    const repaired = new Uint8Array(kept.length + 10);
    for (let i = 0; i < kept.length; i++) repaired[i] = kept.charCodeAt(i);
    repaired.set([10, 101, 110, 100, 115, 111, 108, 105, 100, 10], kept.length); // "\nendsolid\n"
    return { bytes: repaired.buffer, warning: stlAsciiTruncatedWarning(facets) };
  }
  if (size > 0 && looksLikeText(view)) throw new UserFacingError(STL_NOT_STL_MESSAGE);
  if (size < HEADER + TRIANGLE) throw new UserFacingError(stlTooShortMessage(size < HEADER ? HEADER : HEADER + TRIANGLE, size));
  const count = new DataView(buffer).getUint32(80, true);
  const expected = HEADER + TRIANGLE * count;
  const whole = Math.floor((size - HEADER) / TRIANGLE);
  const read = Math.min(count, whole);
  if (read === 0) throw new UserFacingError(stlTooShortMessage(expected, size));
  const bytes = view.slice(0, HEADER + TRIANGLE * read);
  new DataView(bytes.buffer).setUint32(80, read, true);
  return { bytes: bytes.buffer, warning: size < expected ? stlTruncatedWarning(read, count) : null };
}
