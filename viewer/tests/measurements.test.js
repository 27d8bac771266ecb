// Measurements and 3D notes without a browser: the label texts, the three-point circle, each
// kind's click sequence and prompts, deleting, unit changes, restoring untrusted records, the
// thickness probe on the kernel's hierarchy, and notes (numbering, cameras, moving with the model).
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { BoxGeometry, Group, Line, BufferGeometry, Float32BufferAttribute, Matrix4, Mesh, MeshBasicMaterial, SphereGeometry, Vector3 } from 'three';
import { loadKernelInNode } from '../kernel/node-wasm.js';
import { SceneBvh } from '../core/scene-bvh.js';
import { circleFromThreePoints, formatMeasurementPill, sanitizeMeasurement } from '../core/measure-math.js';
import { Measurements, measurePrompt } from '../core/measurements.js';
import { Annotations } from '../core/annotations.js';
import { measurementListText } from '../shell/measure-panel.js';

before(() => loadKernelInNode());

function fakeOverlay() {
  const elements = [];
  const document = {
    createElement: () => {
      const el = { className: '', textContent: '', style: {}, removed: false, remove() { this.removed = true; } };
      elements.push(el);
      return el;
    },
  };
  return { ownerDocument: document, appendChild: () => {}, elements };
}

function marker() {
  return new Mesh(new SphereGeometry(1), new MeshBasicMaterial());
}

function previewLine() {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(new Float32Array(6), 3));
  return new Line(geometry);
}

function setup({ root = null } = {}) {
  const events = [];
  const units = { display: 'mm', source: 'mm' };
  const group = new Group();
  const bvh = root ? SceneBvh.build(root) : null;
  const m = new Measurements({
    group, overlay: fakeOverlay(), hoverMarker: marker(), previewLine: previewLine(),
    picking: {
      getRaycastHit: () => null,
      applyVertexSnap: (hit) => ({ point: hit.point.clone(), snapped: false }),
      setVertexSnap: () => {},
      ensureSceneBVH: () => bvh,
    },
    diagonal: () => 10, units: () => units, emit: (name, payload) => events.push([name, payload]),
  });
  const prompts = () => events.filter(([name]) => name === 'measure-step').map(([, text]) => text);
  return { m, group, events, units, prompts };
}

const mesh = new Mesh(new BoxGeometry(1, 1, 1));
const hit = (point, normal = [0, 0, 1]) => ({
  point: new Vector3(...point), object: mesh, face: { a: 0, b: 1, c: 2, normal: new Vector3(...normal) },
});
const label = (m, id) => m.labels.get(id).textContent;

test('label texts of every kind in the display unit', () => {
  const cases = [
    [{ kind: 'distance', distance: 0 }, 'mm', 'mm', '0.0000 мм'],
    [{ kind: 'distance', distance: 25.4 }, 'in', 'mm', '1.000 дюйм'],
    [{ kind: 'angle', angleDeg: 90 }, 'mm', 'mm', '∠ 90.0°'],
    [{ kind: 'circle', diameter: 12 }, 'mm', 'mm', 'Ø 12.00 мм'],
    [{ kind: 'thickness', thickness: 2 }, 'cm', 'cm', 'Толщ. 2.000 см'],
    [{ kind: 'feature', featureType: 'hole', diameter: 8, depth: 5 }, 'mm', 'mm', 'Отв. Ø 8.000 мм · h 5.000 мм'],
    [{ kind: 'feature', featureType: 'cylinder', diameter: 20 }, 'mm', 'mm', 'Цил. Ø 20.00 мм'],
    [{ kind: 'feature', featureType: 'plane', parallelDist: 10, area: 5 }, 'mm', 'mm', 'Грань · 10.00 мм'],
    // A feature area label stays in mm² or cm² whatever the display unit.
    [{ kind: 'feature', featureType: 'curved', area: 12.34 }, 'in', 'mm', 'Грань S=12.3 мм²'],
    [{ kind: 'feature', featureType: 'curved', area: 20 }, 'in', 'cm', 'Грань S=20.0 см²'],
    [{ kind: 'feature', featureType: 'curved' }, 'mm', 'mm', 'Элемент CAD'],
    [{ kind: 'other' }, 'mm', 'mm', '—'],
  ];
  for (const [record, display, source, expected] of cases) {
    assert.equal(formatMeasurementPill(record, display, source), expected, JSON.stringify(record));
  }
});

test('the circle centre is equidistant from the three points; degenerate points give none', () => {
  const triples = [
    [[0, 0, 0], [2, 0, 0], [0, 2, 0]],
    [[1, 2, 3], [4, -1, 2], [0, 5, -2]],
    [[10, 0, 0], [0, 10, 0], [-10, 0, 0]],
  ];
  for (const points of triples) {
    const circle = circleFromThreePoints(...points);
    for (const p of points) assert.ok(Math.abs(Math.hypot(...p.map((v, i) => v - circle.center[i])) - circle.radius) < 1e-9, JSON.stringify(points));
  }
  assert.deepEqual(circleFromThreePoints([0, 0, 0], [2, 0, 0], [0, 2, 0]).center, [1, 1, 0]);
  assert.equal(circleFromThreePoints([0, 0, 0], [1, 1, 1], [2, 2, 2]), null);
  assert.equal(circleFromThreePoints([0, 0, 0], [0, 0, 0], [2, 2, 0]), null);
});

