// Scene-hierarchy worker: builds triangle trees off the interface thread on the job protocol.
import { serveJobs } from '../base/worker-job-answers.js';
import { SCENE_BVH_OPERATIONS } from '../analysis/scene-bvh-request.js';

serveJobs(SCENE_BVH_OPERATIONS);
