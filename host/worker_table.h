// Reaping of the worker table: the handles of connection workers that have
// ended are closed and their entries removed, in table order.
#ifndef VORNIX_HOST_WORKER_TABLE_H
#define VORNIX_HOST_WORKER_TABLE_H

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace vornix {

// Walks table from its first entry.  An entry without a thread is removed
// silently.  Each other thread is waited for at most waitMilliseconds (0:
// only look; platform::kWaitInfinite: until it ends); an ended one is traced
// "Thread finished\n", its handle closed and its entry removed, a running one
// traced "Thread not finished\n" and kept.  The order of the kept entries is
// preserved.  Called only by the thread that owns table.
void ReapWorkers(std::vector<platform::Thread*>& table, std::uint32_t waitMilliseconds);

// Traces "CloseConnectionsThreadsHandles()\n" and reaps the server's worker
// table.  Called only from the thread in Listen.
void CloseConnectionsThreadsHandles(std::vector<platform::Thread*>& workerTable,
                                    std::uint32_t waitMilliseconds);

}  // namespace vornix

#endif  // VORNIX_HOST_WORKER_TABLE_H
