// Allocation-free reading of large text files: a cursor over lines and a number reader
// that fills a reusable array, with the leading-number semantics of parseFloat.

const CR = 13;

/** Walks the lines of a text; `start` and `end` delimit the current line (without CR/LF). */
export class LineCursor {
  constructor(text) {
    this.text = text;
    this.position = 0;
    this.start = 0;
    this.end = 0;
  }

  next() {
    const { text } = this;
    if (this.position > text.length) return false;
    let newline = text.indexOf('\n', this.position);
    if (newline < 0) newline = text.length;
    this.start = this.position;
    this.end = newline > this.start && text.charCodeAt(newline - 1) === CR ? newline - 1 : newline;
    this.position = newline + 1;
    return true;
  }
}

const isDigit = (c) => c >= 48 && c <= 57;
const isBlank = (c) => c === 32 || c === 9 || c === 11 || c === 12 || c === 13 || c === 0xa0 || c === 0xfeff;

/** Splitting rules: blanks only, or blanks, commas and semicolons. */
export const BLANKS = 0;
export const BLANKS_COMMAS_SEMICOLONS = 1;

/**
 * Reads the tokens of text[start, end) as numbers into a reusable array. A token that does
 * not begin with a number reads as NaN, like parseFloat.
 */
export class NumberReader {
  constructor(separators = BLANKS, capacity = 16) {
    this.separators = separators;
    this.values = new Float64Array(capacity);
    this.count = 0;
  }

  isSeparator(c) {
    return isBlank(c) || (this.separators === BLANKS_COMMAS_SEMICOLONS && (c === 44 || c === 59));
  }

  read(text, start, end) {
    this.count = 0;
    let i = start;
    while (i < end) {
      while (i < end && this.isSeparator(text.charCodeAt(i))) i++;
      if (i >= end) break;
      const tokenStart = i;
      while (i < end && !this.isSeparator(text.charCodeAt(i))) i++;
      this.add(leadingNumber(text, tokenStart, i));
    }
    return this.count;
  }

  add(value) {
    if (this.count === this.values.length) {
      const grown = new Float64Array(this.values.length * 2);
      grown.set(this.values);
      this.values = grown;
    }
    this.values[this.count++] = value;
  }
}

const POWERS = Array.from({ length: 23 }, (_, k) => 10 ** k);

/** The number at the start of text[start, end) (sign, digits, fraction, exponent), or NaN. */
export function leadingNumber(text, start, end) {
  let i = start;
  let negative = false;
  let c = text.charCodeAt(i);
  if (c === 43 || c === 45) {
    negative = c === 45;
    i++;
  }
  let mantissa = 0;
  let digits = 0;
  let scale = 0;
  let significant = 0;
  while (i < end && isDigit((c = text.charCodeAt(i)))) {
    if (significant < 17) {
      mantissa = mantissa * 10 + (c - 48);
      if (mantissa > 0) significant++;
    } else {
      scale++;
    }
    digits++;
    i++;
  }
  if (i < end && text.charCodeAt(i) === 46) {
    i++;
    while (i < end && isDigit((c = text.charCodeAt(i)))) {
      if (significant < 17) {
        mantissa = mantissa * 10 + (c - 48);
        if (mantissa > 0) significant++;
        scale--;
      }
      digits++;
      i++;
    }
  }
  if (digits === 0) return leadingWord(text, start, end);
  if (i < end && (text.charCodeAt(i) | 32) === 101) {
    let j = i + 1;
    let exponentNegative = false;
    c = text.charCodeAt(j);
    if (c === 43 || c === 45) {
      exponentNegative = c === 45;
      j++;
    }
    let exponent = 0;
    let exponentDigits = 0;
    while (j < end && isDigit((c = text.charCodeAt(j)))) {
      if (exponent < 100000) exponent = exponent * 10 + (c - 48);
      exponentDigits++;
      j++;
    }
    if (exponentDigits > 0) scale += exponentNegative ? -exponent : exponent;
  }
  let value;
  if (scale === 0) value = mantissa;
  else if (scale > 0 && scale < POWERS.length) value = mantissa * POWERS[scale];
  else if (scale < 0 && -scale < POWERS.length) value = mantissa / POWERS[-scale];
  else return Number.parseFloat(text.slice(start, end)); // extreme exponents: exact rounding matters
  return negative ? -value : value;
}

// parseFloat also reads "Infinity"; such tokens are rare enough to hand over.
function leadingWord(text, start, end) {
  return Number.parseFloat(text.slice(start, end));
}
