// Camera numbers of the Viewer: framing, standard views, the projection switch, eased moves and
// fly mode, on real three.js cameras without rendering.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Box3, OrthographicCamera, PerspectiveCamera, Vector3 } from 'three';
import {
  ISO_DIRECTION, computeFraming, createFraming, defaultFramingBox, presetViewPosition,
} from '../core/camera-framing.js';
import { CameraAnimation, easeOutCubic } from '../core/camera-animation.js';
import { matchOrthographicToPerspective, matchPerspectiveToOrthographic } from '../core/projection-switch.js';
import { FLY_PITCH_LIMIT, FlyController, flyStep } from '../core/fly-controller.js';

const SIN_21 = Math.sin((21 * Math.PI) / 180);

function near(actual, expected, tolerance = 1e-9, label = '') {
  assert.ok(Math.abs(actual - expected) <= tolerance, `${label} ${actual} ≠ ${expected}`);
}

function nearVector(actual, expected, tolerance = 1e-9, label = '') {
  ['x', 'y', 'z'].forEach((axis) => near(actual[axis], expected[axis], tolerance, `${label}.${axis}`));
}

test('framing stands on the isometric line at r / sin 21° × 1.18 with clip planes from the radius', () => {
  nearVector(ISO_DIRECTION, new Vector3(0.6014, 0.4169, 0.6816), 1e-4, 'iso');

  // The default box (−2, 0, −2)–(2, 2, 2): diagonal 6, r = 3.
  const framing = computeFraming(defaultFramingBox(), 1.5, createFraming());
  const distance = (3 / SIN_21) * 1.18;
  nearVector(framing.target, new Vector3(0, 1, 0));
  nearVector(framing.position, ISO_DIRECTION.clone().multiplyScalar(distance).add(new Vector3(0, 1, 0)), 1e-9, 'position');
  near(framing.near, 0.006);
  near(framing.far, 500, 0, 'far never below 500');
  near(framing.orthoHalfHeight, 3.96);
  near(framing.orthoHalfWidth, 3.96 * 1.5);
  near(framing.orthoNear, -75);
  near(framing.orthoFar, 150);

  const large = computeFraming(new Box3(new Vector3(-100, 0, 0), new Vector3(100, 0, 0)), 1, createFraming());
  near(large.far, 9000, 1e-9, 'far = 90 r for a large box');
  const tiny = computeFraming(new Box3(new Vector3(), new Vector3()), 1, createFraming());
  near(tiny.near, 0.0001, 0, 'near never below 0.0001');
  near(tiny.position.length(), (0.001 / SIN_21) * 1.18, 1e-12, 'r never below 0.001');
});

test('standard views look from their direction at r / sin 21° × 1.22', () => {
  const box = defaultFramingBox();
  const distance = (3 / SIN_21) * 1.22;
  const position = new Vector3();
  const target = new Vector3();
  const cases = {
    front: [0, 0, 1], back: [0, 0, -1], right: [1, 0, 0], left: [-1, 0, 0],
    top: [0, 1, 0.0008], bottom: [0, -1, 0.0008], iso: [0.75, 0.52, 0.85],
  };
  for (const [name, direction] of Object.entries(cases)) {
    presetViewPosition(box, name, position, target);
    const expected = new Vector3(...direction).normalize().multiplyScalar(distance).add(new Vector3(0, 1, 0));
    nearVector(position, expected, 1e-9, name);
    nearVector(target, new Vector3(0, 1, 0), 0, name);
  }
});

/** Height in NDC of a segment of world length 1 standing at the target, facing the camera. */
function apparentHeight(camera, target) {
  camera.updateMatrixWorld();
  const up = new Vector3(0, 1, 0).applyQuaternion(camera.quaternion);
  const top = target.clone().addScaledVector(up, 0.5).project(camera);
  const bottom = target.clone().addScaledVector(up, -0.5).project(camera);
  return top.y - bottom.y;
}

