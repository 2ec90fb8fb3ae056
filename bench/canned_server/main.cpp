// vornix_canned_server: the upper limit of what a server on this machine
// can answer.  Every request gets the same prebuilt SOAP reply without being
// parsed: the end of a request is found from the HTTP header and its
// Content-Length alone.  A few epoll threads share one listening socket.
// Runs until SIGINT or SIGTERM.
//
//   vornix_canned_server --port P [--threads T]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/loopback_address.h"

namespace {

using vornix_bench::LoopbackAddress;

constexpr int kBacklog = 1024;
constexpr int kMaxEventsPerWait = 256;
constexpr int kWaitSliceMs = 100;  // how often a thread looks at the stop flag
constexpr std::size_t kReadChunkBytes = 64 * 1024;
constexpr std::size_t kMaxRequestHeaderBytes = 64 * 1024;
constexpr int kDefaultThreads = 4;

// The reply every request gets: what the service sends for an accepted
// message, with result code 1.
std::string CannedReply() {
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns=\"urn:telecomm\">"
        "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<ns:AddMessageKOVAResponse><nReturnCode>1</nReturnCode></ns:AddMessageKOVAResponse>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The length is taken from the finished envelope, so the text can be edited without touching
    // the header. Clients on kept-alive connections rely on it to find where one reply ends and
    // the next begins.
    return "HTTP/1.1 200 OK\r\nServer: gSOAP/2.7\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(envelope.size()) + "\r\nConnection: keep-alive\r\n\r\n" + envelope;
}

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    // The handler does no more than store an atomic flag, which is allowed in a signal handler.
    // Closing and joining are left to the ordinary threads.
    g_stop.store(true);
}

// State of one accepted connection. It belongs to the thread that accepted it, so no lock is
// needed. input holds received bytes not yet matched to a whole request, output holds replies not
// fully sent, and written is the offset in output of the first unsent byte.
struct Client {
    int fd = -1;
    std::string input;
    std::string output;
    std::size_t written = 0;
    bool closeAfterOutput = false;
};

// Length of the first whole request in input, 0 when it is not complete,
// or -1 when it cannot be a request.  closeRequested is set when its header
// asks for "Connection: close".
long WholeRequestLength(std::string_view input, bool* closeRequested) {
    const std::size_t headerEnd = input.find("\r\n\r\n");
    // Without the blank line the header is still arriving, so the caller waits for more. The size
    // limit keeps a peer that never ends its header from growing the buffer forever: 65536 bytes
    // still give 0, 65537 give -1.
    if (headerEnd == std::string_view::npos) return input.size() > kMaxRequestHeaderBytes ? -1 : 0;
    long contentLength = 0;
    // Skips the request line. The search cannot fail because the blank line itself contains
    // "\r\n". With no header lines the result is headerEnd + 2, and the loop does not run.
    std::size_t line = input.find("\r\n") + 2;
    while (line < headerEnd) {
        // For the last header line this finds headerEnd itself, since the blank line starts with
        // that line's own "\r\n". The loop therefore ends right after it.
        const std::size_t lineEnd = input.find("\r\n", line);
        std::string_view text = input.substr(line, lineEnd - line);
        if (text.size() > 15 && strncasecmp(text.data(), "Content-Length:", 15) == 0) {
            // The copy gives strtol a terminated string, which a view into the input does not.
            // Leading blanks are skipped by strtol, so " 512" yields 512. A request without this
            // header keeps length 0 and ends at its blank line.
            contentLength = std::strtol(std::string(text.substr(15)).c_str(), nullptr, 10);
        } else if (text.size() > 11 && strncasecmp(text.data(), "Connection:", 11) == 0) {
            *closeRequested = text.find("close") != std::string_view::npos;
        }
        line = lineEnd + 2;
    }
    if (contentLength < 0) return -1;
    // The 4 is the size of "\r\n\r\n". With headerEnd at 180 and a Content-Length of 500 the
    // request is 684 bytes long; 683 buffered bytes still return 0.
    const std::size_t total = headerEnd + 4 + static_cast<std::size_t>(contentLength);
    return input.size() >= total ? static_cast<long>(total) : 0;
}

class ServingThread {
public:
    // The reply is kept by reference, so the string must outlive this object and its thread. main
    // declares it before the threads and joins them before it goes away.
    ServingThread(int listener, const std::string& reply) : listener_(listener), reply_(reply) {}

    void run() {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        epoll_event event{};
        // Every thread has its own epoll instance watching the same listener. EPOLLEXCLUSIVE keeps
        // a new connection from waking all of them when one is enough.
        event.events = EPOLLIN | EPOLLEXCLUSIVE;
        event.data.ptr = nullptr;  // null marks the listening socket
        epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event);
        epoll_event events[kMaxEventsPerWait];
        while (!g_stop.load(std::memory_order_relaxed)) {
            // A timeout returns 0 and an interrupted wait returns -1. Both skip the event loop and
            // lead back to the stop flag, so an idle thread ends within about 100 ms of the
            // signal.
            const int n = epoll_wait(epoll_, events, kMaxEventsPerWait, kWaitSliceMs);
            for (int i = 0; i < n; ++i) {
                if (events[i].data.ptr == nullptr) {
                    acceptAll();
                } else {
                    serve(static_cast<Client*>(events[i].data.ptr), events[i].events);
                }
            }
        }
        ::close(epoll_);
    }

