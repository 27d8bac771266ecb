// Text of model files in the encoding their first bytes name: a UTF-16 LE/BE or UTF-8 byte
// order mark (or an XML declaration written in UTF-16 without one); UTF-8 otherwise.

/** The encoding the first bytes announce and the length of the mark to skip. */
export function detectEncoding(bytes) {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf) return { encoding: 'utf-8', mark: 3 };
  if (b[0] === 0xff && b[1] === 0xfe) return { encoding: 'utf-16le', mark: 2 };
  if (b[0] === 0xfe && b[1] === 0xff) return { encoding: 'utf-16be', mark: 2 };
  if (b[0] === 0x3c && b[1] === 0 && b[2] === 0x3f && b[3] === 0) return { encoding: 'utf-16le', mark: 0 };
  if (b[0] === 0 && b[1] === 0x3c && b[2] === 0 && b[3] === 0x3f) return { encoding: 'utf-16be', mark: 0 };
  return { encoding: 'utf-8', mark: 0 };
}

/** The file's bytes (ArrayBuffer or view) as text; bytes that do not decode become U+FFFD. */
export function decodeText(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const { encoding, mark } = detectEncoding(view);
  return new TextDecoder(encoding, { ignoreBOM: true }).decode(view.subarray(mark));
}

/**
 * The bytes of a file whose header is text and whose body may be binary (PLY), with the header
 * in plain UTF-8: a UTF-8 mark is dropped; a UTF-16 file is re-encoded whole when `isTextBody`
 * says so of its header, else up to and including the line `endMarker`, the bytes after it
 * kept as they are. Files without a mark come back unchanged.
 */
export function withUtf8Header(buffer, endMarker, isTextBody) {
  const view = new Uint8Array(buffer);
  const { encoding, mark } = detectEncoding(view);
  if (encoding === 'utf-8') return mark ? view.slice(mark).buffer : buffer;
  const unit = 2;
  const text = new TextDecoder(encoding, { ignoreBOM: true }).decode(view.subarray(mark));
  const at = text.indexOf(endMarker);
  if (at < 0 || isTextBody(text.slice(0, at))) return new TextEncoder().encode(text).buffer;
  let headerEnd = at + endMarker.length;
  if (text[headerEnd] === '\r') headerEnd += 1;
  if (text[headerEnd] === '\n') headerEnd += 1;
  const header = new TextEncoder().encode(text.slice(0, headerEnd));
  const body = view.subarray(mark + unit * headerEnd);
  const out = new Uint8Array(header.length + body.length);
  out.set(header);
  out.set(body, header.length);
  return out.buffer;
}
