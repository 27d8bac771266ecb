// A huge model's frame drawn in steps: the meshes split into pieces of bounded size (draw ranges
// kept, shared geometry whole), the steps in order (shadow pieces over one cleared map, main
// pieces of the model alone, the rest of the scene, the occlusion depth, the passes and the copy
// onto the canvas) with every mesh's visibility and range given back after each, and the frame
// loop: a frame is announced only complete; a moving camera gets stand-in frames (drawn offscreen,
// then copied and counted) and holds the complete frame back until it rests. The stand-in's splats: the
// centres and face normals of a sample of the triangles, freed with the geometry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BufferAttribute, BufferGeometry, DirectionalLight, Group, Mesh, MeshBasicMaterial, PerspectiveCamera, Scene } from 'three';
import { ChunkedFrame, PIECE_TRIANGLES, splitIntoPieces } from '../core/chunked-frame.js';
import { FrameLoop } from '../core/frame-loop.js';
import { MotionStandIn } from '../core/motion-stand-in.js';

/**
 * A mesh of `triangles` triangles, indexed or not, with a draw range; its positions are only
 * counted unless `positions` (all zero then).
 */
function meshOf(triangles, { indexed = false, range = null, geometry = null, positions = false } = {}) {
  let g = geometry;
  if (!g) {
    g = new BufferGeometry();
    const count = indexed ? 8 : 3 * triangles;
    g.setAttribute('position', positions ? new BufferAttribute(new Float32Array(3 * count), 3) : { count, itemSize: 3 });
    if (indexed) g.setIndex({ count: 3 * triangles });
    if (range) g.setDrawRange(...range);
  }
  return new Mesh(g, new MeshBasicMaterial());
}

const ranges = (pieces) => pieces.map((piece) => piece.map(({ mesh, start, count }) => [mesh.name, start, count]));

test('meshes split into pieces of at most the limit, draw ranges kept, shared geometry whole', () => {
  const named = (mesh, name) => Object.assign(mesh, { name });
  const shared = meshOf(30).geometry;
  const big = meshOf(150).geometry;
  const cases = [
    { meshes: [named(meshOf(250), 'a')], expected: [[['a', 0, 300]], [['a', 300, 300]], [['a', 600, 150]]] },
    { meshes: [named(meshOf(60), 'a'), named(meshOf(70, { indexed: true }), 'b')], expected: [[['a', 0, 180], ['b', 0, 120]], [['b', 120, 90]]] },
    { meshes: [named(meshOf(500, { range: [30, 300] }), 'a')], expected: [[['a', 30, 300]]] },
    { meshes: [named(meshOf(500, { range: [3, 330] }), 'a')], expected: [[['a', 3, 300]], [['a', 303, 30]]] },
    { meshes: [named(meshOf(90), 'a'), named(meshOf(0, { geometry: shared }), 's1'), named(meshOf(0, { geometry: shared }), 's2')],
      expected: [[['a', 0, 270]], [['s1', 0, Infinity], ['s2', 0, Infinity]]] },
    { meshes: [named(meshOf(0), 'empty')], expected: [] },
    { meshes: [named(meshOf(0, { geometry: big }), 'b1'), named(meshOf(0, { geometry: big }), 'b2'), named(meshOf(50), 'a')],
      expected: [[['b1', 0, Infinity]], [['b2', 0, Infinity]], [['a', 0, 150]]] },
  ];
  for (const { meshes, expected } of cases) {
    assert.deepEqual(ranges(splitIntoPieces(meshes, 100)), expected, meshes.map((m) => m.name).join(' '));
  }
});

/** A renderer that records each render: target, clearing, and what of the model it would draw. */
function recordingRenderer(model) {
  const renders = [];
  const renderer = {
    renders,
    loop: null,
    autoClear: true,
    cleared: 0,
    info: { render: { calls: 0 }, memory: { geometries: 0, textures: 0 } },
    shadowMap: { autoUpdate: true, needsUpdate: false, enabled: true },
    target: null,
    getContext: () => ({ getContextAttributes: () => ({ antialias: false }) }),
    getDrawingBufferSize: (v) => v.set(64, 48),
    setAnimationLoop(callback) { this.loop = callback; },
    setRenderTarget(target) { this.target = target; },
    getRenderTarget() { return this.target; },
    clear() { this.cleared += 1; },
    render(scene, camera) {
      const shown = model.filter((mesh) => mesh.visible).map((mesh) => [mesh.name, mesh.geometry.drawRange.start, mesh.geometry.drawRange.count]);
      const floor = scene.getObjectByName('floor');
      renders.push({
        what: scene.isScene ? (camera.layers.mask === 1 ? 'scene' : 'shadow') : 'copy', shown,
        toTarget: this.target !== null, autoClear: this.autoClear, shadowUpdate: this.shadowMap.needsUpdate,
        floor: floor?.parent?.visible ?? null, splats: scene.children.some((child) => child.isPoints),
      });
      // The shadow map clears its target when it is drawn.
      if (this.shadowMap.needsUpdate) this.clear();
      this.info.render.calls = shown.length;
    },
  };
  return renderer;
}

