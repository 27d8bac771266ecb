// Inspection project files: the key order written, reading them back, where a project may look
// for its model, and hostile projects turned into usable state with the bad fields named.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  PROJECT_KEYS, VIEW_KEYS, buildProject, encodeProject, folderOf, isDemoProject, missingModelName, modelCandidates,
  parseProject, readProjectState,
} from '../shell/project-file.js';
import { isKnownExtension } from '../loading/format-registry.js';

test('a project is written with the keys in file order, two-space JSON and no byte-order mark', () => {
  const project = buildProject({
    savedAt: '2025-03-01T09:30:00.000Z', modelPath: '/m/part.stl', relativeModelName: 'part.stl', upAxis: 'z',
    sourceUnit: 'in', displayUnit: 'mm', cadQuality: 'fine',
    transform: { userScale: 2, userRotQuat: [0, 0, 0, 1], pivotPreset: 'bottom' },
    camera: { position: [1, 2, 3], target: [0, 0, 0], isOrtho: false, orthoZoom: 1 },
    view: { showGrid: false, shadingMode: 'clay', envPreset: 'midnight' },
    clipping: { enabled: true, xPos: 0.25 },
  });
  assert.deepEqual(Object.keys(project), PROJECT_KEYS);
  assert.deepEqual(PROJECT_KEYS, ['format', 'version', 'savedAt', 'modelPath', 'relativeModelName', 'upAxis', 'sourceUnit',
    'displayUnit', 'cadQuality', 'transform', 'camera', 'view', 'clipping', 'measurements', 'annotations']);
  assert.deepEqual(Object.keys(project.view), ['shadingMode', 'envPreset', 'cavity', 'ssaoEnabled', 'ssaoIntensity', 'showEdges',
    'showGrid', 'showAxes', 'showBBox', 'toonOutline', 'contactShadow', 'watermarkBadge', 'printBed']);
  assert.equal(project.format, 'kestrune-project');
  assert.equal(project.version, '5.0');
  assert.equal(project.view.shadingMode, 'clay');
  assert.equal(project.view.showGrid, false);
  assert.deepEqual(project.measurements, []);
  const bytes = encodeProject(project);
  assert.notEqual(bytes[0], 0xEF);
  const text = new TextDecoder().decode(bytes);
  assert.ok(text.startsWith('{\n  "format": "kestrune-project",\n  "version": "5.0",'));
  assert.deepEqual(parseProject(text), project);
  assert.match(buildProject({}).savedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
});

test('reading accepts both format names and refuses everything else with its text', () => {
  assert.equal(parseProject('{"format":"3d-viewer-project"}').format, '3d-viewer-project');
  assert.equal(parseProject('\uFEFF{"format":"kestrune-project"}').format, 'kestrune-project');
  for (const text of ['[]', '"kestrune-project"', '{"format":"other"}', '{}', 'null']) {
    assert.throws(() => parseProject(text), { message: 'Файл не является корректным проектом Kestrune (.v3dproj).' }, text);
  }
  assert.throws(() => parseProject('{"format":'), (error) => error.userFacing !== false && /JSON/.test(error.message));
});

test('a project looks for its model only at its stored absolute path and by file name beside itself', () => {
  const cases = [
    // Moved together: the stored path is tried first, then the file beside the project.
    ['/new/job.v3dproj', { modelPath: '/old/part.step', relativeModelName: 'part.step' }, ['/old/part.step', '/new/part.step']],
    // A stored name that tries to climb out of the folder keeps only its last component.
    ['/p/job.v3dproj', { relativeModelName: '../../etc/x.step' }, ['/p/x.step']],
    ['C:\\Work\\job.v3dproj', { relativeModelName: '..\\..\\Windows\\x.step' }, ['C:\\Work\\x.step']],
    ['/p/job.v3dproj', { relativeModelName: '/abs/elsewhere/y.stl' }, ['/p/y.stl']],
    // On Linux a backslash belongs to the name: it stays one file name inside the folder.
    ['/p/job.v3dproj', { relativeModelName: '..\\..\\x.step' }, ['/p/..\\..\\x.step']],
    ['/p/a\\b/job.v3dproj', { relativeModelName: 'part.stl' }, ['/p/a\\b/part.stl']],
    ['\\\\server\\share\\job.v3dproj', { relativeModelName: 'part.stl' }, ['\\\\server\\share\\part.stl']],
    // Names that leave nothing, other projects, non-model files and relative stored paths are refused.
    ['/p/job.v3dproj', { relativeModelName: '..' }, []],
    ['/p/job.v3dproj', { relativeModelName: 'a/' }, []],
    ['/p/job.v3dproj', { modelPath: '/p/other.v3dproj', relativeModelName: 'other.v3dproj' }, []],
    ['/p/job.v3dproj', { modelPath: '/etc/passwd', relativeModelName: 'passwd' }, []],
    ['/p/job.v3dproj', { modelPath: 'relative/part.stl' }, []],
    ['/p/job.v3dproj', { modelPath: 42, relativeModelName: ['x.stl'] }, []],
    // The same place named twice is asked once.
    ['/p/job.v3dproj', { modelPath: '/p/part.stl', relativeModelName: 'part.stl' }, ['/p/part.stl']],
    ['job.v3dproj', { relativeModelName: 'part.stl' }, []],
  ];
  for (const [projectPath, project, expected] of cases) {
    assert.deepEqual(modelCandidates(projectPath, project, isKnownExtension), expected, `${projectPath} ${JSON.stringify(project)}`);
  }
  assert.equal(folderOf('/p/a\\b/job.v3dproj'), '/p/a\\b');
  assert.equal(folderOf('C:\\Work\\job.v3dproj'), 'C:\\Work');
});

test('the demonstration rule and the name of a missing model', () => {
  assert.equal(isDemoProject({ modelPath: null, relativeModelName: 'Фланцевый узел (Демо)' }), true);
  assert.equal(isDemoProject({ modelPath: '/x.step', relativeModelName: 'Фланцевый узел (Демо)' }), false);
  assert.equal(isDemoProject({ relativeModelName: 'part_partA.stl' }), false);
  assert.equal(missingModelName({ modelPath: '/a/b.stl', relativeModelName: 'b.stl' }), '/a/b.stl');
  assert.equal(missingModelName({ modelPath: null, relativeModelName: 'half_partA' }), 'half_partA');
  assert.equal(missingModelName({}), '—');
});

test('hostile projects give only usable state and name every field they dropped', () => {
  const good = {
    camera: { position: [10, 20, 30], target: [1, 2, 3], isOrtho: true, orthoZoom: 2 },
    displayUnit: 'cm',
  };
  const cases = [
    { name: 'infinite scale', project: { transform: { userScale: 1e999, pivotPreset: 'center' } },
      state: { transform: { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'center' } }, dropped: ['transform.userScale'] },
    { name: 'negative scale', project: { transform: { userScale: -2 } },
      state: { transform: { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'original' } }, dropped: ['transform.userScale'] },
    { name: 'zero quaternion', project: { transform: { userScale: 2, userRotQuat: [0, 0, 0, 0] } },
      state: { transform: { userScale: 2, userRotQuat: [0, 0, 0, 1], pivotPreset: 'original' } }, dropped: ['transform.userRotQuat'] },
    { name: 'quaternion normalised', project: { transform: { userRotQuat: [0, 0, 0, 2] } },
      state: { transform: { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'original' } }, dropped: [] },
    { name: 'strings for numbers', project: { transform: { userScale: '2', userRotQuat: ['0', 0, 0, 1] }, camera: { position: ['1', 2, 3], target: [0, 0, 0] } },
      state: { transform: { userScale: 1, userRotQuat: [0, 0, 0, 1], pivotPreset: 'original' } },
      dropped: ['transform.userScale', 'transform.userRotQuat', 'camera'] },
    { name: 'short camera point', project: { camera: { position: [1, 2], target: [0, 0, 0] } }, state: {}, dropped: ['camera'] },
    { name: 'bad zoom keeps the camera', project: { camera: { position: [1, 2, 3], target: [0, 0, 0], orthoZoom: 0 } },
      state: { camera: { position: [1, 2, 3], target: [0, 0, 0], isOrtho: false, orthoZoom: 1 } }, dropped: ['camera.orthoZoom'] },
    { name: 'section positions clamped', project: { clipping: { enabled: true, xPos: 7, yPos: -1, zPos: 'half', capColor: 'red;x' } },
      state: { clipping: { enabled: true, xPos: 1, yPos: 0 } }, dropped: ['clipping.zPos', 'clipping.capColor'] },
    { name: 'unknown units and axis', project: { upAxis: 'x', sourceUnit: 'ft', displayUnit: { code: 'mm' } },
      state: {}, dropped: ['upAxis', 'sourceUnit', 'displayUnit'] },
    { name: 'view of wrong types', project: { view: { showGrid: 'yes', cavity: 9, envPreset: '<img>', shadingMode: 'deviation', ssaoEnabled: true } },
      state: { cavity: 1.5, ssaoEnabled: true, ssaoIntensity: 0.72 }, dropped: ['view.envPreset', 'view.showGrid'] },
    { name: 'broken list entries dropped', project: {
      measurements: [{ kind: 'distance', labelPoint: [0, 0, 0], p1: [0, 0, 0], p2: [1, 0, 0], distance: 1 }, { kind: 'distance', labelPoint: 'x' }, null],
      annotations: [{ text: 'note', point: [0, 1, 0] }, { text: 5, point: [0, 0, 0] }],
    }, state: {
      measurements: [{ kind: 'distance', labelPoint: [0, 0, 0], p1: [0, 0, 0], p2: [1, 0, 0], distance: 1 }],
      annotations: [{ text: 'note', point: [0, 1, 0] }],
    }, dropped: ['measurements', 'annotations'] },
    { name: 'lists that are not lists', project: { measurements: {}, annotations: 'x' }, state: {}, dropped: ['measurements', 'annotations'] },
    { name: 'parts that are not objects', project: { transform: 3, view: [], clipping: 'on' }, state: {}, dropped: ['transform', 'clipping', 'view'] },
  ];
  for (const { name, project, state, dropped } of cases) {
    const read = readProjectState({ format: 'kestrune-project', ...good, ...project });
    // Fields around the bad one still come through.
    const kept = Object.fromEntries(Object.entries(good).filter(([key]) => !(key in project)));
    assert.deepEqual(read.record, { ...kept, ...state }, name);
    assert.deepEqual(read.dropped, dropped, name);
  }
  assert.equal(VIEW_KEYS.length, 13);
});
