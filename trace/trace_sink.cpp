// WriteTrace: the one sink of every trace text.
//
// A text reaches the file with one open, one O_APPEND write and one close
// (platform::AppendToFile), so texts of concurrent threads, and of other
// processes tracing to the same file, land whole and in the order of their
// appends, without a lock.
#include "platform/platform.h"
#include "trace/trace.h"
#include "trace/trace_settings.h"

namespace vornix {

void WriteTrace(const char* text) {
    if (text == nullptr) return;
    const TraceSettings& settings = CurrentTraceSettings();
    const TraceMode mode = settings.mode;
    if (mode == kTraceDebugger || mode == kTraceDebuggerAndFile) {
        platform::WriteDebuggerOutput(text);
    }
    if ((mode == kTraceFile || mode == kTraceDebuggerAndFile) && settings.fileName[0] != '\0') {
        // A file that cannot be opened or written loses the text; the next
        // text tries again.
        platform::AppendToFile(settings.fileName, text);
    }
}

}  // namespace vornix
