#include "tests/support/canned_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vornix_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAcceptTimeoutMs = 5000;
constexpr int kReadTimeoutMs = 5000;

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool Complete(const std::string& data) {
    const std::size_t start = data.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    if (data[start] == '<') return data.find("</SOAP-ENV:Envelope>") != std::string::npos;
    const std::size_t headerEnd = data.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return false;
    std::size_t bodyLength = 0;
    for (std::size_t at = data.find("\r\n"); at != std::string::npos && at < headerEnd;
         at = data.find("\r\n", at + 2)) {
        if (strncasecmp(data.c_str() + at + 2, "Content-Length:", 15) == 0)
            bodyLength = std::strtoul(data.c_str() + at + 17, nullptr, 10);
    }
    return data.size() >= headerEnd + 4 + bodyLength;
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string ReadOneRequest(int fd, int timeoutMilliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::string data;
    while (!Complete(data)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, RemainingMs(deadline)) <= 0) break;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

std::string HttpReply(const std::string& statusLine, const std::string& body,
                      const std::string& contentType) {
    return statusLine + "\r\nServer: canned\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

CannedServer::CannedServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listenFd_ >= 0) ::close(listenFd_);
        throw std::runtime_error("canned server: no listening socket");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

CannedServer::~CannedServer() {
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
}

std::string CannedServer::endpoint(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::vector<std::string> CannedServer::requests() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void CannedServer::serve() {
    for (const std::string& reply : replies_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, kAcceptTimeoutMs) <= 0) return;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::string request = ReadOneRequest(fd, kReadTimeoutMs);
        SendAll(fd, reply);
        ::shutdown(fd, SHUT_WR);
        // Let the peer read the reply and close first, so that the close
        // below cannot reset the connection before the reply is read.
        ReadOneRequest(fd, kReadTimeoutMs);
        ::close(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
}

}  // namespace vornix_test
