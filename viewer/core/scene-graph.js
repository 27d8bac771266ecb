// The viewer's fixed scene graph. The model root lives under `modelPivot` beside the overlay
// groups that must follow it; everything else the viewer adds is flagged `__viewerHelper` so that
// the model tree and exports leave it out.
import { Group } from 'three';

const MODEL_OVERLAY_GROUPS = [
  'edgeOverlayGroup', 'wireOverlayGroup', 'defectOverlayGroup',
  'comparisonGhostGroup', 'skeletonGroup', 'toonOutlineGroup',
];

const SCENE_GROUPS_AFTER_PIVOT = [
  'splitPivotB', 'clipHelperGroup', 'measureGroup', 'annotationGroup',
  'scaleRefGroup', 'printBedGroup', 'pivotGizmoGroup', 'brushCursorGroup',
];

function helperGroup(name) {
  const group = new Group();
  group.name = name;
  group.userData.__viewerHelper = true;
  return group;
}

/** Builds the groups and returns them by name; `addSceneGraph` puts them in the scene. */
export function createSceneGraph() {
  const groups = { helpersGroup: helperGroup('helpersGroup') };
  const modelPivot = new Group();
  modelPivot.name = 'modelPivot';
  groups.modelPivot = modelPivot;
  for (const name of MODEL_OVERLAY_GROUPS) {
    groups[name] = helperGroup(name);
    modelPivot.add(groups[name]);
  }
  for (const name of SCENE_GROUPS_AFTER_PIVOT) groups[name] = helperGroup(name);
  groups.splitPivotB.visible = false;
  return groups;
}

/** Adds the groups of `createSceneGraph` to `scene` in their fixed order. */
export function addSceneGraph(scene, groups) {
  scene.add(groups.helpersGroup, groups.modelPivot, ...SCENE_GROUPS_AFTER_PIVOT.map((name) => groups[name]));
}
