// Binary DXF: the "AutoCAD Binary DXF" sentinel, then group codes (one byte before R13, two
// bytes from R13 on) each followed by its value in the binary form its code range calls for.
// The pairs come out as the text reader gives them: codes and value texts.

const SENTINEL = 'AutoCAD Binary DXF\r\n\x1a\0';

export function isBinaryDxf(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (view.length < SENTINEL.length) return false;
  for (let i = 0; i < SENTINEL.length; i++) if (view[i] !== SENTINEL.charCodeAt(i)) return false;
  return true;
}

const inRanges = (code, ranges) => ranges.some(([from, to]) => code >= from && code <= to);
const DOUBLE = [[10, 59], [110, 149], [210, 239], [460, 469], [1010, 1059]];
const INT16 = [[60, 79], [170, 179], [270, 289], [370, 389], [400, 409], [1060, 1070]];
const INT32 = [[90, 99], [420, 429], [440, 459], [1071, 1071]];
const INT64 = [[160, 169]];
const BOOL = [[290, 299]];
const CHUNK = [[310, 319], [1004, 1004]];

/** The value kind of a group code: double, int16, int32, int64, bool, chunk or text. */
function valueKind(code) {
  if (inRanges(code, DOUBLE)) return 'double';
  if (inRanges(code, INT16)) return 'int16';
  if (inRanges(code, INT32)) return 'int32';
  if (inRanges(code, INT64)) return 'int64';
  if (inRanges(code, BOOL)) return 'bool';
  if (inRanges(code, CHUNK)) return 'chunk';
  return 'text';
}

/**
 * The first group of every DXF is (0, "SECTION"): with one-byte codes its text starts right
 * after the sentinel's code byte, with two-byte codes one byte later.
 */
const usesShortCodes = (view) => view[SENTINEL.length + 1] === 0x53; // "S"

/**
 * Group pairs of a binary DXF as { codes, values, count }. Strings are read as UTF-8 where they
 * decode and as Latin-1 otherwise; a value cut off by the end of the file ends the pairs.
 */
export function readBinaryPairs(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const data = new DataView(view.buffer, view.byteOffset, view.byteLength);
  const utf8 = new TextDecoder('utf-8', { fatal: true });
  const latin1 = new TextDecoder('latin1');
  const shortCodes = usesShortCodes(view);
  const codes = [];
  const values = [];
  const end = view.length;
  let at = SENTINEL.length;
  while (at < end) {
    let code;
    if (shortCodes) {
      code = view[at];
      at += 1;
      if (code === 255) {
        if (at + 2 > end) break;
        code = data.getInt16(at, true);
        at += 2;
      }
    } else {
      if (at + 2 > end) break;
      code = data.getInt16(at, true);
      at += 2;
    }
    const kind = valueKind(code);
    let value;
    if (kind === 'text') {
      let stop = at;
      while (stop < end && view[stop] !== 0) stop++;
      if (stop >= end) break;
      const raw = view.subarray(at, stop);
      try {
        value = utf8.decode(raw);
      } catch {
        value = latin1.decode(raw);
      }
      at = stop + 1;
    } else if (kind === 'chunk') {
      if (at >= end) break;
      const length = view[at];
      if (at + 1 + length > end) break;
      value = '';
      at += 1 + length;
    } else {
      const size = { double: 8, int16: 2, int32: 4, int64: 8, bool: 1 }[kind];
      if (at + size > end) break;
      if (kind === 'double') value = String(data.getFloat64(at, true));
      else if (kind === 'int16') value = String(data.getInt16(at, true));
      else if (kind === 'int32') value = String(data.getInt32(at, true));
      else if (kind === 'int64') value = String(data.getBigInt64(at, true));
      else value = String(view[at]);
      at += size;
    }
    codes.push(code);
    values.push(value);
  }
  return { codes: Int32Array.from(codes), values, count: codes.length };
}
