// Crease worker: crease-angle normal rebuilds of large meshes off the interface thread, on the
// job protocol.
import { serveJobs } from '../base/worker-job-answers.js';
import { CREASE_OPERATIONS } from '../loading/crease-request.js';

serveJobs(CREASE_OPERATIONS);