function heavyScene() {
  const scene = new Scene();
  const helpers = new Group();
  const floor = new Mesh(new BufferGeometry(), new MeshBasicMaterial());
  floor.name = 'floor';
  helpers.add(floor);
  const root = new Group();
  const big = meshOf(PIECE_TRIANGLES + 10, { range: [0, Infinity], positions: true });
  big.name = 'big';
  big.castShadow = true;
  const small = meshOf(10);
  small.name = 'small';
  small.material.transparent = true;
  root.add(big, small);
  const light = new DirectionalLight();
  light.castShadow = true;
  scene.add(helpers, root, light);
  return { scene, helpers, big, small, model: [big, small] };
}

test('a frame in steps: shadow pieces, the model alone, the rest, occlusion, then the copy; counted once complete', async () => {
  const { scene, helpers, big, small, model } = heavyScene();
  const renderer = recordingRenderer(model);
  const camera = new PerspectiveCamera();
  const occlusion = [];
  const passes = [];
  let shown = 0;
  const loop = new FrameLoop({
    renderer, scene, camera: () => camera,
    document: { addEventListener() {}, removeEventListener() {}, hidden: false, defaultView: { performance: { now: () => 0 } } },
    advance: () => {}, afterRender: () => { shown += 1; }, emit: () => {},
    piecewise: {
      applies: () => true,
      plan: () => ({
        model, meshes: [big], outside: [helpers],
        occlusionDepth: (frame, first) => occlusion.push([first, big.visible, big.geometry.drawRange.count, small.visible]),
      }),
    },
  });
  loop.passes.add({ id: 'ao', order: 100, render: (frame) => passes.push([frame.occlusionDepthDrawn, renderer.target !== null, frame.standIn]) });
  const drawn = loop.nextFrameDrawn();
  let resolved = false;
  drawn.then(() => { resolved = true; });
  loop.start();

  const n = PIECE_TRIANGLES;
  const expected = [
    { what: 'shadow', shown: [['big', 0, 3 * n], ['small', 0, Infinity]], autoClear: false, shadowUpdate: true, floor: true },
    { what: 'shadow', shown: [['big', 3 * n, 30], ['small', 0, Infinity]], autoClear: false, shadowUpdate: true, floor: true },
    { what: 'scene', shown: [['big', 0, 3 * n]], autoClear: true, shadowUpdate: false, floor: false },
    { what: 'scene', shown: [['big', 3 * n, 30]], autoClear: false, shadowUpdate: false, floor: false },
    { what: 'scene', shown: [['small', 0, Infinity]], autoClear: false, shadowUpdate: false, floor: true },
  ];
  // The first refresh sees the camera arrive (no pose seen yet) and draws the stand-in into the
  // offscreen picture, the next copies it onto the canvas (counted); then the complete frame,
  // one step a refresh, none counted before it is complete.
  renderer.loop(0);
  renderer.loop(16);
  const standIn = ['scene', true, true, ['small'], false];
  const copy = ['copy', false, false, ['big', 'small'], false];
  const brief = (r) => [r.what, r.toTarget, r.splats, r.shown.map(([name]) => name), r.shadowUpdate];
  assert.deepEqual(renderer.renders.splice(0, 2).map(brief), [standIn, copy]);
  assert.deepEqual([loop.renderCount, shown, passes.shift()], [1, 1, [false, true, true]]);
  for (let i = 2; i < 2 + expected.length + 2; i += 1) {
    renderer.loop(16 * i);
    assert.equal(loop.renderCount, 1, 'nothing counted before the frame is complete');
  }
  assert.deepEqual(renderer.renders.map(({ toTarget, ...rest }) => rest), expected.map((r) => ({ ...r, splats: false })));
  assert.ok(renderer.renders.every((r) => r.toTarget), 'every piece goes to the offscreen picture');
  assert.equal(renderer.cleared, 1, 'only the first shadow piece clears the shadow map');
  assert.equal(loop.shadowFrames, 1);
  assert.deepEqual(occlusion, [[true, true, 3 * n, true], [false, true, 30, true]]);
  assert.equal(resolved, false);

  renderer.loop(200);
  await drawn;
  assert.deepEqual(passes, [[true, true, false]]);
  assert.deepEqual(renderer.renders.at(-1), { what: 'copy', shown: [['big', 0, Infinity], ['small', 0, Infinity]], toTarget: false, autoClear: false, shadowUpdate: false, floor: null, splats: false });
  assert.ok(renderer.renders.slice(0, -1).every((r) => !r.splats));
  assert.deepEqual([loop.renderCount, shown], [2, 2]);
  assert.deepEqual([big.visible, small.visible, helpers.visible, big.geometry.drawRange.count], [true, true, true, Infinity]);

  // While the camera moves the stand-in is drawn (the splats for the pieced mesh, the shadow
  // map as it was, no occlusion depth), each one finished and counted before the next; the
  // complete frame follows once the camera rests, and it leaves the shadow map as it is.
  const before = renderer.renders.length;
  for (let i = 0; i < 3; i += 1) {
    camera.position.x += 1;
    renderer.loop(300 + 16 * i);
  }
  renderer.loop(348);
  assert.deepEqual(renderer.renders.slice(before).map(brief), [standIn, copy, standIn, copy]);
  assert.deepEqual([loop.renderCount, shown, occlusion.length], [4, 4, 2]);
  assert.deepEqual(passes.slice(1), Array(2).fill([false, true, true]));
  assert.deepEqual([big.visible, scene.children.some((child) => child.isPoints)], [true, false]);
  for (let i = 0; i < 8; i += 1) renderer.loop(400 + 16 * i);
  const after = renderer.renders.slice(before + 4);
  assert.deepEqual(after.map((r) => r.what), ['scene', 'scene', 'scene', 'copy']);
  assert.deepEqual([loop.renderCount, loop.shadowFrames, renderer.cleared], [5, 1, 1]);
  for (let i = 0; i < 5; i += 1) renderer.loop(600 + 16 * i);
  assert.equal(renderer.renders.length, before + 8, 'no frame while nothing changes');
  loop.dispose();
});

