// LightWave LWO2/LWO3 files whose layers name a parent that comes later in the file, or one
// that does not exist, as the layer reader needs them: layer blocks reordered so that every
// parent precedes its children, and parent links to missing layers dropped. Files whose
// layers are already in order are passed on as they are.

const ID_LENGTH = 4;

const idAt = (view, at) => String.fromCharCode(view[at], view[at + 1], view[at + 2], view[at + 3]);

/** Chunks of the FORM as { id, start, end } (end includes the pad byte); null when malformed. */
function chunksOf(view, data) {
  if (view.length < 12 || idAt(view, 0) !== 'FORM') return null;
  const format = idAt(view, 8);
  const wide = format === 'LWO3';
  if (format !== 'LWO2' && !wide) return null;
  const chunks = [];
  let at = 12;
  while (at + 8 <= view.length) {
    const size = data.getUint32(at + ID_LENGTH, false);
    const end = Math.min(view.length, at + 8 + size + (size % 2));
    chunks.push({ id: idAt(view, at), start: at, end, size });
    at = end;
  }
  return chunks;
}

/** A LAYR chunk's number, and its parent (null when it names none) with the field's offset. */
function readLayer(view, data, chunk) {
  const body = chunk.start + 8;
  const number = data.getUint16(body, false);
  let at = body + 16;
  while (at < chunk.start + 8 + chunk.size && view[at] !== 0) at++;
  at += 1;
  if ((at - body) % 2) at += 1;
  const hasParent = at + 2 <= body + chunk.size;
  return { number, parent: hasParent ? data.getUint16(at, false) : null, parentAt: hasParent ? at : -1 };
}

/** The bytes the LWO reader gets: the same buffer, or a copy with its layers in parent order. */
export function orderLwoLayers(buffer) {
  const view = new Uint8Array(buffer);
  const data = new DataView(buffer);
  const chunks = chunksOf(view, data);
  if (!chunks) return buffer;
  const firstLayer = chunks.findIndex((chunk) => chunk.id === 'LAYR');
  if (firstLayer < 0) return buffer;
  const blocks = [];
  for (let i = firstLayer; i < chunks.length; i++) {
    if (chunks[i].id === 'LAYR') blocks.push({ layer: readLayer(view, data, chunks[i]), layrChunk: chunks[i], chunks: [] });
    blocks[blocks.length - 1].chunks.push(chunks[i]);
  }
  const ordered = [];
  const placed = new Set();
  const place = (block, visiting) => {
    if (placed.has(block) || visiting.has(block)) return;
    visiting.add(block);
    const { parent } = block.layer;
    const parentBlock = parent === null ? undefined : blocks.find((other) => other.layer.number === parent);
    if (parentBlock) place(parentBlock, visiting);
    placed.add(block);
    ordered.push(block);
  };
  for (const block of blocks) place(block, new Set());
  const seen = new Set();
  const orphans = new Set();
  let changed = false;
  ordered.forEach((block, i) => {
    if (block !== blocks[i]) changed = true;
    const { parent } = block.layer;
    if (parent !== null && !seen.has(parent)) {
      orphans.add(block);
      changed = true;
    }
    seen.add(block.layer.number);
  });
  if (!changed) return buffer;
  const parts = [view.subarray(0, chunks[firstLayer].start)];
  for (const block of ordered) {
    for (const chunk of block.chunks) {
      if (chunk === block.layrChunk && orphans.has(block)) {
        // The parent field is the last of the chunk: without it the layer is a root.
        const size = block.layer.parentAt - (chunk.start + 8);
        const copy = view.slice(chunk.start, block.layer.parentAt + (size % 2));
        new DataView(copy.buffer).setUint32(4, size, false);
        parts.push(copy);
      } else {
        parts.push(view.subarray(chunk.start, chunk.end));
      }
    }
  }
  const total = parts.reduce((sum, part) => sum + part.length, 0);
  const out = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  new DataView(out.buffer).setUint32(4, total - 8, false);
  return out.buffer;
}
