// Where the CAD-edge overlay gets its segments: the geometry kernel (on the builder's worker
// for a large mesh, so the interface thread is not held), or three.js EdgesGeometry (the very
// same segments) when the kernel could not be loaded in this window.
import { EdgesGeometry } from 'three';
import { extractFeatureEdges, featureEdgeInputOf, FEATURE_EDGES_TOO_LARGE_TEXT } from '../kernel/feature-edges.js';
import { isKernelLoaded } from '../kernel/loader.js';

// From this many triangles an extraction takes a noticeable part of a second here.
export const OFF_THREAD_EDGE_TRIANGLES = 100000;

/**
 * builder: { extract(input) → Promise<Float32Array> } or null. Returns featureEdgesOf(geometry,
 * angleDeg): segment end points (6 per edge), or null without positions. Should the worker fail
 * for any reason but the mesh's size, the mesh is done here after all.
 */
export function createFeatureEdgeSource({ builder = null, offThreadTriangles = OFF_THREAD_EDGE_TRIANGLES } = {}) {
  return async function featureEdgesOf(geometry, angleDeg) {
    const input = featureEdgeInputOf(geometry, angleDeg);
    if (!input) return null;
    if (isKernelLoaded()) {
      const triangles = (input.indices ? input.indices.length : input.vertexCount) / 3;
      if (builder && triangles >= offThreadTriangles) {
        try {
          return await builder.extract(input);
        } catch (error) {
          if (error?.message === FEATURE_EDGES_TOO_LARGE_TEXT) throw error;
        }
      }
      return extractFeatureEdges(input);
    }
    const edges = new EdgesGeometry(geometry, angleDeg);
    const positions = edges.getAttribute('position').array;
    edges.dispose();
    return positions;
  };
}
