// Micro benchmarks of the serving path in memory, no sockets: read,
// dispatch and answer requests on one connection; write one reply.  Each
// reports heap allocations per request next to its time.
#include <benchmark/benchmark.h>
#include <stdsoap2.h>

#include <string>
#include <vector>

#include "bench/common/soap_requests.h"
#include "bench/micro/allocation_counter.h"
#include "bench/micro/memory_transport.h"
#include "bench/micro/serving_variant.h"

namespace {

using vornix_bench::AllocationCount;
using vornix_bench::AllocationsSoFar;
using vornix_bench::MemoryTransport;
using vornix_bench::Operation;

// The engine ends a kept-alive connection after this many requests.
constexpr int kRequestsPerKeptAliveConnection = 100;
constexpr int kMicroPort = 8085;

void ReportPerRequest(benchmark::State& state, const AllocationCount& before,
                      const AllocationCount& after, std::int64_t requests, std::size_t bytesOut) {
    state.SetItemsProcessed(requests);
    const double n = static_cast<double>(requests);
    state.counters["allocs/req"] = static_cast<double>(after.calls - before.calls) / n;
    state.counters["alloc_bytes/req"] = static_cast<double>(after.bytes - before.bytes) / n;
    state.counters["bytes_out/req"] = static_cast<double>(bytesOut) / n;
}

// One connection per iteration, as a worker serves it: copy the listening
// context, serve every request on it, release the copy.  range(0) is the
// number of requests on the connection; a single request asks to close.
void ServeConnection(benchmark::State& state, Operation operation) {
    const int requests = static_cast<int>(state.range(0));
    const bool keepAlive = requests > 1;
    MemoryTransport transport(vornix_bench::HttpPostRequest(operation, kMicroPort, keepAlive),
                              requests);
    struct soap* listener = vornix_bench::NewServingContext();
    transport.attach(listener);
    std::vector<std::string> expected = vornix_bench::ContractReplyFragments(operation);
    expected.push_back(vornix_bench::ReturnCodeElement(1));

    std::int64_t served = 0;
    std::size_t bytesOut = 0;
    const AllocationCount before = AllocationsSoFar();
    for (auto _ : state) {
        transport.rewind();
        struct soap* copy = vornix_bench::CopyServingContext(listener);
        soap_serve(copy);
        vornix_bench::ReleaseServingContext(copy);
        served += transport.repliesSent();
        bytesOut += transport.bytesSent();
        if (transport.repliesSent() != requests) {
            state.SkipWithError(("served " + std::to_string(transport.repliesSent()) + " of " +
                                 std::to_string(requests) +
                                 "; first reply: " + transport.firstReply())
                                    .c_str());
            break;
        }
    }
    const AllocationCount after = AllocationsSoFar();
    for (const std::string& fragment : expected) {
        if (transport.firstReply().find(fragment) == std::string::npos) {
            state.SkipWithError(
                ("reply without " + fragment + ": " + transport.firstReply()).c_str());
            break;
        }
    }
    ReportPerRequest(state, before, after, served, bytesOut);
    vornix_bench::ReleaseServingContext(listener);
}

void BM_ServeAddMessage(benchmark::State& state) {
    ServeConnection(state, Operation::kAddMessage);
}
void BM_ServeHelloWorld(benchmark::State& state) {
    ServeConnection(state, Operation::kHelloWorld);
}

// Writing one reply on a connection that has just served a
// request (so its SOAP version and namespaces are those of a real request).
void BM_WriteAddMessageReply(benchmark::State& state) {
    MemoryTransport transport(
        vornix_bench::HttpPostRequest(Operation::kAddMessage, kMicroPort, true), 1);
    struct soap* listener = vornix_bench::NewServingContext();
    transport.attach(listener);
    struct soap* copy = vornix_bench::CopyServingContext(listener);
    // Serve one request; the next read sees a closed peer, which ends the
    // loop with the context still in SOAP 1.1.
    soap_serve(copy);
    copy->error = SOAP_OK;
    copy->keep_alive = -1;
    transport.rewind();
    const AllocationCount before = AllocationsSoFar();
    for (auto _ : state) {
        if (vornix_bench::WriteAddMessageReply(copy, 1) != SOAP_OK) {
            state.SkipWithError("writing the reply failed");
            break;
        }
    }
    const AllocationCount after = AllocationsSoFar();
    ReportPerRequest(state, before, after, state.iterations(), transport.bytesSent());
    vornix_bench::ReleaseServingContext(copy);
    vornix_bench::ReleaseServingContext(listener);
}

}  // namespace

BENCHMARK(BM_ServeAddMessage)->Arg(1)->Arg(kRequestsPerKeptAliveConnection);
BENCHMARK(BM_ServeHelloWorld)->Arg(1)->Arg(kRequestsPerKeptAliveConnection);
BENCHMARK(BM_WriteAddMessageReply);

BENCHMARK_MAIN();
