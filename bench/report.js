// The comparison table: one row per mesh, size and operation, each contender's value and
// our speed (or memory) relative to the others; a ratio above 1 means ours is better.
const better = { ms: 'lower', 'B/tri': 'lower', 'M/s': 'higher' };

/** How many times better `ours` is than `other` for a row of this unit. */
export function advantage(unit, ours, other) {
  if (!(ours > 0) || !(other > 0)) return NaN;
  return better[unit] === 'lower' ? other / ours : ours / other;
}

const number = (v) => (Number.isFinite(v) ? (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toPrecision(3)) : '—');
const ratio = (v) => (Number.isFinite(v) ? `${v.toFixed(2)}×` : '—');

export function tableLines(rows, [native, ours, port, peer]) {
  const header = ['mesh', 'triangles', 'op', 'unit', native, ours, port, peer, `${ours}/${port}`, `${ours}/peer`, `${native}/peer`];
  const lines = rows.map((r) => {
    const v = r.values;
    return [r.mesh, String(r.triangles), r.op, r.unit, number(v[native]), number(v[ours]), number(v[port]), number(v[peer]),
      ratio(advantage(r.unit, v[ours], v[port])), ratio(advantage(r.unit, v[ours], v[peer])),
      ratio(advantage(r.unit, v[native], v[peer]))];
  });
  const widths = header.map((h, i) => Math.max(h.length, ...lines.map((l) => l[i].length)));
  const format = (cells) => `| ${cells.map((c, i) => (i < 4 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join(' | ')} |`;
  return [format(header), `|${widths.map((w, i) => (i < 4 ? `-${'-'.repeat(w)}-` : `-${'-'.repeat(w)}:`)).join('|')}|`, ...lines.map(format)];
}

export function printTable(rows, columns) {
  console.log('\nRatios are how many times better ours is (speed, or memory for B/tri); crease peer: three.js toCreasedNormals.\n');
  console.log(tableLines(rows, columns).join('\n'));
}