test('click sequences of each kind: records, prompts and pins', () => {
  const { m, group, prompts } = setup();
  m.setMode(true);
  assert.equal(prompts().at(-1), 'Расстояние: выберите 1-ю точку на поверхности');
  m.clickHit(hit([1, 2, 3]));
  assert.equal(prompts().at(-1), 'Расстояние: выберите 2-ю точку (Esc — отмена)');
  assert.equal(group.children.filter((c) => c.userData.__pendingPin).length, 1);
  m.clickHit(hit([1, 2, 3]));
  const [same] = m.getMeasurements();
  assert.deepEqual([same.distance, same.dx, same.dy, same.dz], [0, 0, 0, 0]);
  assert.equal(label(m, same.id), '0.0000 мм');
  assert.equal(group.children.filter((c) => c.userData.__pendingPin).length, 0);
  assert.equal(group.children.filter((c) => c.userData.__measureId === same.id).length, 3);
  assert.equal(measurementListText(same, 'mm', 'mm').detail, 'ΔX: 0.0000 мм · ΔY: 0.0000 мм · ΔZ: 0.0000 мм');

  m.setKind('circle');
  assert.equal(prompts().at(-1), 'Диаметр Ø (3 тчк): выберите точку 1 из 3 на кромке окружности');
  m.clickHit(hit([0, 0, 0]));
  m.clickHit(hit([1, 0, 0]));
  assert.equal(prompts().at(-1), 'Диаметр Ø (3 тчк): выберите точку 3 из 3 на кромке окружности');
  m.clickHit(hit([2, 0, 0]));
  assert.equal(m.getMeasurements().length, 1, 'collinear points make no circle');
  assert.equal(prompts().at(-1), measurePrompt('circle', 0));
  for (const p of [[5, 0, 0], [0, 5, 0], [-5, 0, 0]]) m.clickHit(hit(p));
  const circle = m.getMeasurements()[1];
  assert.ok(Math.abs(circle.diameter - 10) < 1e-9 && Math.abs(circle.radius - 5) < 1e-9);
  assert.ok(Math.hypot(...circle.labelPoint) < 1e-9, 'label at the centre');

  m.setKind('angle');
  m.clickHit({ point: new Vector3(0, 0, 0), object: null });
  assert.equal(prompts().at(-1), 'Угол граней: кликните 1-ю грань модели', 'a hit without a face is ignored');
  m.clickHit(hit([0, 0, 0], [0, 1, 0]));
  assert.equal(prompts().at(-1), 'Угол граней: кликните 2-ю грань для расчёта угла');
  m.clickHit(hit([1, 0, 0], [0, 1, 0]));
  m.clickHit(hit([0, 0, 0], [0, 1, 0]));
  m.clickHit(hit([0, 3, 0], [0, -1, 0]));
  const [parallel, opposite] = m.getMeasurements().slice(2);
  assert.equal(label(m, parallel.id), '∠ 0.0°');
  assert.equal(label(m, opposite.id), '∠ 180.0°');
  assert.equal(measurementListText(opposite, 'mm', 'mm').detail, 'Смежный угол между гранями: 0.00°');

  m.setMode(false);
  assert.equal(prompts().at(-1), null);
});

test('the thickness probe measures through a 3 mm plate on the kernel hierarchy', () => {
  const root = new Group();
  root.add(new Mesh(new BoxGeometry(20, 3, 20)));
  root.updateMatrixWorld(true);
  const { m } = setup({ root });
  m.setMode(true, 'thickness');
  assert.equal(m.needsFaces(), true);
  m.clickHit(hit([2, 1.5, 1], [0, 1, 0]));
  const [record] = m.getMeasurements();
  assert.ok(Math.abs(record.thickness - 3) < 1e-4, String(record.thickness));
  assert.ok(Math.abs(record.p2[1] + 1.5) < 1e-4);
  assert.equal(label(m, record.id), 'Толщ. 3.000 мм');
});

