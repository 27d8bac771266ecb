// Heavy-geometry worker: answers "defects", "thickness", "repair", "deviation" and "simplify" jobs.
import { serveJobs } from '../base/worker-job-answers.js';
import { HEAVY_GEOMETRY_OPERATIONS } from '../analysis/heavy-geometry-ops.js';

serveJobs(HEAVY_GEOMETRY_OPERATIONS);
