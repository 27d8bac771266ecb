// The vertex ranges one share worker measures: a fixed range first .. end - 1, answered with
// its values; or, given a queue in shared memory ({ next: Int32Array counter, out: one value
// per vertex, chunk }), chunks taken from it until none is left, their values written into
// `out`, so a worker slowed down by others on the machine just takes fewer of them.

/**
 * fields: the share job's { first, end, queue }; job: its { progress, transfer }. Returns
 * { nextRange, onRange, onStep } for the kernel's share loop and values(): the fixed range's
 * values (transferred with the answer), or null with a queue.
 */
export function shareRanges({ first, end, queue }, job, label) {
  if (queue) {
    const total = queue.out.length;
    return {
      nextRange: () => {
        const at = Atomics.add(queue.next, 0, 1) * queue.chunk;
        job.progress((100 * Math.min(at, total)) / Math.max(1, total), label);
        return at < total ? [at, Math.min(total, at + queue.chunk)] : null;
      },
      onRange: (at, part) => queue.out.set(part, at),
      onStep: null,
      values: () => null,
    };
  }
  let given = false, values = null;
  return {
    nextRange: () => (given ? null : (given = true, [first, end])),
    onRange: (at, part) => { values = part.slice(); },
    onStep: (done, of) => job.progress((100 * done) / Math.max(1, of), label),
    values: () => {
      if (values) job.transfer(values.buffer);
      return values;
    },
  };
}
