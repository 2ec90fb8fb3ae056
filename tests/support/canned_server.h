// A loopback TCP server with fixed answers, for tests of the calling side:
// it listens on 127.0.0.1 at a port the system chose, reads one request per
// connection (an HTTP header and its Content-Length body, or a bare envelope
// up to its Envelope end tag), answers with the next canned reply and closes
// the connection.  Every wait is bounded.
#ifndef VORNIX_TESTS_SUPPORT_CANNED_SERVER_H
#define VORNIX_TESTS_SUPPORT_CANNED_SERVER_H

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vornix_test {

class CannedServer {
public:
    // Serves one connection per reply, in order, then stops accepting.
    explicit CannedServer(std::vector<std::string> replies);
    ~CannedServer();
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/" followed by path.
    std::string endpoint(const std::string& path = "") const;
    // The requests received so far, whole, in order.  Waits until all
    // connections have been served (or a few seconds have passed).
    std::vector<std::string> requests();

private:
    void serve();

    int listenFd_ = -1;
    int port_ = 0;
    std::vector<std::string> replies_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Reads one request from fd: an HTTP header and Content-Length bytes of
// body, or, when the first byte is '<', a bare envelope up to and including
// "</SOAP-ENV:Envelope>".  Returns what arrived within the timeout.
std::string ReadOneRequest(int fd, int timeoutMilliseconds);

// An HTTP reply with the given status line and body, Content-Length set.
std::string HttpReply(const std::string& statusLine, const std::string& body,
                      const std::string& contentType = "text/xml; charset=utf-8");

}  // namespace vornix_test

#endif  // VORNIX_TESTS_SUPPORT_CANNED_SERVER_H
