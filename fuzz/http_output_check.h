// The framing every byte stream the server writes must have, whatever it
// was sent: a sequence of HTTP responses, each with a Content-Length that
// equals its body (the counting pass and the sending pass agree), interim
// "100 Continue" lines only, at most one response per request of the
// connection's budget, and nothing after a response that said
// "Connection: close".
#ifndef VORNIX_FUZZ_HTTP_OUTPUT_CHECK_H
#define VORNIX_FUZZ_HTTP_OUTPUT_CHECK_H

#include <string>

namespace vornix_fuzz {

// Most final responses one connection may carry.
constexpr int kMostResponsesPerConnection = 100;

// Empty when output is well framed, otherwise what is wrong with it.
// Thread safe.
std::string CheckServerOutput(const std::string& output);

// Aborts with the problem and the output when it is not well framed, so
// the fuzzer keeps the input that caused it.
void RequireWellFramed(const std::string& output);

}  // namespace vornix_fuzz

#endif  // VORNIX_FUZZ_HTTP_OUTPUT_CHECK_H
