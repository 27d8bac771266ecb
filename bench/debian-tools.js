// Installs the Debian packages of the peer tools a benchmark compares against, when missing.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';

/** tools: [program name under /usr/bin, Debian package] pairs; installs the missing packages (as root). */
export function ensureDebianTools(tools) {
  const missing = [...new Set(tools.filter(([tool]) => !existsSync(`/usr/bin/${tool}`)).map(([, pkg]) => pkg))];
  if (missing.length === 0) return;
  if (process.getuid?.() !== 0) throw new Error(`missing Debian packages: ${missing.join(' ')} (run as root once)`);
  console.log(`installing ${missing.join(' ')}`);
  const env = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
  execFileSync('apt-get', ['update', '-qq'], { stdio: 'inherit', env });
  execFileSync('apt-get', ['install', '-y', '-qq', '--no-install-recommends', ...missing], { stdio: 'inherit', env });
}
