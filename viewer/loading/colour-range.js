// Colour components in text formats come either as 0–1 or as 0–255. The choice is made once
// per file: a single component above 1 means every colour of the file is 0–255, so the dark
// colours of a 0–255 file are not read as bright 0–1 ones.

export function colourScale(largestComponent) {
  return largestComponent > 1 ? 1 / 255 : 1;
}

export function clampUnit(value) {
  return value < 0 ? 0 : value > 1 ? 1 : value;
}