test('switching the projection both ways keeps the apparent size at the target', () => {
  const target = new Vector3(1, 0.5, -2);
  const persp = new PerspectiveCamera(42, 1.6, 0.01, 10000);
  persp.position.set(3, 4, 10);
  persp.lookAt(target);
  persp.updateProjectionMatrix();
  const ortho = new OrthographicCamera(-5, 5, 5, -5, -10000, 10000);

  const seenInPerspective = apparentHeight(persp, target);
  matchOrthographicToPerspective(persp, ortho, target, 1.6, 7);
  near(apparentHeight(ortho, target), seenInPerspective, 1e-9, 'to orthographic');
  near(ortho.right / ortho.top, 1.6, 1e-12, 'aspect');
  assert.deepEqual([ortho.near, ortho.far], [-140, 280]);

  ortho.zoom = 2.5;
  ortho.updateProjectionMatrix();
  const seenInOrthographic = apparentHeight(ortho, target);
  matchPerspectiveToOrthographic(ortho, persp, target);
  near(apparentHeight(persp, target), seenInOrthographic, 1e-9, 'back to perspective');
  const direction = persp.position.clone().sub(target).normalize();
  nearVector(direction, ortho.position.clone().sub(target).normalize(), 1e-9, 'same side of the target');
});

test('camera moves ease out cubically, end exactly at the goal and can be cancelled', () => {
  assert.deepEqual([0, 0.5, 1].map(easeOutCubic), [0, 0.875, 1]);

  const animation = new CameraAnimation();
  const position = new Vector3();
  const target = new Vector3();
  animation.start(1000, 360, new Vector3(0, 0, 0), new Vector3(0, 0, 0), new Vector3(8, 0, 0), new Vector3(0, 4, 0));
  assert.equal(animation.step(1180, position, target), true);
  nearVector(position, new Vector3(7, 0, 0), 1e-12, 'halfway position');
  nearVector(target, new Vector3(0, 3.5, 0), 1e-12, 'halfway target');
  animation.step(999, position, target);
  nearVector(position, new Vector3(0, 0, 0), 0, 'before the start');
  animation.step(5000, position, target);
  nearVector(position, new Vector3(8, 0, 0), 0, 'end');
  assert.equal(animation.active, false);
  position.set(1, 1, 1);
  assert.equal(animation.step(6000, position, target), false, 'a finished move does nothing');
  nearVector(position, new Vector3(1, 1, 1), 0, 'untouched');

  animation.start(0, 360, position, target, new Vector3(9, 9, 9), target);
  animation.cancel();
  animation.step(100, position, target);
  nearVector(position, new Vector3(1, 1, 1), 0, 'cancelled');
});

test('fly mode moves 0.48 n per second, three times with Shift, and clamps the pitch at ±88.2°', () => {
  near(flyStep(10, false, 0.5), 2.4, 1e-12);
  near(flyStep(10, true, 0.5), 7.2, 1e-12);

  const camera = new PerspectiveCamera();
  camera.position.set(0, 1, 10);
  camera.lookAt(0, 1, 0);
  const fly = new FlyController();
  fly.begin(camera);
  const target = new Vector3();

  fly.keys.add('KeyW');
  fly.move(camera, 0.5, 10, target);
  nearVector(camera.position, new Vector3(0, 1, 7.6), 1e-9, 'forward');
  nearVector(target, new Vector3(0, 1, 2.6), 1e-9, 'target 0.5 n ahead');
  fly.keys.clear();
  fly.keys.add('KeyD');
  fly.keys.add('ShiftLeft');
  fly.keys.add('KeyE');
  fly.move(camera, 0.5, 10, target);
  nearVector(camera.position, new Vector3(7.2, 8.2, 7.6), 1e-9, 'right and up with Shift');

  fly.look(camera, 0, -100000);
  near(fly.pitch, FLY_PITCH_LIMIT, 0, 'pitch up');
  const view = camera.getWorldDirection(new Vector3());
  near((Math.asin(view.y) * 180) / Math.PI, 88.2, 1e-9, 'elevation');
  fly.look(camera, 0, 200000);
  near(fly.pitch, -FLY_PITCH_LIMIT, 0, 'pitch down');
  fly.look(camera, 100, 0);
  near(fly.yaw, -0.32, 1e-12, 'yaw by −dx × 0.0032');
});
