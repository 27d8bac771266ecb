// The ordered list of passes one frame is drawn with. Features add their pass (section caps,
// ambient occlusion, the second half of the split view, overlays) and remove it again; passes run
// by ascending `order`, passes of equal order in the order they were added.

/** Where the built-in kinds of pass stand; a feature picks its slot from these. */
export const PASS_ORDER = Object.freeze({
  scene: 0,
  occlusion: 100,
  sectionCaps: 200,
  splitView: 300,
  overlays: 400,
});

export class RenderPassList {
  /** `onChange()` runs whenever a pass is added or removed (the frame must be drawn again). */
  constructor({ onChange = () => {} } = {}) {
    this.passes = [];
    this.added = 0;
    this.onChange = onChange;
  }

  /**
   * Adds `{ id, order, render(frame) }`; returns the function that removes this very pass (a
   * later pass of the same id stays). An id that is already in the list is a programming error.
   */
  add({ id, order, render }) {
    if (typeof id !== 'string' || id === '') throw new TypeError('Проход отрисовки должен иметь имя.');
    if (!Number.isFinite(order)) throw new TypeError(`Проход отрисовки «${id}»: порядок должен быть числом.`);
    if (typeof render !== 'function') throw new TypeError(`Проход отрисовки «${id}»: нужна функция render.`);
    if (this.has(id)) throw new TypeError(`Проход отрисовки «${id}» уже добавлен.`);
    const pass = { id, order, render, sequence: this.added++ };
    this.passes.push(pass);
    this.passes.sort((a, b) => a.order - b.order || a.sequence - b.sequence);
    this.onChange();
    return () => {
      const index = this.passes.indexOf(pass);
      if (index < 0) return;
      this.passes.splice(index, 1);
      this.onChange();
    };
  }

  /** Removes the pass named `id`; true when there was one. */
  remove(id) {
    const index = this.passes.findIndex((pass) => pass.id === id);
    if (index < 0) return false;
    this.passes.splice(index, 1);
    this.onChange();
    return true;
  }

  has(id) {
    return this.passes.some((pass) => pass.id === id);
  }

  ids() {
    return this.passes.map((pass) => pass.id);
  }

  /** Runs every pass in order with the same frame record; `except` names one to leave out. */
  run(frame, { except = null } = {}) {
    for (const pass of this.passes) if (pass.id !== except) pass.render(frame);
  }
}
