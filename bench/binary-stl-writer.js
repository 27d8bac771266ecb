// Writes a binary STL of a known triangle count in chunks, so benchmark files of hundreds of
// megabytes are generated without holding them in memory.
import { closeSync, openSync, writeSync } from 'node:fs';

const TRI_BYTES = 50;
const CHUNK_TRIANGLES = 100000;

/**
 * Writes `triangles` facets to `path`: `generate(facet)` calls facet(values) once per facet
 * with 12 numbers (normal, then three corners). Throws when the count differs from the
 * header's. Returns the file's size in bytes.
 */
export function writeBinaryStl(path, triangles, title, generate) {
  const fd = openSync(path, 'w');
  try {
    const header = Buffer.alloc(84);
    header.write(title, 0, 'ascii');
    header.writeUInt32LE(triangles, 80);
    writeSync(fd, header);
    const chunk = Buffer.alloc(CHUNK_TRIANGLES * TRI_BYTES);
    let filled = 0;
    let written = 0;
    generate((values) => {
      const o = filled * TRI_BYTES;
      for (let k = 0; k < 12; k += 1) chunk.writeFloatLE(values[k], o + 4 * k);
      chunk.writeUInt16LE(0, o + 48);
      filled += 1;
      written += 1;
      if (filled === CHUNK_TRIANGLES) {
        writeSync(fd, chunk, 0, filled * TRI_BYTES);
        filled = 0;
      }
    });
    if (filled > 0) writeSync(fd, chunk, 0, filled * TRI_BYTES);
    if (written !== triangles) throw new Error(`wrote ${written} triangles, header says ${triangles}`);
    return 84 + triangles * TRI_BYTES;
  } finally {
    closeSync(fd);
  }
}
