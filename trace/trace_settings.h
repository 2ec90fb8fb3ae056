// Where trace texts go: two process-wide values set once, at load, by
// ReadDebugConfig and only read afterwards (they live in the library state
// table, host/library_state.h).
#ifndef VORNIX_TRACE_TRACE_SETTINGS_H
#define VORNIX_TRACE_TRACE_SETTINGS_H

#include <cstddef>

namespace vornix {

// The four trace modes and the DEBUG_MODE texts that select them.  Any other
// text, "NO_DEBUG" among them, selects kTraceOff.
enum TraceMode : int {
    kTraceOff = 0,
    kTraceDebugger = 1,          // "DBWIN"
    kTraceFile = 2,              // "FILE"
    kTraceDebuggerAndFile = 3,   // "DBWIN_FILE"
};

// Room for the trace file name, terminator included.
constexpr std::size_t kTraceFileNameSize = 4096;

struct TraceSettings {
    TraceMode mode = kTraceOff;
    // Used unchanged as a path; a relative name is resolved against the
    // current directory at each write.  Empty: no trace file.
    char fileName[kTraceFileNameSize] = {};
};

}  // namespace vornix

#endif  // VORNIX_TRACE_TRACE_SETTINGS_H
