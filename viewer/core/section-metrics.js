// The numbers of a section contour: the area enclosed by its closed loops (inner loops taken
// out by the even-odd rule: a loop inside an odd number of others is a hole), the length of
// every polyline, and how many loops are closed and open. Millimetres in, millimetres out.

function signedArea(pts) {
  let twice = 0;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i, i += 1) {
    twice += pts[j][0] * pts[i][1] - pts[i][0] * pts[j][1];
  }
  return twice / 2;
}

function length(pts, closed) {
  let sum = 0;
  for (let i = 1; i < pts.length; i += 1) sum += Math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
  if (closed && pts.length > 1) sum += Math.hypot(pts[0][0] - pts.at(-1)[0], pts[0][1] - pts.at(-1)[1]);
  return sum;
}

function boundsOf(pts) {
  let minU = Infinity, minV = Infinity, maxU = -Infinity, maxV = -Infinity;
  for (const [u, v] of pts) {
    if (u < minU) minU = u;
    if (u > maxU) maxU = u;
    if (v < minV) minV = v;
    if (v > maxV) maxV = v;
  }
  return { minU, minV, maxU, maxV };
}

// Crossing test: true when (u, v) lies inside the closed polygon.
function contains(pts, u, v) {
  let inside = false;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i, i += 1) {
    const [ui, vi] = pts[i];
    const [uj, vj] = pts[j];
    if ((vi > v) !== (vj > v) && u < ((uj - ui) * (v - vi)) / (vj - vi) + ui) inside = !inside;
  }
  return inside;
}

/** { area (mm²), perimeter (mm), closedCount, openCount } of a SectionContour. */
export function sectionMetrics(contour) {
  const loops = [];
  let perimeter = 0;
  let openCount = 0;
  for (const { pts, closed } of contour.polylines) {
    perimeter += length(pts, closed);
    if (closed && pts.length >= 3) loops.push({ pts, area: Math.abs(signedArea(pts)), box: boundsOf(pts) });
    else openCount += 1;
  }
  let area = 0;
  for (const loop of loops) {
    const [u, v] = loop.pts[0];
    let depth = 0;
    for (const other of loops) {
      if (other === loop || other.area <= loop.area) continue;
      const b = other.box;
      if (u < b.minU || u > b.maxU || v < b.minV || v > b.maxV) continue;
      if (contains(other.pts, u, v)) depth += 1;
    }
    area += depth % 2 === 0 ? loop.area : -loop.area;
  }
  return { area, perimeter, closedCount: loops.length, openCount };
}
