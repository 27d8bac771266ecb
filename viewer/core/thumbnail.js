// Small JPEG pictures of the current view for recent files, galleries and the folder audit.

const THUMBNAIL_BACKGROUND = '#222428';
const JPEG_QUALITY = 0.78;
// Objects that are not part of the picture when auxiliary objects are hidden.
const AUXILIARY_GROUPS = ['scaleRefGroup', 'printBedGroup', 'pivotGizmoGroup', 'clipHelperGroup', 'brushCursorGroup'];

/** The largest centred part of a source image that has the target aspect ratio. */
function centredCrop(sourceWidth, sourceHeight, width, height) {
  const aspect = width / height;
  if (sourceWidth / sourceHeight > aspect) {
    const cropWidth = sourceHeight * aspect;
    return { x: (sourceWidth - cropWidth) / 2, y: 0, width: cropWidth, height: sourceHeight };
  }
  const cropHeight = sourceWidth / aspect;
  return { x: 0, y: (sourceHeight - cropHeight) / 2, width: sourceWidth, height: cropHeight };
}

function pixelSize(value, fallback) {
  const n = Math.round(Number(value));
  return Number.isFinite(n) && n >= 1 ? n : fallback;
}

/**
 * JPEG data URL of the view, or '' when no 2D drawing surface is available.
 * @param {object} view
 * @param {Document} view.document
 * @param {HTMLCanvasElement} view.canvas the viewport canvas (its drawing buffer is preserved)
 * @param {() => void} view.render draws one complete frame at once
 * @param {() => void} [view.renderIfStale] draws one only when the canvas is out of date
 * @param {Record<string, import('three').Object3D>} view.groups the scene groups by name
 */
export function captureThumbnail({ document, canvas: source, render, renderIfStale = render, groups }, width = 112, height = 84, hideAuxiliary = false) {
  const w = pixelSize(width, 112);
  const h = pixelSize(height, 84);
  const hidden = [];
  if (hideAuxiliary) {
    for (const name of AUXILIARY_GROUPS) {
      const group = groups[name];
      if (group.visible) {
        group.visible = false;
        hidden.push(group);
      }
    }
  }
  try {
    // With nothing hidden the frame on the canvas is the picture, unless it is out of date.
    if (hidden.length > 0) render();
    else renderIfStale();
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const context = canvas.getContext('2d');
    if (!context) return '';
    context.fillStyle = THUMBNAIL_BACKGROUND;
    context.fillRect(0, 0, w, h);
    const crop = centredCrop(Math.max(source.width, 1), Math.max(source.height, 1), w, h);
    context.drawImage(source, crop.x, crop.y, crop.width, crop.height, 0, 0, w, h);
    return canvas.toDataURL('image/jpeg', JPEG_QUALITY);
  } finally {
    for (const group of hidden) group.visible = true;
    if (hidden.length > 0) render();
  }
}
