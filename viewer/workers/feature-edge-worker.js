// Feature-edge worker: the CAD-edge overlay's segments of large meshes off the interface thread,
// on the job protocol.
import { serveJobs } from '../base/worker-job-answers.js';
import { FEATURE_EDGE_OPERATIONS } from '../analysis/feature-edge-request.js';

serveJobs(FEATURE_EDGE_OPERATIONS);
