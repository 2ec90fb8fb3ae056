// A test host (LoadedLibrary) whose Vornix.ini also sends the trace to a
// file of its own, so that a test can read the exact trace texts.
#ifndef VORNIX_TESTS_SUPPORT_TRACED_HOST_H
#define VORNIX_TESTS_SUPPORT_TRACED_HOST_H

#include <string>

#include "tests/support/loaded_library.h"
#include "tests/support/scratch_directory.h"

namespace vornix_test {

// The [DEBUG] section that sends every trace text to the file at path.
std::string TraceToFileSection(const std::string& path);

class TracedHost {
public:
    // Loads the library with iniText followed by TraceToFileSection(tracePath()).
    explicit TracedHost(const std::string& iniText);

    // Everything traced so far.
    std::string trace() const { return ReadFile(tracePath_); }
    const std::string& tracePath() const { return tracePath_; }
    // Rewrites Vornix.ini, still tracing to the same file.
    void writeIni(const std::string& iniText) const;

    LoadedLibrary& library() { return library_; }

private:
    ScratchDirectory scratch_;  // holds the trace file; outlives the library
    std::string tracePath_;
    LoadedLibrary library_;
};

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_TRACED_HOST_H
