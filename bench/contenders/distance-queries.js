// Query loops shared by the contenders whose trees answer raycastDist and closestDist
// (our kernel and its JavaScript port): one call per query, results summed for checking.

export function castRays(tree, rays) {
  let hits = 0, sum = 0;
  for (let i = 0; i < rays.length; i += 6) {
    const t = tree.raycastDist(rays[i], rays[i + 1], rays[i + 2], rays[i + 3], rays[i + 4], rays[i + 5], Infinity);
    if (t >= 0) { hits += 1; sum += t; }
  }
  return { hits, sum };
}

export function closestDistances(tree, points) {
  let sum = 0;
  for (let i = 0; i < points.length; i += 3) sum += tree.closestDist(points[i], points[i + 1], points[i + 2]);
  return { sum };
}
