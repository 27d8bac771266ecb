// Tessellation quality presets for B-Rep files. The four parameters go to OpenCascade as they
// are: the linear deflection is a ratio of the model's bounding box, the angular one in radians.

export const DEFAULT_CAD_QUALITY = 'standard';

export const CAD_QUALITY_PRESETS = Object.freeze({
  draft: Object.freeze({
    label: 'Черновое',
    params: Object.freeze({
      linearUnit: 'millimeter', linearDeflectionType: 'bounding_box_ratio', linearDeflection: 0.005, angularDeflection: 0.8,
    }),
  }),
  standard: Object.freeze({
    label: 'Стандарт',
    params: Object.freeze({
      linearUnit: 'millimeter', linearDeflectionType: 'bounding_box_ratio', linearDeflection: 0.0012, angularDeflection: 0.45,
    }),
  }),
  fine: Object.freeze({
    label: 'Высокое',
    params: Object.freeze({
      linearUnit: 'millimeter', linearDeflectionType: 'bounding_box_ratio', linearDeflection: 0.0003, angularDeflection: 0.22,
    }),
  }),
});

/** The preset's name when it is one of ours, otherwise the default preset. */
export function resolveCadQuality(preset) {
  return Object.hasOwn(CAD_QUALITY_PRESETS, preset) ? preset : DEFAULT_CAD_QUALITY;
}

/** A fresh copy of the preset's OpenCascade parameters (unknown names give `standard`). */
export function cadQualityParams(preset) {
  return { ...CAD_QUALITY_PRESETS[resolveCadQuality(preset)].params };
}
