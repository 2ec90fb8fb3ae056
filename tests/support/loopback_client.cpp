/*
 * Opens one TCP connection within a time limit, sends exact bytes and hands back replies from a
 * receive buffer. Each timed read turns its timeout into a single deadline and calls fill(), the
 * one place that receives, to append to pending_. Reads that return data take it from the front of
 * pending_, so bytes past the end of one HTTP response wait there for the next call. An fd_ of
 * kNoSocket means not connected, and eof_ stays set once the input has ended. HttpPost and
 * ParseHttpResponse work on text alone.
 */
#include "tests/support/loopback_client.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/support/socket_compat.h"

#if defined(_WIN32)
#  define strncasecmp _strnicmp
#else
#  include <strings.h>
#endif

namespace vornix_test {

namespace {
using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    // The cast drops fractions, so 0.9 ms left becomes 0. A deadline already passed gives a
    // negative count, which is clamped to 0 so that no negative wait time is handed on.
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

LoopbackConnection::LoopbackConnection(int port, milliseconds connectTimeout) {
    connectAlong(Route{}, port, connectTimeout);
}

LoopbackConnection::LoopbackConnection(const Route& route, int port, milliseconds connectTimeout) {
    connectAlong(route, port, connectTimeout);
}

namespace {
// The socket address of a numeric address and a port; false when the text
// is not an address.
bool SocketAddressOf(const std::string& text, int port, sockaddr_storage* storage, int* length) {
    *storage = sockaddr_storage{};
    // Both pointers view the same zeroed storage. The family is filled in only after the text has
    // parsed, and it later decides which kind of socket is opened.
    auto* in = reinterpret_cast<sockaddr_in*>(storage);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
    if (inet_pton(AF_INET, text.c_str(), &in->sin_addr) == 1) {
        in->sin_family = AF_INET;
        in->sin_port = htons(static_cast<uint16_t>(port));
        *length = sizeof(sockaddr_in);
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port));
        *length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}
}  // namespace

// Leaves fd_ either connected or equal to kNoSocket. Nothing is thrown or returned on failure, so
// callers have to ask connected().
void LoopbackConnection::connectAlong(const Route& route, int port, milliseconds connectTimeout) {
    sockaddr_storage destination;
    int length = 0;
    if (!SocketAddressOf(route.destination, port, &destination, &length)) return;
    fd_ = OpenTcpSocket(destination.ss_family);
    if (fd_ == kNoSocket) return;
    sockaddr_storage source;
    int sourceLength = 0;
    // The bind has to come before the connect, which would otherwise choose the source address
    // itself. Port 0 fixes only the address and lets the system pick a source port.
    const bool bound = route.source.empty() ||
                       (SocketAddressOf(route.source, 0, &source, &sourceLength) &&
                        ::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sourceLength) == 0);
    if (!bound || !ConnectWithin(fd_, reinterpret_cast<const sockaddr*>(&destination), length,
                                 connectTimeout)) {
        CloseSocket(fd_);
        fd_ = kNoSocket;
        return;
    }
    DisableNagle(fd_);
}

LoopbackConnection::~LoopbackConnection() {
    close();
}

// Only the socket goes: pending_ and eof_ are kept, so bytes already received can still be read
// afterwards.
void LoopbackConnection::close() {
    CloseSocket(fd_);
    fd_ = kNoSocket;
}

void LoopbackConnection::reset() {
    // The option governs how the coming close ends the connection, so it must be set while the
    // socket is still open.
    if (fd_ != kNoSocket) ResetOnClose(fd_);
    close();
}

bool LoopbackConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    // One call may accept only part of the data, so the loop continues from the first unsent byte.
    // With empty bytes it does not run, and the result just tells whether a socket is open.
    while (fd_ != kNoSocket && sent < bytes.size()) {
        const long n = SendSome(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return fd_ != kNoSocket;
}

void LoopbackConnection::shutdownSend() {
    if (fd_ != kNoSocket) ShutdownSend(fd_);
}

bool LoopbackConnection::fill(Clock::time_point deadline) {
    if (fd_ == kNoSocket || eof_) return false;
    // A wait that runs out returns false without setting eof_, so a later read with a new deadline
    // can carry on.
    if (WaitReadable(fd_, RemainingMs(deadline)) <= 0) return false;
    char buffer[65536];
    const long n = ReceiveSome(fd_, buffer, sizeof buffer);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::string LoopbackConnection::readHttpResponse(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t headerEnd;
    // If the header never completes, whatever arrived is returned and the buffer is left empty.
    while ((headerEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill(deadline)) {
            std::string partial;
            partial.swap(pending_);
            return partial;
        }
    }
    headerEnd += 4;
    std::size_t bodyLength = 0;
    const std::string header = pending_.substr(0, headerEnd);
    std::size_t at = 0;
    // Each match plus 2 is the start of a line, so the status line itself is not compared. The
    // last match lands on the terminating null, where the compare fails. If Content-Length is
    // repeated, the last one counts.
    while ((at = header.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(header.c_str() + at, "Content-Length:", 15) == 0) {
            bodyLength = std::strtoul(header.c_str() + at + 15, nullptr, 10);
        }
    }
    // A 40-byte header with Content-Length 5 waits for 45 bytes. Without a Content-Length the body
    // counts as empty, and any bytes after the header stay in pending_.
    while (pending_.size() < headerEnd + bodyLength && fill(deadline)) {
    }
    std::size_t take = std::min(pending_.size(), headerEnd + bodyLength);
    std::string response = pending_.substr(0, take);
    pending_.erase(0, take);
    return response;
}

std::string LoopbackConnection::readUntilClose(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (fill(deadline)) {
    }
    std::string all;
    all.swap(pending_);
    return all;
}

std::string LoopbackConnection::readBytes(std::size_t n, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pending_.size() < n && fill(deadline)) {
    }
    std::size_t take = std::min(n, pending_.size());
    std::string bytes = pending_.substr(0, take);
    pending_.erase(0, take);
    return bytes;
}

bool LoopbackConnection::peerClosed(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Data that arrives before the end is kept in pending_, so it can still be read after this
    // check.
    while (!eof_ && fill(deadline)) {
    }
    return eof_;
}

HttpResponse ParseHttpResponse(const std::string& raw) {
    HttpResponse response;
    std::size_t lineEnd = raw.find("\r\n");
    std::size_t headerEnd = raw.find("\r\n\r\n");
    if (lineEnd == std::string::npos || headerEnd == std::string::npos) {
        response.body = raw;
        return response;
    }
    response.statusLine = raw.substr(0, lineEnd);
    // The length keeps the last header line's own line end. For "HTTP/1.1 200 OK\r\nA:
    // b\r\n\r\nhi", lineEnd is 15 and headerEnd 21, so 6 bytes from 17 give "A: b\r\n" and the
    // body starts at 25.
    response.header = raw.substr(lineEnd + 2, headerEnd + 2 - (lineEnd + 2));
    response.body = raw.substr(headerEnd + 4);
    return response;
}

// The line end after extraHeaders forms the empty line that closes the header. An extra line
// without its own "\r\n" would use it up, and the envelope would be read as header text.
std::string HttpPost(const std::string& envelope, const std::string& extraHeaders) {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(envelope.size()) + "\r\n" + extraHeaders + "\r\n" + envelope;
}

}  // namespace vornix_test
