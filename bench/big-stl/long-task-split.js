// What a page's long tasks were made of: a script for the page (run before its own) that records
// the long tasks, times its WebGL and canvas read-back calls by kind and notes every big draw
// call, and the summary that splits each long task into those kinds and the rest. In Chromium
// the drawing itself runs in the GPU process; the interface thread waits for it when the canvas
// is handed to the compositor at the end of the task (software compositing reads it back), so
// a task that issued big draws and waited outside any call counts as drawing.

/** Runs in the page: fills `window.__longTaskRecord` ({ tasks, calls, take() }). */
export function INSTRUMENT_PAGE() {
  const KINDS = {
    upload: ['bufferData', 'bufferSubData', 'texImage2D', 'texSubImage2D', 'texImage3D', 'texSubImage3D',
      'texStorage2D', 'texStorage3D', 'compressedTexImage2D', 'generateMipmap'],
    draw: ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced', 'drawRangeElements',
      'clear', 'blitFramebuffer'],
    wait: ['finish', 'readPixels', 'getError', 'clientWaitSync', 'getBufferSubData'],
    compile: ['compileShader', 'linkProgram', 'getProgramParameter', 'getShaderParameter', 'getProgramInfoLog',
      'getShaderInfoLog', 'getUniformLocation', 'getActiveUniform', 'getActiveAttrib', 'getAttribLocation'],
  };
  const tasks = [];
  const calls = [];
  // Vertices a draw call processes: the count argument of drawArrays and drawElements.
  const VERTEX_COUNT = { drawArrays: 2, drawElements: 1, drawArraysInstanced: 2, drawElementsInstanced: 1, drawRangeElements: 3 };
  const BIG_DRAW = 30000;
  const wrap = (proto, name, kind) => {
    const original = proto?.[name];
    if (typeof original !== 'function') return;
    proto[name] = function timed(...args) {
      const start = performance.now();
      try {
        return original.apply(this, args);
      } finally {
        const duration = performance.now() - start;
        const vertices = name in VERTEX_COUNT ? args[VERTEX_COUNT[name]] : 0;
        if (duration >= 0.5 || vertices >= BIG_DRAW) calls.push({ kind, name, start, duration, vertices });
      }
    };
  };
  for (const proto of [globalThis.WebGL2RenderingContext?.prototype, globalThis.WebGLRenderingContext?.prototype]) {
    for (const [kind, names] of Object.entries(KINDS)) for (const name of names) wrap(proto, name, kind);
  }
  // Reading a WebGL canvas back into a 2D canvas or an image waits for its drawing too.
  wrap(globalThis.CanvasRenderingContext2D?.prototype, 'drawImage', 'wait');
  wrap(globalThis.HTMLCanvasElement?.prototype, 'toDataURL', 'wait');
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) tasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
  window.__longTaskRecord = { tasks, calls, take: () => ({ tasks: tasks.slice(), calls: calls.slice() }) };
}

/**
 * `record` from the page, `marks` { open, shown, orbit, end } in page time: the long tasks of
 * each phase (loading until the model is shown, the frames after it, the orbit and its settling),
 * longest first, each { at (ms after the open), duration, split: { upload, draw, wait, compile,
 * other }, vertices (drawn by its big draw calls), kind: 'upload' when uploads took half of it,
 * else 'drawing' when it drew big draws, else its largest part }.
 */
export function summarize({ tasks, calls }, marks) {
  const phases = { load: [], 'after shown': [], orbit: [] };
  for (const task of tasks) {
    if (task.start + task.duration < marks.open) continue;
    const split = { upload: 0, draw: 0, wait: 0, compile: 0, other: 0 };
    const end = task.start + task.duration;
    let vertices = 0;
    for (const call of calls) {
      const overlap = Math.min(end, call.start + call.duration) - Math.max(task.start, call.start);
      if (overlap > 0) split[call.kind] += overlap;
      if (call.start >= task.start && call.start < end) vertices += call.vertices;
    }
    split.other = Math.max(0, task.duration - split.upload - split.draw - split.wait - split.compile);
    let kind = Object.entries(split).sort((a, b) => b[1] - a[1])[0][0];
    if (split.upload >= task.duration / 2) kind = 'upload';
    else if (vertices > 0) kind = 'drawing';
    const phase = task.start < marks.shown ? 'load' : task.start < marks.orbit ? 'after shown' : 'orbit';
    phases[phase].push({ at: task.start - marks.open, duration: task.duration, split, vertices, kind });
  }
  for (const list of Object.values(phases)) list.sort((a, b) => b.duration - a.duration);
  return { phases };
}
