// The three model exports (GLB, binary STL, OBJ) with three.js's encoders, each inside the
// export frame, and the table of their save-dialog names.
import { GLTFExporter } from 'three/addons/exporters/GLTFExporter.js';
import { STLExporter } from 'three/addons/exporters/STLExporter.js';
import { OBJExporter } from 'three/addons/exporters/OBJExporter.js';
import { withExportFrame } from './export-frame.js';

export const MODEL_EXPORT_FORMATS = Object.freeze({
  glb: Object.freeze({ filterLabel: 'glTF Binary' }),
  stl: Object.freeze({ filterLabel: 'STL Binary' }),
  obj: Object.freeze({ filterLabel: 'Wavefront OBJ' }),
});

const viewBytes = (view) => new Uint8Array(view.buffer, view.byteOffset, view.byteLength);

/** glTF 2.0 binary of the visible objects with the model's animation clips. */
export function exportGLB(viewer) {
  return withExportFrame(viewer, 'glb', async (root) => {
    const result = await new GLTFExporter().parseAsync(root, {
      binary: true, onlyVisible: true, animations: viewer.getAnimationClips?.() ?? [],
    });
    return new Uint8Array(result);
  });
}

/** Binary STL of every mesh of the model in world space (hidden parts included). */
export function exportSTL(viewer) {
  return withExportFrame(viewer, 'stl', (root) => viewBytes(new STLExporter().parse(root, { binary: true })));
}

/** Wavefront OBJ text of every mesh, line and point cloud of the model, as UTF-8 bytes. */
export function exportOBJ(viewer) {
  return withExportFrame(viewer, 'obj', (root) => new TextEncoder().encode(new OBJExporter().parse(root)));
}

const ENCODERS = { glb: exportGLB, stl: exportSTL, obj: exportOBJ };

export function exportModelBytes(viewer, format) {
  const encode = ENCODERS[format];
  if (!encode) throw new Error(`Unknown export format: ${format}`);
  return encode(viewer);
}