test('the stand-in samples triangles as centres with face normals; the splats go with the geometry', () => {
  // Two triangles facing +z and +y, non-indexed and indexed (the same corners).
  const corners = [0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0];
  const flat = new BufferGeometry();
  flat.setAttribute('position', new BufferAttribute(new Float32Array(corners), 3));
  const indexed = new BufferGeometry();
  indexed.setAttribute('position', new BufferAttribute(new Float32Array([0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3]), 3));
  indexed.setIndex([0, 1, 2, 0, 3, 1]);
  const standIn = new MotionStandIn();
  const cases = [
    { geometry: flat, step: 1, centres: [1, 1, 0, 1, 0, 1], normals: [0, 0, 127, 0, 127, 0] },
    { geometry: indexed, step: 1, centres: [1, 1, 0, 1, 0, 1], normals: [0, 0, 127, 0, 127, 0] },
    { geometry: flat, step: 2, centres: [1, 1, 0], normals: [0, 0, 127] },
  ];
  for (const { geometry, step, centres, normals } of cases) {
    const splats = standIn.splatsOf(new Mesh(geometry), step);
    assert.deepEqual(Array.from(splats.geometry.attributes.position.array), centres, `step ${step}`);
    assert.deepEqual(Array.from(splats.geometry.attributes.normal.array), normals);
    // Both triangles have area 4.5: the splat closes a square of the area each splat stands for.
    assert.ok(Math.abs(splats.material.uniforms.uSize.value - 1.4 * Math.sqrt(4.5 * step)) < 1e-9);
  }
  const kept = standIn.splatsOf(new Mesh(flat), 2);
  assert.equal(standIn.splatsOf(new Mesh(flat), 2), kept, 'made once per geometry and step');
  let freed = false;
  kept.geometry.addEventListener('dispose', () => { freed = true; });
  flat.dispose();
  assert.equal(freed, true);
  assert.notEqual(standIn.splatsOf(new Mesh(flat), 2), kept);
});

test('a frame without meshes to piece (all transparent) still clears the picture before the rest is drawn', () => {
  const { scene, helpers, small, model } = heavyScene();
  const renderer = recordingRenderer(model);
  const frame = new ChunkedFrame({ renderer, scene });
  const camera = new PerspectiveCamera();
  frame.begin({
    frame: { renderer, scene, camera, drawCalls: 0 }, model: [small], meshes: [], outside: [helpers],
    shadows: false, occlusionDepth: null, finish: () => {},
  });
  const states = [];
  while (frame.running) states.push(frame.advance());
  assert.deepEqual(states, ['drawn', 'drawn', 'complete']);
  assert.deepEqual(renderer.renders.map((r) => [r.what, r.autoClear, r.shown.map(([name]) => name)]),
    [['scene', true, ['big']], ['scene', false, ['big', 'small']], ['copy', false, ['big', 'small']]]);
});
