// Closed-loop load over TLS on 127.0.0.1: one thread per connection, each
// with one request in flight on a blocking TLS connection (the server's
// certificate verified against a CA file), kept alive or one request per
// connection with its handshake counted in the request's latency.  With
// resume, each thread offers the session of its previous connection, so a
// reconnect skips the full handshake when the server resumes it.
#ifndef VORNIX_BENCH_LOADGEN_TLS_LOAD_H
#define VORNIX_BENCH_LOADGEN_TLS_LOAD_H

#include <cstdint>
#include <string>

#include "bench/loadgen/closed_loop_load.h"

namespace vornix_bench {

struct TlsLoadResult {
    LoadResult load;
    std::uint64_t handshakes = 0;  // in the measured time
    std::uint64_t resumed = 0;     // of those, sessions the server resumed
};

// Runs the load of options (threads is ignored: one per connection) and
// blocks until it is over.  Call from one thread at a time.
TlsLoadResult RunTlsLoad(const LoadOptions& options, const std::string& caFile, bool resume);

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_LOADGEN_TLS_LOAD_H
