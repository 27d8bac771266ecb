// Where the CAD-edge overlay gets its segments: the geometry kernel, or three.js EdgesGeometry
// (the very same segments) when the kernel could not be loaded in this window.
import { EdgesGeometry } from 'three';
import { extractFeatureEdges, featureEdgeInputOf } from '../kernel/feature-edges.js';
import { getKernel } from '../kernel/loader.js';

function kernelReady() {
  try {
    getKernel();
    return true;
  } catch {
    return false;
  }
}

/** Segment end points (6 per edge) of `geometry` at `angleDeg`; null without positions. */
export async function featureEdgesOf(geometry, angleDeg) {
  const input = featureEdgeInputOf(geometry, angleDeg);
  if (!input) return null;
  if (kernelReady()) return extractFeatureEdges(input);
  const edges = new EdgesGeometry(geometry, angleDeg);
  const positions = edges.getAttribute('position').array;
  edges.dispose();
  return positions;
}
