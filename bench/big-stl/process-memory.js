// Memory of a process and all its descendants, sampled from /proc: the sum of their
// proportional set sizes (shared pages split between the processes that map them), and the
// peak of that sum over the sampling.
import { readdirSync, readFileSync } from 'node:fs';

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return -1;
  }
}

/** The pid and every live descendant of it. */
export function processTree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const pid = Number(name);
    const parent = parentOf(pid);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i += 1) tree.push(...(children.get(tree[i]) ?? []));
  return tree;
}

function pssBytes(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = Number(text.match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0);
    return kb * 1024;
  } catch {
    return 0;
  }
}

export const treeMemoryBytes = (root) => processTree(root).reduce((sum, pid) => sum + pssBytes(pid), 0);

/** Samples the tree under `root` every `everyMs` until stop(); stop() returns the peak bytes. */
export function startPeakSampler(root, everyMs = 100) {
  let peak = 0;
  let processes = 0;
  const sample = () => {
    const tree = processTree(root);
    processes = Math.max(processes, tree.length);
    peak = Math.max(peak, tree.reduce((sum, pid) => sum + pssBytes(pid), 0));
  };
  sample();
  const timer = setInterval(sample, everyMs);
  return {
    stop() {
      clearInterval(timer);
      sample();
      return { peakBytes: peak, processes };
    },
  };
}
