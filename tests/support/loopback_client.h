// Raw loopback TCP peers for wire tests: connect, send exact bytes, read
// exact bytes back, each step bounded in time.
#ifndef VORNIX_TESTS_SUPPORT_LOOPBACK_CLIENT_H
#define VORNIX_TESTS_SUPPORT_LOOPBACK_CLIENT_H

#include <chrono>
#include <string>

#include "tests/support/socket_compat.h"

namespace vornix_test {

using std::chrono::milliseconds;

// Where a test connection goes, and the loopback address it comes from.
// Addresses are numeric, IPv4 or IPv6.
struct Route {
    std::string destination = "127.0.0.1";
    std::string source;  // empty: the system's choice
};

// One TCP connection to 127.0.0.1 (or along a Route); closed when the
// object goes.
class LoopbackConnection {
public:
    explicit LoopbackConnection(int port, milliseconds connectTimeout = milliseconds(2000));
    // A connection along route; not connected when a socket of its family,
    // the bind to its source or the connection cannot be had.
    LoopbackConnection(const Route& route, int port,
                       milliseconds connectTimeout = milliseconds(2000));
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    bool connected() const { return fd_ != kNoSocket; }
    NativeSocket fd() const { return fd_; }

    // Sends all bytes; false when the connection failed.
    bool send(const std::string& bytes);
    // Shuts down the sending direction only.
    void shutdownSend();
    // Closes the connection now.
    void close();
    // Closes the connection now with a reset instead of an orderly end.
    void reset();

    // Reads one HTTP response: the header up to the empty line, then
    // Content-Length bytes of body.  Returns what arrived (header and body)
    // within the timeout; empty when nothing came.
    std::string readHttpResponse(milliseconds timeout = milliseconds(5000));
    // Reads until the peer closes the connection or the timeout passes.
    std::string readUntilClose(milliseconds timeout = milliseconds(5000));
    // Reads exactly n bytes unless the connection ends or the timeout passes.
    std::string readBytes(std::size_t n, milliseconds timeout = milliseconds(5000));
    // True when the peer has closed the connection (a read gives end of
    // input) within the timeout.
    bool peerClosed(milliseconds timeout = milliseconds(5000));

private:
    void connectAlong(const Route& route, int port, milliseconds connectTimeout);
    // Reads what is available into pending_, waiting at most until deadline.
    bool fill(std::chrono::steady_clock::time_point deadline);

    NativeSocket fd_ = kNoSocket;
    bool eof_ = false;
    std::string pending_;
};

// Splits an HTTP response into its header (without the empty line) and body.
struct HttpResponse {
    std::string statusLine;
    std::string header;  // all header lines after the status line, each ending "\r\n"
    std::string body;
};
HttpResponse ParseHttpResponse(const std::string& raw);

// An HTTP POST of envelope with the given extra header lines ("Name: value\r\n"...).
std::string HttpPost(const std::string& envelope, const std::string& extraHeaders = "");

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_LOOPBACK_CLIENT_H