private:
    void acceptAll() {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            // Usually this means the queue is empty, perhaps because another thread took the
            // connection first. The listener is level-triggered, so anything still queued is
            // reported again by the next wait.
            if (fd < 0) return;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto* client = new Client;
            client->fd = fd;
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.ptr = client;
            epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        }
    }

    // Closing the descriptor also takes it out of the epoll set. The client is freed here, so
    // callers must return without touching it again. One wait reports a descriptor at most once,
    // so no later event of the same batch points to it.
    void drop(Client* client) {
        ::close(client->fd);
        delete client;
    }

    // Writes pending output; false when the client was dropped.
    bool flush(Client* client) {
        // Resumes where the last send stopped. If 300 of 700 bytes were accepted, written is 300
        // and the next send offers the remaining 400.
        while (client->written < client->output.size()) {
            const ssize_t n = send(client->fd, client->output.data() + client->written,
                                   client->output.size() - client->written, MSG_NOSIGNAL);
            if (n > 0) {
                client->written += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The socket buffer is full. The rest stays in output, and EPOLLOUT makes serve
                // call flush again once there is room. The result is true because the client still
                // exists.
                epoll_event event{};
                event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
                event.data.ptr = client;
                epoll_ctl(epoll_, EPOLL_CTL_MOD, client->fd, &event);
                return true;
            } else if (!(n < 0 && errno == EINTR)) {
                drop(client);
                return false;
            }
        }
        // written is an offset into output, so the two must be reset together, or the next reply
        // would start in the wrong place.
        client->output.clear();
        client->written = 0;
        if (client->closeAfterOutput) {
            drop(client);
            return false;
        }
        return true;
    }

    void serve(Client* client, std::uint32_t events) {
        if (events & EPOLLOUT) {
            if (!flush(client)) return;
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.ptr = client;
            epoll_ctl(epoll_, EPOLL_CTL_MOD, client->fd, &event);
        }
        bool peerDone = false;
        for (;;) {
            const ssize_t n = recv(client->fd, chunk_, sizeof chunk_, 0);
            if (n > 0) {
                client->input.append(chunk_, static_cast<std::size_t>(n));
                // A short read normally means the socket is drained, which saves a recv that would
                // end in EAGAIN. Bytes that arrive later raise a new event, as the socket is
                // level-triggered.
                if (static_cast<std::size_t>(n) < sizeof chunk_) break;
            } else if (n == 0) {
                peerDone = true;
                break;
            } else if (errno == EINTR) {
                continue;
            } else {
                // EAGAIN means no more data for now; any other error ends the connection. The drop
                // is put off to the end of serve, so requests already read are handled first.
                peerDone = errno != EAGAIN && errno != EWOULDBLOCK;
                break;
            }
        }
        // Pipelined requests are answered in one pass, and the input is erased once afterwards.
        // With three requests of 700 bytes and 150 bytes of a fourth, used ends at 2100, output
        // gains three replies and the 150 bytes stay for the next event.
        std::size_t used = 0;
        for (;;) {
            bool close = false;
            const long length =
                WholeRequestLength(std::string_view(client->input).substr(used), &close);
            if (length < 0) {
                drop(client);
                return;
            }
            if (length == 0) break;
            used += static_cast<std::size_t>(length);
            client->output += reply_;
            // Anything after a request that asked to close gets no reply. The connection is closed
            // by flush, once the output has gone out completely.
            if (close) {
                client->closeAfterOutput = true;
                break;
            }
        }
        client->input.erase(0, used);
        // output can also hold the rest of an earlier reply whose flush above stopped again. This
        // second attempt matters then: the code above has just removed EPOLLOUT, and flush
        // registers it anew if the socket is still full.
        if (!client->output.empty() && !flush(client)) return;
        if (peerDone) drop(client);
    }

    int listener_;
    const std::string& reply_;
    int epoll_ = -1;
    // Scratch space shared by all clients of the thread. Its contents are copied into a client's
    // input before the next recv overwrites them.
    char chunk_[kReadChunkBytes];
};

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    int threads = kDefaultThreads;
    // Arguments are read as name and value pairs. An unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--threads") == 0) threads = std::max(1, std::atoi(argv[i + 1]));
    }
    // atoi returns 0 for text that is not a number, so a missing port and an unreadable one both
    // end here.
    if (port <= 0) {
        std::fprintf(stderr, "usage: %s --port P [--threads T]\n", argv[0]);
        return 2;
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGPIPE, SIG_IGN);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Has to be set before bind. It lets the server restart on the same port while old connections
    // are still in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in address = LoopbackAddress(port);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, kBacklog) != 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    const std::string reply = CannedReply();
    std::vector<std::thread> running;
    // All elements are copies made before any run, so each still has epoll_ at -1 and creates its
    // own instance. The vector must not be resized afterwards, because the threads hold references
    // to its elements.
    std::vector<ServingThread> serving(static_cast<std::size_t>(threads),
                                       ServingThread(listener, reply));
    for (ServingThread& s : serving)
        running.emplace_back([&s] { s.run(); });
    for (std::thread& t : running)
        t.join();
    ::close(listener);
    return 0;
}
