// tarvik2-decode sending the submission queue: after reading files, or alone
// with --submit-queued.
#pragma once

#include <ostream>

namespace tarvik {

class QueueSender;
class SidsQueue;

// Tells on `err`, as "<what>: …", when `sender` begins to wait for another
// program sending the same queue and when that wait ends: one line each,
// not one for every look at the lock.
void tellWaitsForAnotherSender(QueueSender& sender, const char* what, std::ostream& err);

// Sends what the queue holds (this run's frames and any an earlier run left)
// until it is empty or `timeoutSeconds` are up. Says on `err` what failed,
// each refusal once, and a last line of what was done. 0 when every frame
// went, 1 when some are left or the server refused some.
int sendQueue(SidsQueue& queue, double timeoutSeconds, std::ostream& err);

}  // namespace tarvik
