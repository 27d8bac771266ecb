// A growable flat typed array for parsers that do not know their output size up front.

export class GrowableArray {
  constructor(ArrayType = Float32Array, capacity = 1024) {
    this.data = new ArrayType(Math.max(4, capacity));
    this.length = 0;
  }

  reserve(extra) {
    const needed = this.length + extra;
    if (needed <= this.data.length) return;
    let capacity = this.data.length * 2;
    while (capacity < needed) capacity *= 2;
    const grown = new this.data.constructor(capacity);
    grown.set(this.data.subarray(0, this.length));
    this.data = grown;
  }

  push(value) {
    if (this.length === this.data.length) this.reserve(1);
    this.data[this.length++] = value;
  }

  push3(a, b, c) {
    this.reserve(3);
    const { data } = this;
    data[this.length] = a;
    data[this.length + 1] = b;
    data[this.length + 2] = c;
    this.length += 3;
  }

  /** The filled part as its own array (the list can be dropped afterwards). */
  toArray() {
    return this.data.slice(0, this.length);
  }
}
