// The footer's two texts: the model and its reader, and the counts and sizes.

export function setStatusMain(text) {
  document.getElementById('status-main').textContent = text;
}

export function setStatusGeo(text) {
  document.getElementById('status-geo').textContent = text;
}
