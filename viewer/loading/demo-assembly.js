// The built-in demonstration: a flange-and-shaft assembly built from primitive and extruded
// geometry, in millimetres, Y up, shown without any file.
import {
  BoxGeometry, CylinderGeometry, DoubleSide, ExtrudeGeometry, Group, Mesh, MeshStandardMaterial, Path, Shape,
} from 'three';

/** How the open flow presents the demonstration model. */
export const DEMO_MODEL = Object.freeze({
  name: 'Фланцевый узел (Демо)',
  stem: 'flange_assembly_demo',
  ext: 'step',
  size: 0,
  loaderName: 'Процедурная CAD-сборка (Демо)',
  isCadSolid: true,
  defaultUp: 'y',
  sourceUnit: 'mm',
  displayUnit: 'mm',
});

const metal = (color, roughness, metalness) =>
  new MeshStandardMaterial({ color, roughness, metalness, side: DoubleSide });

function createMaterials() {
  return {
    housing: metal(0xb8c6d6, 0.34, 0.68),
    shaft: metal(0x8090a2, 0.28, 0.82),
    gear: metal(0x2563eb, 0.32, 0.52),
    bronze: metal(0xd4a44c, 0.3, 0.78),
    darkSteel: metal(0x334155, 0.45, 0.6),
  };
}

function part(name, geometry, material) {
  const mesh = new Mesh(geometry, material);
  mesh.name = name;
  mesh.castShadow = true;
  mesh.receiveShadow = true;
  return mesh;
}

function named(name, ...children) {
  const group = new Group();
  group.name = name;
  for (const child of children) group.add(child);
  return group;
}

const circle = (radius, x = 0, y = 0) => new Path().absarc(x, y, radius, 0, Math.PI * 2, false);

function disc(radius, holeRadii) {
  const shape = new Shape().absarc(0, 0, radius, 0, Math.PI * 2, false);
  for (const [r, x, y] of holeRadii) shape.holes.push(circle(r, x, y));
  return shape;
}

/** An outline extruded up +Y: extruded along +Z, turned −90° about X, raised by `raise`. */
function extrudedUp(name, shape, material, { depth, bevel = null, curveSegments = 12, raise }) {
  const geometry = new ExtrudeGeometry(shape, {
    depth,
    curveSegments,
    bevelEnabled: bevel !== null,
    ...(bevel ? { bevelThickness: bevel.thickness, bevelSize: bevel.size, bevelSegments: bevel.segments } : {}),
  });
  const mesh = part(name, geometry, material);
  mesh.rotation.x = -Math.PI / 2;
  mesh.position.y = raise;
  return mesh;
}

function raised(object, y) {
  object.position.y = y;
  return object;
}

function cylinder(name, radius, height, segments, centreY, material) {
  return raised(part(name, new CylinderGeometry(radius, radius, height, segments), material), centreY);
}

function flangeHousing(materials) {
  const boltHoles = Array.from({ length: 6 }, (_, k) => {
    const angle = (k * Math.PI) / 3;
    return [4.4, 44 * Math.cos(angle), 44 * Math.sin(angle)];
  });
  const base = extrudedUp('Основание фланца', disc(56, [[22, 0, 0], ...boltHoles]), materials.housing, {
    depth: 12, bevel: { thickness: 1.5, size: 1.2, segments: 2 }, curveSegments: 48, raise: 1.5,
  });
  const sleeve = extrudedUp('Цилиндрическая втулка', disc(32, [[22, 0, 0]]), materials.housing, {
    depth: 42, bevel: { thickness: 1.2, size: 1, segments: 2 }, curveSegments: 48, raise: 13.5,
  });
  const ribOutline = new Shape().moveTo(31, 13).lineTo(50, 13).lineTo(31, 45).closePath();
  const ribGeometry = new ExtrudeGeometry(ribOutline, { depth: 5, bevelEnabled: false });
  ribGeometry.translate(0, 0, -2.5);
  const ribs = named('Рёбра жёсткости (×4)');
  for (let k = 0; k < 4; k++) {
    const rib = part(`Ребро ${k + 1}`, ribGeometry, materials.housing);
    rib.rotation.y = ((k * 90 + 45) * Math.PI) / 180;
    ribs.add(rib);
  }
  return named('Корпус фланца', base, sleeve, ribs);
}

function gearOutline() {
  const pitch = (Math.PI * 2) / 20;
  const shape = new Shape();
  const at = (radius, fraction) => [radius * Math.cos(fraction * pitch), radius * Math.sin(fraction * pitch)];
  for (let k = 0; k < 20; k++) {
    const corners = [at(25, k), at(30.5, k + 0.22), at(30.5, k + 0.48), at(25, k + 0.72)];
    corners.forEach(([x, y], i) => (k === 0 && i === 0 ? shape.moveTo(x, y) : shape.lineTo(x, y)));
  }
  shape.closePath();
  shape.holes.push(circle(15));
  return shape;
}

function boltSet(materials) {
  const washer = new CylinderGeometry(8.2, 8.2, 1.4, 24);
  const head = new CylinderGeometry(6.8, 6.8, 5.5, 6);
  const stem = new CylinderGeometry(4, 4, 16, 18);
  const bolts = named('Болты крепления М8 (×6)');
  for (let k = 0; k < 6; k++) {
    const angle = (k * Math.PI) / 3;
    const bolt = named(`Болт М8 #${k + 1}`);
    bolt.position.set(44 * Math.cos(angle), 0, 44 * Math.sin(angle));
    bolt.add(
      raised(part('Шайба', washer, materials.shaft), 15.7),
      raised(part('Головка HEX', head, materials.darkSteel), 19.2),
      raised(part('Стержень', stem, materials.darkSteel), 7.5),
    );
    bolts.add(bolt);
  }
  return bolts;
}

/** Builds the demonstration assembly's scene group. */
export function buildDemoAssembly() {
  const materials = createMaterials();
  const liner = extrudedUp('Вкладыш подшипника (Бронза)', disc(21.8, [[15.2, 0, 0]]), materials.bronze, {
    depth: 50, bevel: { thickness: 0.8, size: 0.6, segments: 2 }, curveSegments: 48, raise: 6,
  });
  const key = part('Шпонка 5×4', new BoxGeometry(5, 16, 4), materials.darkSteel);
  key.position.set(0, 102, 10);
  const shaft = named('Вал ротора',
    cylinder('Основной вал Ø30', 14.8, 92, 48, 46, materials.shaft),
    cylinder('Шейка вала Ø21', 10.5, 22, 40, 102, materials.shaft),
    key);
  const gear = extrudedUp('Зубчатый венец Z20', gearOutline(), materials.gear, {
    depth: 14, bevel: { thickness: 0.7, size: 0.5, segments: 1 }, curveSegments: 24, raise: 66,
  });
  return named('Фланцевый узел (Демо CAD)', flangeHousing(materials), liner, shaft, gear, boltSet(materials));
}
