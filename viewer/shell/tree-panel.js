// The model tree panel ("tree-container"): rows with indent, chevron, kind icon, name, compact
// triangle count and the isolate and visibility actions. Only the rows inside the scrolled
// window are in the document (the list itself is a flat array), so trees of tens of thousands
// of nodes stay responsive. Names are set as text, never as markup.
import { compactCount } from '../core/model-tree.js';
import { indexTree, listTreeRows, normalizeFilter } from './tree-rows.js';

export const TREE_ROW_HEIGHT = 24;
const OVERSCAN_ROWS = 8;
const FALLBACK_VIEW_ROWS = 60;
const EMPTY_TEXT = 'Откройте 3D или CAD модель, чтобы увидеть структуру деталей и сборок.';
const KIND_ICONS = Object.freeze({ group: '☰', points: '⁘', mesh: '▣', line: '▣' });

function element(doc, tag, className, text) {
  const el = doc.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

export class ModelTreePanel {
  /**
   * @param {HTMLElement} container
   * @param {{ onSelect: (uuid: string) => void, onFocus: (uuid: string) => void,
   *   onToggleVisible: (uuid: string, visible: boolean) => void, onIsolate: (uuid: string) => void }} handlers
   */
  constructor(container, handlers) {
    this.container = container;
    this.doc = container.ownerDocument;
    this.handlers = handlers;
    this.index = indexTree([]);
    this.collapsed = new Set();
    this.selectedUuid = null;
    this.filter = '';
    this.rows = [];
    this.scheduled = false;
    this.spacer = element(this.doc, 'div', 'tree-spacer');
    this.window = element(this.doc, 'div', 'tree-window');
    this.spacer.appendChild(this.window);
    container.addEventListener('scroll', () => this.scheduleWindow());
    container.addEventListener('click', (event) => this.onClick(event));
    container.addEventListener('dblclick', (event) => this.onDoubleClick(event));
    this.render();
  }

  setTree(nodes) {
    this.index = indexTree(Array.isArray(nodes) ? nodes : []);
    this.render();
  }

  setSelected(uuid) {
    this.selectedUuid = uuid ?? null;
    const at = this.rows.findIndex((row) => row.node.uuid === this.selectedUuid);
    if (at >= 0) this.scrollRowIntoView(at);
    this.renderWindow();
  }

  setFilter(text) {
    this.filter = normalizeFilter(text);
    this.render();
  }

  /** Lists the rows again and draws the scrolled window of them. */
  render() {
    this.rows = listTreeRows(this.index, this.collapsed, this.filter);
    if (this.index.nodes.length === 0) {
      this.container.replaceChildren(element(this.doc, 'div', 'tree-empty', EMPTY_TEXT));
      return;
    }
    if (this.spacer.parentNode !== this.container) this.container.replaceChildren(this.spacer);
    this.spacer.style.height = `${this.rows.length * TREE_ROW_HEIGHT}px`;
    this.renderWindow();
  }

  scheduleWindow() {
    if (this.scheduled) return;
    this.scheduled = true;
    this.doc.defaultView.requestAnimationFrame(() => {
      this.scheduled = false;
      this.renderWindow(false);
    });
  }

  scrollRowIntoView(at) {
    const top = at * TREE_ROW_HEIGHT;
    const height = this.container.clientHeight;
    if (top < this.container.scrollTop) this.container.scrollTop = top;
    else if (height > 0 && top + TREE_ROW_HEIGHT > this.container.scrollTop + height) {
      this.container.scrollTop = top + TREE_ROW_HEIGHT - height;
    }
  }

  /**
   * Draws the rows that are (nearly) in view. A scroll that keeps the same range of rows
   * (`force` false) leaves the drawn rows as they are.
   */
  renderWindow(force = true) {
    if (this.spacer.parentNode !== this.container) return;
    const viewRows = Math.ceil(this.container.clientHeight / TREE_ROW_HEIGHT) || FALLBACK_VIEW_ROWS;
    const span = viewRows + 2 * OVERSCAN_ROWS;
    const fromScroll = Math.floor(this.container.scrollTop / TREE_ROW_HEIGHT) - OVERSCAN_ROWS;
    // A list that just got shorter may still be scrolled past its end.
    const first = Math.max(0, Math.min(fromScroll, this.rows.length - span));
    const last = Math.min(this.rows.length, first + span);
    if (!force && this.drawnRange?.[0] === first && this.drawnRange?.[1] === last) return;
    this.drawnRange = [first, last];
    this.window.style.transform = `translateY(${first * TREE_ROW_HEIGHT}px)`;
    const rowElements = [];
    for (let i = first; i < last; i++) rowElements.push(this.rowElement(this.rows[i], i));
    this.window.replaceChildren(...rowElements);
  }

  rowElement({ node, depth, hasChildren, collapsed }, at) {
    const doc = this.doc;
    const row = element(doc, 'div', 'tree-row');
    row.classList.toggle('selected', node.uuid === this.selectedUuid);
    row.classList.toggle('hidden-node', !node.visible);
    row.style.paddingLeft = `${6 + 14 * depth}px`;
    row.dataset.row = String(at);
    row.appendChild(element(doc, 'button', 'tree-chevron', hasChildren ? (collapsed ? '▸' : '▾') : ''));
    row.appendChild(element(doc, 'span', `tree-icon kind-${node.kind}`, KIND_ICONS[node.kind]));
    const label = element(doc, 'span', 'tree-label', node.name);
    label.title = node.name;
    row.appendChild(label);
    if (node.triangles > 0) {
      const count = element(doc, 'span', 'tree-tris', compactCount(node.triangles));
      count.title = `Треугольников: ${node.triangles}`;
      row.appendChild(count);
    }
    const actions = element(doc, 'span', 'tree-actions');
    const isolate = element(doc, 'button', 'tree-action', '◎');
    isolate.title = 'Изолировать деталь';
    isolate.dataset.action = 'isolate';
    const visibility = element(doc, 'button', 'tree-action', node.visible ? '👁' : '⊘');
    visibility.title = node.visible ? 'Скрыть' : 'Показать';
    visibility.dataset.action = 'visibility';
    actions.append(isolate, visibility);
    row.appendChild(actions);
    return row;
  }

  rowOf(event) {
    const rowElement = event.target.closest?.('.tree-row');
    return rowElement ? this.rows[Number(rowElement.dataset.row)] ?? null : null;
  }

  onClick(event) {
    const row = this.rowOf(event);
    if (!row) return;
    const { uuid } = row.node;
    if (event.target.closest('.tree-chevron')) {
      // While filtering every matching branch is open; collapsing waits for the filter to clear.
      if (!row.hasChildren || this.filter) return;
      if (!this.collapsed.delete(uuid)) this.collapsed.add(uuid);
      this.render();
      return;
    }
    const action = event.target.closest('.tree-action')?.dataset.action;
    if (action === 'isolate') this.handlers.onIsolate(uuid);
    else if (action === 'visibility') this.handlers.onToggleVisible(uuid, !row.node.visible);
    else this.handlers.onSelect(uuid);
  }

  onDoubleClick(event) {
    const row = this.rowOf(event);
    if (!row || event.target.closest('.tree-chevron, .tree-action')) return;
    this.handlers.onFocus(row.node.uuid);
  }
}
