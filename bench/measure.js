// Timing robust to a busy machine: at least minRuns runs (a single run longer than
// longMs is enough on its own), more until minMs have passed; the fastest run counts.
export function measure({ prepare = () => undefined, run, cleanup = () => {}, minRuns = 1 }, minMs = 300, longMs = 1500) {
  let best = Infinity;
  let total = 0;
  let runs = 0;
  let result;
  while ((runs < minRuns && best <= longMs) || (total < minMs && runs < 1000)) {
    const input = prepare();
    const start = performance.now();
    result = run(input);
    const ms = performance.now() - start;
    cleanup(result);
    best = Math.min(best, ms);
    total += ms;
    runs += 1;
  }
  return { ms: best, runs, result };
}
