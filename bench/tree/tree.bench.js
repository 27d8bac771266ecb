// The model tree at 20 000 nodes: building the TreeNode list from a scene, preparing it for the
// panel, listing every row, and listing rows while a filter is typed letter by letter (each
// keystroke is one full pass). The panel draws only the rows in its scrolled window, so these
// passes are the part of an update that grows with the tree. Writes bench/results/tree.json.
// Run: node bench/tree/tree.bench.js
import { writeFileSync } from 'node:fs';
import { BufferAttribute, BufferGeometry, Group, Mesh } from 'three';
import { buildModelTree } from '../../viewer/core/model-tree.js';
import { indexTree, listTreeRows, normalizeFilter } from '../../viewer/shell/tree-rows.js';
import { measure } from '../measure.js';

const ASSEMBLIES = 20;
const SUBASSEMBLIES = 10;
const PARTS = 99; // 20 + 20·10 + 20·10·99 = 20 020 objects below the root

/** A three-level assembly whose parts share one small geometry. */
function assemblyScene() {
  const geometry = new BufferGeometry().setAttribute('position', new BufferAttribute(new Float32Array(36 * 3), 3));
  const root = new Group();
  let count = 0;
  for (let a = 0; a < ASSEMBLIES; a++) {
    const assembly = new Group();
    assembly.name = `Сборка ${a}`;
    for (let s = 0; s < SUBASSEMBLIES; s++) {
      const sub = new Group();
      sub.name = `Узел ${a}.${s}`;
      for (let p = 0; p < PARTS; p++) {
        const part = new Mesh(geometry);
        part.name = p % 7 === 0 ? `Болт M${6 + (p % 5)} DIN 933 #${a}-${s}-${p}` : `Деталь ${a}-${s}-${p}`;
        sub.add(part);
      }
      assembly.add(sub);
      count += PARTS + 1;
    }
    root.add(assembly);
    count += 1;
  }
  return { root, count };
}

const { root, count } = assemblyScene();
const results = [];
const record = (name, ms, extra = {}) => results.push({ name, nodes: count, ms: Number(ms.toFixed(3)), ...extra });

const built = measure({ run: () => buildModelTree(root), minRuns: 5 }, 500);
record('buildModelTree', built.ms);
const indexed = measure({ run: () => indexTree(built.result), minRuns: 5 }, 500);
record('indexTree (lower-case names)', indexed.ms);
const index = indexed.result;
const collapsed = new Set();
const all = measure({ run: () => listTreeRows(index, collapsed, ''), minRuns: 5 }, 500);
record('listTreeRows, no filter', all.ms, { rows: all.result.length });

// Collapsing every subassembly: the listing shrinks to 220 rows without walking the parts.
for (const assembly of index.nodes[0].children) for (const sub of assembly.children) collapsed.add(sub.uuid);
const folded = measure({ run: () => listTreeRows(index, collapsed, ''), minRuns: 5 }, 500);
record('listTreeRows, subassemblies collapsed', folded.ms, { rows: folded.result.length });

const typed = 'болт m8';
let rowsAtEnd = 0;
const keystrokes = measure({
  run: () => {
    for (let i = 1; i <= typed.length; i++) rowsAtEnd = listTreeRows(index, collapsed, normalizeFilter(typed.slice(0, i))).length;
  },
  minRuns: 5,
}, 500);
record(`listTreeRows per keystroke, typing "${typed}"`, keystrokes.ms / typed.length, { rows: rowsAtEnd });

console.table(results);
writeFileSync(new URL('../results/tree.json', import.meta.url), `${JSON.stringify({ date: new Date().toISOString(), results }, null, 2)}\n`);
