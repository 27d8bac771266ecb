// Builds one scene hierarchy off the interface thread: receives { soup } (transferred), answers
// { parts } with the tree's arrays (transferred) or { error }.
import { loadKernel } from '../kernel/loader.js';
import { TriangleBvh } from '../kernel/triangle-bvh.js';

self.addEventListener('message', async (event) => {
  try {
    await loadKernel();
    const tree = new TriangleBvh(event.data.soup);
    const parts = tree.parts();
    tree.dispose();
    self.postMessage({ parts }, [parts.nodes.buffer, parts.order.buffer, parts.verts.buffer]);
  } catch (error) {
    self.postMessage({ error: error?.message ?? String(error) });
  }
});
