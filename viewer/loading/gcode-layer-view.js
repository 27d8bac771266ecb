// The layer controller of a G-code toolpath: which layer is shown, alone or with everything
// below it, and whether travel moves are visible, applied through the sets' draw ranges.

export function createLayerController({
  layerZ, extrusionStart, extrusionEnd, travelStart, travelEnd, extrusionSet, travelSet,
}) {
  const totalLayers = Math.max(1, layerZ.length);
  const controller = {
    totalLayers,
    layerZ: layerZ.slice(),
    currentLayer: totalLayers - 1,
    singleLayerOnly: false,
    showTravel: false,

    /** Shows layer `layer` (alone or with the layers below) and the travel moves or not. */
    setLayerView(layer, singleLayerOnly, showTravel) {
      const floor = Math.floor(Number(layer));
      const n = Number.isFinite(floor) ? Math.min(totalLayers - 1, Math.max(0, floor)) : 0;
      controller.currentLayer = n;
      controller.singleLayerOnly = Boolean(singleLayerOnly);
      controller.showTravel = Boolean(showTravel);
      if (extrusionSet) {
        const start = controller.singleLayerOnly ? extrusionStart[n] : 0;
        extrusionSet.geometry.setDrawRange(start, Math.max(0, extrusionEnd[n] - start));
      }
      if (travelSet) {
        travelSet.visible = controller.showTravel;
        const start = controller.singleLayerOnly ? travelStart[n] : 0;
        travelSet.geometry.setDrawRange(start, Math.max(0, travelEnd[n] - start));
      }
    },
  };
  return controller;
}
