// Watches an X display by repeated `xwd` captures (24 or 32 bits per pixel): each capture becomes a small grey-level
// signature, and the time a window reached its final picture is the first capture of the run of
// captures that stay like the last one.
import { execFile } from 'node:child_process';

const GRID_W = 96;
const GRID_H = 60;
const CELL_TOLERANCE = 10;     // grey levels a cell may move and still count as unchanged
const CHANGED_CELLS_SAME = 0.01;  // fraction of changed cells two signatures may differ by

function captureXwd(display) {
  return new Promise((resolve, reject) => {
    execFile('xwd', ['-root', '-silent'], { env: { ...process.env, DISPLAY: display }, encoding: 'buffer', maxBuffer: 64 << 20 },
      (error, stdout) => (error ? reject(error) : resolve(stdout)));
  });
}

/** Grey-level averages over a GRID_W × GRID_H grid of a 24/32-bit XWD dump. */
export function signatureOf(xwd) {
  const u32 = (at) => xwd.readUInt32BE(at);
  const headerSize = u32(0);
  const width = u32(16);
  const height = u32(20);
  const byteOrder = u32(28);
  const bitsPerPixel = u32(44);
  const bytesPerLine = u32(48);
  const ncolors = u32(76);
  if (bitsPerPixel !== 32 && bitsPerPixel !== 24) throw new Error(`xwd: ${bitsPerPixel} bits per pixel is not handled`);
  const step = bitsPerPixel / 8;
  const data = headerSize + ncolors * 12;
  const sums = new Float64Array(GRID_W * GRID_H);
  const counts = new Uint32Array(GRID_W * GRID_H);
  // Every second pixel of every second row is plenty for a coarse signature.
  for (let y = 0; y < height; y += 2) {
    const gy = Math.min(GRID_H - 1, Math.floor((y * GRID_H) / height));
    const row = data + y * bytesPerLine;
    for (let x = 0; x < width; x += 2) {
      const p = row + x * step;
      const [r, g, b] = byteOrder === 0 ? [xwd[p + 2], xwd[p + 1], xwd[p]] : [xwd[p + step - 3], xwd[p + step - 2], xwd[p + step - 1]];
      const cell = gy * GRID_W + Math.min(GRID_W - 1, Math.floor((x * GRID_W) / width));
      sums[cell] += 0.299 * r + 0.587 * g + 0.114 * b;
      counts[cell] += 1;
    }
  }
  const grey = new Uint8Array(GRID_W * GRID_H);
  for (let i = 0; i < grey.length; i += 1) grey[i] = counts[i] ? Math.round(sums[i] / counts[i]) : 0;
  return grey;
}

export function sameSignature(a, b) {
  let changed = 0;
  for (let i = 0; i < a.length; i += 1) if (Math.abs(a[i] - b[i]) > CELL_TOLERANCE) changed += 1;
  return changed <= CHANGED_CELLS_SAME * a.length;
}

const isBlank = (s) => s.every((v) => v === s[0]);

/**
 * Captures `display` until its picture has stayed the same for `stableMs` (and is not one flat
 * colour), or `timeoutMs` passed. `t0` is the performance.now() the timing counts from.
 * Resolves { finalMs, stable, captures } where finalMs is the middle of the first capture of
 * the final run of like captures.
 */
export async function watchUntilStable(display, t0, { stableMs = 5000, timeoutMs = 120000, shouldStop = () => false } = {}) {
  const shots = [];
  for (;;) {
    const start = performance.now();
    let signature;
    try {
      signature = signatureOf(await captureXwd(display));
    } catch {
      signature = null;
    }
    const end = performance.now();
    if (signature) shots.push({ ms: (start + end) / 2 - t0, signature });
    const last = shots.at(-1);
    if (last && !isBlank(last.signature)) {
      let first = shots.length - 1;
      while (first > 0 && sameSignature(shots[first - 1].signature, last.signature)) first -= 1;
      if (last.ms - shots[first].ms >= stableMs) return { finalMs: shots[first].ms, stable: true, captures: shots.length };
    }
    if (end - t0 > timeoutMs || shouldStop()) {
      return { finalMs: last?.ms ?? NaN, stable: false, captures: shots.length };
    }
  }
}
