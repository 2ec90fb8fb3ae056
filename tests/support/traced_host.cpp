/*
 * Appends the same [DEBUG] section at loading and at each rewrite, so the trace stays in one
 * scratch file.
 */
#include "tests/support/traced_host.h"

namespace vornix_test {

std::string TraceToFileSection(const std::string& path) {
    // The leading newline keeps [DEBUG] on its own line when the ini text lacks a final one.
    return "\n[DEBUG]\nDEBUG_MODE=FILE\nDEBUG_FILE=" + path + "\n";
}

TracedHost::TracedHost(const std::string& iniText)
    : tracePath_(scratch_.file("trace.txt")), library_(iniText + TraceToFileSection(tracePath_)) {}

void TracedHost::writeIni(const std::string& iniText) const {
    library_.writeIni(iniText + TraceToFileSection(tracePath_));
}

}  // namespace vornix_test
