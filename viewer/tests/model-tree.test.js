// The model tree: node rules, fall-back names and counts, the rows the panel lists with a
// filter and collapsed branches, and hiding, showing and isolating parts of a shown model.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BoxGeometry, BufferGeometry, Float32BufferAttribute, Group, Line, Mesh, Object3D, Points, PointLight } from 'three';
import { buildModelTree, compactCount } from '../core/model-tree.js';
import { TreeSelection } from '../core/tree-selection.js';
import { indexTree, listTreeRows, normalizeFilter } from '../shell/tree-rows.js';

/** A mesh of `triangles` triangles (unindexed). */
function mesh(name, triangles) {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(new Float32Array(triangles * 9), 3));
  const m = new Mesh(geometry);
  m.name = name;
  return m;
}

function group(name, ...children) {
  const g = new Group();
  g.name = name;
  g.add(...children);
  return g;
}

test('tree nodes: root wrapper skipped, empty groups and helpers dropped, names fall back by kind', () => {
  const helper = mesh('helper', 5);
  helper.userData.__viewerHelper = true;
  const points = new Points(new BufferGeometry());
  const line = new Line(new BufferGeometry());
  const parts = group('  Сборка  ', mesh('', 2), points, line, group('пустая', new PointLight()), helper);
  const [top, ...others] = buildModelTree(group('root', parts));
  assert.equal(others.length, 0);
  assert.equal(top.name, 'Сборка', 'the single child group is the top node, its name trimmed');
  assert.deepEqual(top.children.map((n) => [n.name, n.kind, n.triangles]), [
    ['Меш', 'mesh', 2], ['Облако точек', 'points', 0], ['Группа', 'line', 0],
  ]);
  assert.equal(top.triangles, 2);

  // A root holding a mesh beside the group is not a wrapper; a root with a single mesh neither.
  assert.equal(buildModelTree(group('root', group('g', mesh('a', 1)), mesh('b', 1)))[0].name, 'root');
  assert.equal(buildModelTree(group('root', mesh('only', 3)))[0].name, 'root');
  assert.deepEqual(buildModelTree(group('root', new Object3D())), []);
  assert.deepEqual(buildModelTree(null), []);
});

test('counts: indexed and plain meshes, meshes nested under meshes, sums over groups', () => {
  const indexed = new Mesh(new BoxGeometry(1, 1, 1)); // 36 indices
  const parent = mesh('parent', 10);
  parent.add(mesh('child', 4), group('g', mesh('grandchild', 1)));
  const [root] = buildModelTree(group('root', indexed, parent));
  const byName = Object.fromEntries(root.children.map((n) => [n.name, n.triangles]));
  assert.equal(byName['Меш'], 12);
  assert.equal(byName.parent, 15, 'a mesh counts its own and its nested meshes\' triangles');
  assert.equal(root.triangles, 27, 'nested meshes reach every total above them');
});

test('compact counts around their boundaries', () => {
  for (const [n, text] of [[0, '0'], [999, '999'], [1000, '1.0k'], [3449, '3.4k'], [999999, '1000.0k'], [1000000, '1.0M'], [1234567, '1.2M']]) {
    assert.equal(compactCount(n), text, `${n}`);
  }
});

/** assembly > [frame > [bolt, nut], panel]; ids are the names. */
function sampleTree() {
  const node = (name, children = []) => ({ uuid: name, name, kind: children.length ? 'group' : 'mesh', visible: true, triangles: 1, children });
  return indexTree([node('Assembly', [node('Frame', [node('Bolt M6'), node('Nut')]), node('Panel')])]);
}
const names = (rows) => rows.map((r) => `${'.'.repeat(r.depth)}${r.node.name}`);

test('rows: collapsed branches, filter opens ancestors of matches, clearing brings the collapsed set back', () => {
  const index = sampleTree();
  const collapsed = new Set(['Frame']);
  assert.deepEqual(names(listTreeRows(index, collapsed, '')), ['Assembly', '.Frame', '.Panel']);
  const filter = normalizeFilter('  BOLT ');
  assert.equal(filter, 'bolt');
  assert.deepEqual(names(listTreeRows(index, collapsed, filter)), ['Assembly', '.Frame', '..Bolt M6'],
    'the match and its ancestors, the collapsed branch open');
  assert.deepEqual(listTreeRows(index, collapsed, filter).map((r) => r.collapsed), [false, false, false]);
  assert.deepEqual(names(listTreeRows(index, collapsed, 'zzz')), []);
  assert.deepEqual(names(listTreeRows(index, collapsed, '')), ['Assembly', '.Frame', '.Panel'], 'collapsed set kept');
  assert.ok(collapsed.has('Frame'));
});

function shownModel(root) {
  const emitted = [];
  const framed = [];
  const tree = new TreeSelection({
    helpersGroup: new Group(), root: () => root, frame: (o) => framed.push(o), emit: (name, payload) => emitted.push([name, payload]),
  });
  return { tree, emitted, framed };
}

test('isolating a part inside a hidden group shows the group again and hides everything else', () => {
  const bolt = mesh('bolt', 2);
  const nut = mesh('nut', 2);
  const panel = mesh('panel', 2);
  const frame = group('frame', bolt, nut);
  frame.visible = false;
  const other = group('other', panel);
  const root = group('root', frame, other);
  const { tree, emitted, framed } = shownModel(root);

  tree.isolateNode(bolt.uuid);
  assert.deepEqual([frame, bolt, nut, panel, other].map((o) => o.visible), [true, true, false, false, true],
    'groups off the branch keep their flag, geometry off the branch is hidden');
  assert.equal(tree.selectedUuid, bolt.uuid);
  assert.deepEqual(framed, [bolt]);
  const lastTree = emitted.filter(([name]) => name === 'tree').at(-1)[1];
  assert.equal(lastTree[0].children[0].children[1].visible, false, 'the new tree shows the nut hidden');

  tree.setNodeVisibility(frame.uuid, false);
  assert.equal(frame.visible, false);
  tree.showAllNodes();
  root.traverse((o) => assert.equal(o.visible, true, o.name));
});

test('selection: a box for a part, none for a missing uuid; focus frames the part or else the model', () => {
  const part = mesh('part', 0);
  part.geometry = new BoxGeometry(1, 1, 1);
  const root = group('root', part);
  const { tree, emitted, framed } = shownModel(root);
  tree.selectObject(part.uuid);
  assert.ok(tree.selectionBox && !tree.selectionBox.box.isEmpty());
  tree.focusSelected();
  tree.selectObject('no-such-uuid');
  assert.equal(tree.selectionBox, null);
  tree.clearSelection();
  tree.focusSelected();
  assert.deepEqual(framed, [part, null]);
  assert.deepEqual(emitted.filter(([n]) => n === 'selection').map(([, u]) => u), [part.uuid, null, null]);
});
