// The model tree and the selection of the shown model: finding objects by uuid, hiding,
// showing and isolating parts, the selected object with its box in the viewport, and framing
// it. Each change of visibility reports a new tree.
import { Box3, Box3Helper } from 'three';
import { buildModelTree } from './model-tree.js';

const SELECTION_BOX_COLOR = 0x58A6FF;

const isGeometryObject = (object) => Boolean(object.isMesh || object.isPoints || object.isLine);

export class TreeSelection {
  /**
   * @param {object} context
   * @param {import('three').Group} context.helpersGroup gets the selection box
   * @param {() => import('three').Object3D | null} context.root the shown model
   * @param {(object: import('three').Object3D | null) => void} context.frame frames the object
   *   (the whole model for null) with animation
   * @param {() => void} [context.visibilityChanged] what depends on the shown parts starts over
   * @param {(name: string, payload: unknown) => void} context.emit
   */
  constructor({ helpersGroup, root, frame, visibilityChanged = () => {}, emit }) {
    Object.assign(this, { helpersGroup, root, frame, visibilityChanged, emit });
    this.selectedUuid = null;
    this.selectionBox = null;
  }

  findObjectByUuid(uuid) {
    const root = this.root();
    if (!root || typeof uuid !== 'string') return null;
    return root.getObjectByProperty('uuid', uuid) ?? null;
  }

  tree() {
    return buildModelTree(this.root());
  }

  publishTree() {
    const tree = this.tree();
    this.emit('tree', tree);
    return tree;
  }

  afterVisibilityChange() {
    this.visibilityChanged();
    this.publishTree();
  }

  setNodeVisibility(uuid, visible) {
    const object = this.findObjectByUuid(uuid);
    if (!object) return;
    object.visible = Boolean(visible);
    this.afterVisibilityChange();
  }

  /**
   * Shows exactly the object's geometry and what lies above and below it: every mesh, point
   * cloud and line outside it is hidden, every object on its branch is shown (a hidden group
   * holding it comes back), other groups keep their flag. The object is selected and framed.
   */
  isolateNode(uuid) {
    const object = this.findObjectByUuid(uuid);
    if (!object) return;
    const keep = new Set();
    object.traverse((o) => keep.add(o));
    for (let up = object.parent; up; up = up.parent) keep.add(up);
    this.root().traverse((o) => {
      if (keep.has(o)) o.visible = true;
      else if (isGeometryObject(o)) o.visible = false;
    });
    this.visibilityChanged();
    this.selectObject(uuid);
    this.frame(object);
    this.publishTree();
  }

  showAllNodes() {
    const root = this.root();
    if (!root) return;
    root.traverse((o) => { o.visible = true; });
    this.afterVisibilityChange();
  }

  /** Selects the object (null, or a uuid the model does not hold, clears); its box is taken once, now. */
  selectObject(uuid) {
    this.removeSelectionBox();
    const object = this.findObjectByUuid(uuid);
    this.selectedUuid = object ? object.uuid : null;
    if (object) {
      const box = new Box3().setFromObject(object);
      if (!box.isEmpty()) {
        this.selectionBox = new Box3Helper(box, SELECTION_BOX_COLOR);
        this.selectionBox.userData.__viewerHelper = true;
        this.helpersGroup.add(this.selectionBox);
      }
    }
    this.emit('selection', this.selectedUuid);
  }

  clearSelection() {
    this.selectObject(null);
  }

  /** Frames the selected object when it exists, else the whole model. */
  focusSelected() {
    this.frame(this.findObjectByUuid(this.selectedUuid));
  }

  /** The model is taken away: nothing stays selected (reported only when something was), no tree. */
  modelCleared() {
    const had = this.selectedUuid !== null;
    this.removeSelectionBox();
    this.selectedUuid = null;
    if (had) this.emit('selection', null);
    this.emit('tree', []);
  }

  removeSelectionBox() {
    if (!this.selectionBox) return;
    this.selectionBox.removeFromParent();
    this.selectionBox.dispose();
    this.selectionBox = null;
  }

  dispose() {
    this.removeSelectionBox();
  }
}
