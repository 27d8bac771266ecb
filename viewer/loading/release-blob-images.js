// Readers that unpack archives (3MF, USDZ, KMZ, glTF with embedded images) hand textures
// images loaded from temporary blob: URLs; once an image has decoded, its URL only holds
// memory, so it is released.

const TEXTURE_SLOTS = [
  'map', 'normalMap', 'roughnessMap', 'metalnessMap', 'aoMap', 'emissiveMap', 'alphaMap', 'bumpMap', 'specularMap',
];

const isBlobImage = (image) => typeof HTMLImageElement !== 'undefined'
  && image instanceof HTMLImageElement && /^blob:/i.test(image.src);

function releaseWhenLoaded(image) {
  const url = image.src;
  if (image.complete && image.naturalWidth > 0) {
    URL.revokeObjectURL(url);
    return;
  }
  const release = () => {
    image.removeEventListener('load', release);
    image.removeEventListener('error', release);
    URL.revokeObjectURL(url);
  };
  image.addEventListener('load', release);
  image.addEventListener('error', release);
}

export function releaseBlobImages(material) {
  for (const slot of TEXTURE_SLOTS) {
    const image = material[slot]?.image;
    if (isBlobImage(image)) releaseWhenLoaded(image);
  }
}
