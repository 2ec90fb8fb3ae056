// Idle kept-alive connections: opens them, makes one request on each so
// that the server has taken each one up, then leaves them open and silent.
#ifndef VORNIX_BENCH_LOADGEN_IDLE_CONNECTIONS_H
#define VORNIX_BENCH_LOADGEN_IDLE_CONNECTIONS_H

#include <string>
#include <vector>

#include "bench/common/soap_requests.h"

namespace vornix_bench {

class IdleConnections {
public:
    IdleConnections() = default;
    ~IdleConnections();
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    // Opens count connections to 127.0.0.1:port and completes one request
    // with the expected result code on each.  Returns the number that
    // worked; errors describes the first failure.  Blocking; call from one
    // thread.
    int open(int port, int count, Operation operation, int expectedCode, std::string* errors);

    // How many of the connections the server has closed so far (a read
    // gives end of input or an error).  Does not block.
    int closedByServer() const;

private:
    std::vector<int> fds_;
};

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_LOADGEN_IDLE_CONNECTIONS_H
