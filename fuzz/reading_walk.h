// The direct tag readers (service/encoding/direct_tag_reader.h) against the
// engine's own reading of the same message, step by step: shared by the
// tests and the start_tags fuzz target.
//
// For the single thread that owns both contexts: not thread safe.
#ifndef VORNIX_FUZZ_READING_WALK_H
#define VORNIX_FUZZ_READING_WALK_H

#include <string>

struct soap;

namespace vornix_fuzz {

// Everything of an engine context's reading state that later reading
// depends on (element, attributes, namespace bindings and table, version,
// buffer position, lookahead, status), as text.
std::string ReadingState(struct soap* soap);

struct WalkOutcome {
    bool same = true;
    std::string difference;  // the step and both states where they first differ
    int directReads = 0;     // tags the direct readers took
};

// Walks a message in two contexts that have both begun reading the same
// input (soap_begin_recv): the Envelope as the serve loop begins it, then
// every element (peek and begin) and end tag (end), until the Envelope ends
// or a step fails.  `direct` tries the direct readers before each step,
// `engine` leaves every step to the engine; after each step both must hold
// the same state and status.
WalkOutcome WalkBothWays(struct soap* direct, struct soap* engine);

}  // namespace vornix_fuzz

#endif  // VORNIX_FUZZ_READING_WALK_H
