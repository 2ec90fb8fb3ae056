/*
 * Opens blocking sockets to the loopback address one after another, proves each with a single HTTP
 * exchange, and then only holds the descriptors. open() puts every socket it could create into
 * fds_, also those whose connect or request failed; closedByServer() probes that same list and the
 * destructor closes it. Failures travel as strings, empty meaning success, and just the first one
 * reaches the caller.
 */
#include "bench/loadgen/idle_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench/common/loopback_address.h"
#include "bench/loadgen/http_response_reader.h"

namespace vornix_bench {

namespace {

constexpr int kReplyTimeoutMs = 5000;

// One request on a blocking socket; empty on success, else what went wrong.
std::string RequestOnce(int fd, const std::string& request, const std::string& expected) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error; without it SIGPIPE would
    // end the whole process.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return std::string("send: ") + std::strerror(errno);
    }
    HttpResponseReader reader;
    char chunk[16 * 1024];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The timeout covers one wait for data and starts again after each chunk.
        if (poll(&p, 1, kReplyTimeoutMs) != 1) return "no reply within 5 s";
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return "connection closed before the reply";
        reader.append(chunk, static_cast<std::size_t>(n));
        HttpResponse response;
        const HttpResponseReader::Result result = reader.next(&response);
        if (result == HttpResponseReader::Result::kIncomplete) continue;
        if (result == HttpResponseReader::Result::kMalformed) return "malformed HTTP response";
        if (response.status != 200) return "HTTP status " + std::to_string(response.status);
        if (response.body.find(expected) == std::string_view::npos)
            return "reply without " + expected;
        // A correct answer still counts as a failure here, because a connection the server is
        // about to close cannot be held idle.
        if (response.connectionClose) return "server closed the connection after one request";
        return "";
    }
}

}  // namespace

IdleConnections::~IdleConnections() {
    for (int fd : fds_)
        ::close(fd);
}

int IdleConnections::open(int port, int count, Operation operation, int expectedCode,
                          std::string* errors) {
    const std::string request = HttpPostRequest(operation, port, /*keepAlive=*/true);
    const std::string expected = ReturnCodeElement(expectedCode);
    int good = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            if (errors->empty()) *errors = std::string("socket: ") + std::strerror(errno);
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const sockaddr_in address = LoopbackAddress(port);
        std::string failure;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            failure = std::string("connect: ") + std::strerror(errno);
        } else {
            failure = RequestOnce(fd, request, expected);
        }
        // Stored after a failure too, so that the destructor closes it; fds_ can therefore hold
        // more sockets than the returned count.
        fds_.push_back(fd);
        if (failure.empty()) {
            ++good;
        } else if (errors->empty()) {
            *errors = failure;
        }
    }
    return good;
}

int IdleConnections::closedByServer() const {
    int closed = 0;
    for (int fd : fds_) {
        pollfd p{fd, POLLIN, 0};
        // A zero timeout makes poll return at once, and a connection that is open and silent gives
        // 0 and is not counted. MSG_PEEK leaves unread bytes in place, so repeated calls see the
        // same state.
        if (poll(&p, 1, 0) == 1) {
            char byte;
            if (recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) ++closed;
        }
    }
    return closed;
}

}  // namespace vornix_bench
