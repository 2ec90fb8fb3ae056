/*
 * Plays back a fixed list of replies from a background thread, one connection at a time, and keeps
 * what each client sent. The constructor opens the socket and starts the thread, which alone
 * accepts, reads, answers and records. Reading the recorded requests or destroying the object
 * joins that thread first, so either can block until the replies are used up or an accept times
 * out.
 */
#include "tests/support/canned_server.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vornix_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAcceptTimeoutMs = 5000;
constexpr int kReadTimeoutMs = 5000;

// Clamped at zero, so a deadline already passed gives 0 and not a negative wait.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Leading whitespace is skipped only to tell a bare envelope from HTTP. Without a Content-Length
// the body counts as empty: a header ending at offset 100 is complete at 104 bytes, or at 124 with
// a length of 20.
bool Complete(const std::string& data) {
    const std::size_t start = data.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    if (data[start] == '<') return data.find("</SOAP-ENV:Envelope>") != std::string::npos;
    const std::size_t headerEnd = data.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return false;
    std::size_t bodyLength = 0;
    for (std::size_t at = data.find("\r\n"); at != std::string::npos && at < headerEnd;
         at = data.find("\r\n", at + 2)) {
        // The name starts 2 past the line break and is 15 long, so its value starts at 17.
        if (strncasecmp(data.c_str() + at + 2, "Content-Length:", 15) == 0)
            bodyLength = std::strtoul(data.c_str() + at + 17, nullptr, 10);
    }
    return data.size() >= headerEnd + 4 + bodyLength;
}

void SendAll(NativeSocket fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = SendSome(fd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string ReadOneRequest(NativeSocket fd, int timeoutMilliseconds) {
    // One deadline covers all reads, so a peer that trickles bytes cannot extend the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::string data;
    while (!Complete(data)) {
        if (WaitReadable(fd, RemainingMs(deadline)) <= 0) break;
        char buffer[65536];
        const long n = ReceiveSome(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

std::string HttpReply(const std::string& statusLine, const std::string& body,
                      const std::string& contentType) {
    return statusLine + "\r\nServer: canned\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

CannedServer::CannedServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    // Listening starts before the thread does, so clients may connect as soon as the constructor
    // returns.
    listenFd_ = ListenOnLoopback(16, &port_);
    if (listenFd_ == kNoSocket) throw std::runtime_error("canned server: no listening socket");
    thread_ = std::thread([this] { serve(); });
}

CannedServer::~CannedServer() {
    if (thread_.joinable()) thread_.join();
    CloseSocket(listenFd_);
}

std::string CannedServer::endpoint(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::vector<std::string> CannedServer::requests() {
    // Joined before the lock is taken, because the thread needs the same mutex to record its last
    // request.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void CannedServer::serve() {
    for (const std::string& reply : replies_) {
        const NativeSocket fd = AcceptWithin(listenFd_, kAcceptTimeoutMs);
        if (fd == kNoSocket) return;
        std::string request = ReadOneRequest(fd, kReadTimeoutMs);
        SendAll(fd, reply);
        ShutdownSend(fd);
        // Let the peer read the reply and close first, so that the close
        // below cannot reset the connection before the reply is read.
        ReadOneRequest(fd, kReadTimeoutMs);
        CloseSocket(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
}

}  // namespace vornix_test
