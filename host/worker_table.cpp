#include "host/worker_table.h"

#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {

void ReapWorkers(std::vector<platform::Thread*>& table, std::uint32_t waitMilliseconds) {
    // One pass that moves every kept entry up to the next free place, so a
    // large table costs one look per entry.
    std::size_t kept = 0;
    for (platform::Thread* thread : table) {
        if (thread == nullptr) continue;
        if (platform::WaitForThread(thread, waitMilliseconds)) {
            WriteTrace(trace_text::kThreadFinished);
            platform::CloseThread(thread);
        } else {
            WriteTrace(trace_text::kThreadNotFinished);
            table[kept++] = thread;
        }
    }
    table.resize(kept);
}

void CloseConnectionsThreadsHandles(std::vector<platform::Thread*>& workerTable,
                                    std::uint32_t waitMilliseconds) {
    WriteTrace(trace_text::kCloseConnectionsThreadsHandles);
    ReapWorkers(workerTable, waitMilliseconds);
}

}  // namespace vornix
