// Where trace texts go: two process-wide values that the trace holds
// itself, set once at load by ReadDebugConfig and only read afterwards.
#ifndef VORNIX_TRACE_TRACE_SETTINGS_H
#define VORNIX_TRACE_TRACE_SETTINGS_H

#include <cstddef>

namespace vornix {

// The four trace modes and the DEBUG_MODE texts that select them.  Any other
// text, "NO_DEBUG" among them, selects kTraceOff.
enum TraceMode : int {
    kTraceOff = 0,
    kTraceDebugger = 1,         // "DBWIN"
    kTraceFile = 2,             // "FILE"
    kTraceDebuggerAndFile = 3,  // "DBWIN_FILE"
};

// Room for the trace file name, terminator included.
constexpr std::size_t kTraceFileNameSize = 4096;

struct TraceSettings {
    TraceMode mode = kTraceOff;
    // Used unchanged as a path; a relative name is resolved against the
    // current directory at each write.  Empty: no trace file.
    char fileName[kTraceFileNameSize] = {};
};

// The settings the sink uses now.  Read by every thread that traces; the
// settings change only while no other thread runs library code.
const TraceSettings& CurrentTraceSettings();

// Replaces the settings.  Called by ReadDebugConfig at load and by tests;
// no other thread may trace at the same time.
void SetTraceSettings(const TraceSettings& settings);

}  // namespace vornix

#endif  // VORNIX_TRACE_TRACE_SETTINGS_H