test('deleting removes its drawing; units relabel; restore skips records it cannot show', () => {
  const { m, group, units } = setup();
  m.setMode(true);
  for (const x of [1, 2, 3]) {
    m.clickHit(hit([0, 0, 0]));
    m.clickHit(hit([25.4 * x, 0, 0]));
  }
  const [first, second] = m.getMeasurements();
  m.deleteMeasurement(first.id);
  assert.deepEqual(m.getMeasurements().map((r) => r.id), [second.id, second.id + 1], 'ids stay');
  assert.equal(group.children.filter((c) => c.userData.__measureId === first.id).length, 0);
  units.display = 'in';
  m.relabelAll();
  assert.equal(label(m, second.id), '2.000 дюйм');
  assert.equal(m.getMeasurements()[0].distance, 50.8, 'stored values keep scene units');

  m.restore([
    { id: 9, kind: 'distance', labelPoint: [0, 0, 0], p1: [0, 0, 0], p2: [3, 4, 0], distance: 5 },
    { kind: 'angle', labelPoint: [1, 1, 1], angleDeg: 45, surfaceAngleDeg: 135 },
    { kind: 'distance', labelPoint: [0, 'x', 0], distance: 1 },
    { kind: 'laser', labelPoint: [0, 0, 0] },
    { kind: 'thickness', labelPoint: [0, 0, 0], p1: [0, 0], thickness: 1 },
    null,
  ]);
  const restored = m.getMeasurements();
  assert.deepEqual(restored.map((r) => r.kind), ['distance', 'angle']);
  assert.ok(restored.every((r) => r.id > second.id + 1), 'fresh ids');
  assert.equal(group.children.filter((c) => c.userData.__measureId === restored[0].id).length, 3);
  assert.equal(group.children.filter((c) => c.userData.__measureId === restored[1].id).length, 1, 'a restored angle has one pin');
  assert.equal(sanitizeMeasurement({ kind: 'feature', labelPoint: [0, 0, 0], featureType: '<b>' }).featureType, 'curved');
});

function notesSetup() {
  let camera = { position: [0, 0, 10], target: [0, 0, 0] };
  const flights = [];
  const events = [];
  const group = new Group();
  const overlay = fakeOverlay();
  const notes = new Annotations({
    group, overlay, hoverMarker: marker(), pick: () => null,
    camera: () => camera, flyTo: (p, t, ms) => flights.push([p.toArray(), t.toArray(), ms]),
    diagonal: () => null, emit: (name, payload) => events.push([name, payload]),
  });
  return { notes, group, flights, events, setCamera: (c) => { camera = c; }, overlay };
}

test('notes: blank texts numbered, delete renumbers but keeps default texts, markup stays text', () => {
  const { notes, group, events } = notesSetup();
  notes.setPendingText('   ');
  notes.addAt([0, 0, 0], [0, 1, 0]);
  notes.addAt([1, 0, 0], [0, 1, 0], '');
  notes.addAt([2, 0, 0], [0, 1, 0], '  <img src=x onerror=alert(1)>  ');
  assert.deepEqual(notes.getAnnotations().map((n) => n.text), ['Замечание #1', 'Замечание #2', '<img src=x onerror=alert(1)>']);
  notes.delete(notes.getAnnotations()[0].id);
  const left = notes.getAnnotations();
  assert.deepEqual(left.map((n) => [n.index, n.text]), [[1, 'Замечание #2'], [2, '<img src=x onerror=alert(1)>']]);
  assert.deepEqual(left.map((n) => notes.labels.get(n.id).textContent), ['1 · Замечание #2', '2 · <img src=x onerror=alert(1)>']);
  assert.equal(group.children.length, 2);
  notes.updateText(left[1].id, '   ');
  assert.equal(notes.getAnnotations()[1].text, 'Замечание #2');
  notes.delete(999);
  assert.equal(events.filter(([name]) => name === 'notes').at(-1)[1].length, 2);
});

test('restored notes keep their stored camera; bad records are skipped; notes move with the model', () => {
  const { notes, flights, setCamera } = notesSetup();
  setCamera({ position: [50, 50, 50], target: [1, 1, 1] });
  notes.restore([
    { point: [1, 2, 3], normal: [0, 0, 1], text: 'Кромка', cameraPos: [0, 5, 20], cameraTarget: [1, 2, 3] },
    { point: [1, 2], text: 'bad point' },
    { point: [0, 0, 0], normal: 'up', text: 42 },
    { point: [0, 0, 0], text: { toString: () => 'x' } },
  ]);
  const list = notes.getAnnotations();
  assert.deepEqual(list.map((n) => n.text), ['Кромка', '42', 'Замечание #3']);
  assert.deepEqual(list[1].normal, [0, 1, 0]);
  notes.focus(list[0].id);
  assert.deepEqual(flights.at(-1), [[0, 5, 20], [1, 2, 3], 420]);
  assert.deepEqual(list[1].cameraPos, [50, 50, 50], 'a record without a camera keeps the one at restore time');

  // Z-up turn: −90° about X, then lifted by 5.
  const turn = new Matrix4().makeTranslation(0, 5, 0).multiply(new Matrix4().makeRotationX(-Math.PI / 2));
  notes.transformAll(turn);
  const [moved] = notes.getAnnotations();
  const close = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-9);
  assert.ok(close(moved.point, [1, 8, -2]), String(moved.point));
  assert.ok(close(moved.normal, [0, 1, 0]), String(moved.normal));
  assert.ok(close(moved.cameraTarget, [1, 8, -2]));
  assert.ok(close(notes.group.children[0].position.toArray(), [1, 8, -2]));
});
