// Stats worker: answers each { id, chunks } request with its area and absolute volume.
import { answerStatsRequest } from '../analysis/stats-request.js';

self.addEventListener('message', async (event) => {
  self.postMessage(await answerStatsRequest(event.data));
});
