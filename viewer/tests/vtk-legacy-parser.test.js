import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  VTK_DATASET_MESSAGE, VTK_EMPTY_MESSAGE, VTK_NOT_LEGACY_MESSAGE, VTK_TRUNCATED_MESSAGE, isBinaryLegacyVtk, parseLegacyVtk,
} from '../loading/vtk-legacy-parser.js';
import { vtkLegacy, vtkValues } from '../../tests/fixtures/model-fixtures.js';
import { UserFacingError } from '../base/user-facing-error.js';

const userFacing = (message) => (error) => error instanceof UserFacingError && error.message === message;

const be = vtkValues;
const vtkFile = (...parts) => {
  const bytes = vtkLegacy(...parts);
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
};

const SQUARE = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0];
const indexOf = (group, name) => Array.from(group.getObjectByName(name)?.geometry.index.array ?? []);

test('binary legacy files before and after 5.0, ASCII grids: the cells the viewer draws', () => {
  const cases = [
    ['3.0 binary: a quad polygon and a polyline, float points', vtkFile('# vtk DataFile Version 3.0', 'square', 'BINARY',
      'DATASET POLYDATA', 'POINTS 4 float', be('float', SQUARE), 'POLYGONS 1 5', be('int', [4, 0, 1, 2, 3]),
      'LINES 1 4', be('int', [3, 0, 2, 1]), 'POINT_DATA 4', 'SCALARS t float', 'LOOKUP_TABLE default', be('float', [1, 2, 3, 4])),
    [0, 1, 2, 0, 2, 3], [0, 2, 2, 1]],
    ['5.1 binary: OFFSETS and CONNECTIVITY in 64-bit, double points, a METADATA block', vtkFile('# vtk DataFile Version 5.1',
      'square', 'BINARY', 'DATASET POLYDATA', 'POINTS 4 double', be('double', SQUARE), 'METADATA', 'INFORMATION 0', '',
      'POLYGONS 3 6', 'OFFSETS vtktypeint64', be('vtktypeint64', [0, 3, 6]), 'CONNECTIVITY vtktypeint64',
      be('vtktypeint64', [0, 1, 2, 0, 2, 3])),
    [0, 1, 2, 0, 2, 3], []],
    ['ASCII unstructured grid: a tetrahedron, a triangle strip, a line and an unknown cell type', vtkFile(
      '# vtk DataFile Version 2.0', 'grid', 'ASCII', 'DATASET UNSTRUCTURED_GRID', 'POINTS 5 float',
      '0 0 0 1 0 0 0 1 0 0 0 1 1 1 1', 'CELLS 4 17', '4 0 1 2 3', '4 0 1 2 4', '2 3 4', '3 0 1 4',
      'CELL_TYPES 4', '10', '6', '3', '42'),
    [0, 1, 2, 0, 3, 1, 1, 3, 2, 0, 2, 3, 0, 1, 2, 2, 1, 4], [3, 4]],
  ];
  for (const [label, bytes, triangles, segments] of cases) {
    const group = parseLegacyVtk(bytes);
    assert.deepEqual(indexOf(group, 'VTK Mesh'), triangles, label);
    assert.deepEqual(indexOf(group, 'VTK Lines'), segments, label);
    assert.equal(group.getObjectByName('VTK Points'), undefined, label);
  }
  assert.equal(isBinaryLegacyVtk(cases[0][1]), true);
  assert.equal(isBinaryLegacyVtk(cases[2][1]), false);

  const pointsOnly = parseLegacyVtk(vtkFile('# vtk DataFile Version 3.0', 'cloud', 'ASCII', 'DATASET POLYDATA',
    'POINTS 2 float', '0 0 0 1 2 3', 'VERTICES 2 4', '1 0', '1 1'));
  assert.equal(pointsOnly.getObjectByName('VTK Points').geometry.getAttribute('position').count, 2);
  // Cells naming points that do not exist are dropped, not drawn to nowhere.
  const outside = parseLegacyVtk(vtkFile('# vtk DataFile Version 3.0', 'x', 'ASCII', 'DATASET POLYDATA',
    'POINTS 3 float', '0 0 0 1 0 0 0 1 0', 'POLYGONS 2 8', '3 0 1 2', '3 0 1 9'));
  assert.deepEqual(indexOf(outside, 'VTK Mesh'), [0, 1, 2]);
});

test('files the legacy reader cannot use say why in Russian', () => {
  const header = ['# vtk DataFile Version 3.0', 'x', 'BINARY', 'DATASET POLYDATA'];
  const cases = [
    [vtkFile('<VTKFile type="PolyData">'), VTK_NOT_LEGACY_MESSAGE],
    [vtkFile('# vtk DataFile Version 3.0', 'x', 'ASCII', 'DATASET STRUCTURED_POINTS', 'DIMENSIONS 2 2 2'),
      VTK_DATASET_MESSAGE('STRUCTURED_POINTS')],
    [vtkFile(...header, 'POINTS 4 float', be('float', SQUARE).subarray(0, 20)), VTK_TRUNCATED_MESSAGE('POINTS')],
    [vtkFile(...header, 'POINTS 4 float', be('float', SQUARE), 'POLYGONS 1 5', be('int', [4, 0, 1])), VTK_TRUNCATED_MESSAGE('POLYGONS')],
    [vtkFile(...header, 'POINTS 4 float', be('float', SQUARE), 'POLYGONS 1 5', be('int', [9, 0, 1, 2, 3])),
      VTK_TRUNCATED_MESSAGE('POLYGONS')],
    [vtkFile(...header), VTK_EMPTY_MESSAGE],
  ];
  for (const [bytes, message] of cases) assert.throws(() => parseLegacyVtk(bytes), userFacing(message));
});
