// VRML Background nodes taken out before the library reader sees the text: the reader turns
// them into a sky sphere 10 km across (which the viewer would frame as the model) and fails on
// colour lists without their angle lists. The viewer draws its own backdrop.

export const VRML_BACKGROUND_WARNING = 'Узел VRML Background пропущен: фон сцены задаёт программа.';

/** Index just past the brace block that starts at `open` (a "{"), skipping strings and comments. */
function blockEnd(text, open) {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      i += 1;
      while (i < text.length && text[i] !== '"') i += text[i] === '\\' ? 2 : 1;
    } else if (c === '#') {
      while (i < text.length && text[i] !== '\n') i++;
    } else if (c === '{') {
      depth += 1;
    } else if (c === '}') {
      depth -= 1;
      if (depth === 0) return i + 1;
    }
  }
  return text.length;
}

/** The text without its Background nodes (DEF-named ones too), and how many were removed. */
export function withoutBackgrounds(text) {
  const pattern = /(?:\bDEF\s+[^\s{}]+\s+)?\bBackground\s*\{/g;
  let out = '';
  let from = 0;
  let removed = 0;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    if (match.index < from) continue;
    const lineStart = text.lastIndexOf('\n', match.index) + 1;
    const before = text.slice(lineStart, match.index);
    if (before.includes('#') || (before.split('"').length - 1) % 2 === 1) continue;
    const end = blockEnd(text, match.index + match[0].length - 1);
    out += text.slice(from, match.index);
    from = end;
    pattern.lastIndex = end;
    removed += 1;
  }
  return { text: out + text.slice(from), removed };
}
