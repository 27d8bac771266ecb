// MTL material libraries as exporters write them, made readable for the library's MTL reader:
// a keyword separated from its value by tabs (the reader splits at the first space only), and
// a transparency "Tr 1", which some exporters write for an opaque material and which would
// make it invisible. Also the companion names an OBJ gives for its libraries.

/** The MTL text with one space after each keyword and full transparencies dropped. */
export function normalizeMtl(text) {
  return text.split(/\r?\n/).map((line) => {
    const tidy = line.replace(/^([ \t]*\S+)[ \t]+/, '$1 ');
    return /^\s*Tr\s+(\S+)/i.test(tidy) && Number.parseFloat(/^\s*Tr\s+(\S+)/i.exec(tidy)[1]) >= 1 ? '' : tidy;
  }).join('\n');
}

/** File names of the material libraries an OBJ text names on its mtllib lines. */
export function mtllibNames(objText) {
  const names = [];
  for (const match of objText.matchAll(/^[ \t]*mtllib[ \t]+(.+?)[ \t]*$/gm)) {
    const name = match[1].replace(/\\/g, '/').split('/').pop();
    if (name && !names.includes(name)) names.push(name);
  }
  return names;
}
