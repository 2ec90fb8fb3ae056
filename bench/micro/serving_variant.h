// What differs between the two servers the micro benchmarks measure:
// libvornix's own contract layer, or the reference's generated code.  Each
// benchmark binary links exactly one implementation of these.  Called from
// the benchmark thread only.
#ifndef VORNIX_BENCH_MICRO_SERVING_VARIANT_H
#define VORNIX_BENCH_MICRO_SERVING_VARIANT_H

struct soap;

namespace vornix_bench {

// A listening context set up as the server sets up its own (modes, hooks,
// callbacks returning 1), but not bound: connections are made with
// CopyServingContext and fed from memory.
struct soap* NewServingContext();

// A connection's copy of the listening context, made as the server makes
// it (the reference: soap_copy; Vornix: CopyEngineContext).
struct soap* CopyServingContext(struct soap* listening);

// Releases a context that NewServingContext made, or a copy of it, as the
// server releases its own.
void ReleaseServingContext(struct soap* soap);

// Writes one AddMessageKOVA reply with the given result as the server's
// skeleton does it (the reference's: a counting pass, then the HTTP header
// and the envelope; Vornix's: the envelope once into the connection's reply
// buffer, then one send).  Returns the engine status.
int WriteAddMessageReply(struct soap* soap, int result);

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_MICRO_SERVING_VARIANT_H
