// Stats worker: answers each areaVolume job with the area and absolute volume of its chunks.
import { serveJobs } from '../base/worker-job-answers.js';
import { STATS_OPERATIONS } from '../analysis/stats-request.js';

serveJobs(STATS_OPERATIONS);
