#include "bench/loadgen/closed_loop_load.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/loopback_address.h"
#include "bench/loadgen/http_response_reader.h"

namespace vornix_bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxEventsPerWait = 256;
constexpr int kWaitSliceMs = 10;  // how often a thread looks at the clock when idle
constexpr std::size_t kReadChunkBytes = 64 * 1024;
constexpr std::uint64_t kStallNs = 40'000'000;  // the delayed-ACK stall to watch for

std::uint64_t Nanoseconds(Clock::duration d) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// One slot of the load, reused for one socket after another. fd is -1 in state kClosed. sent has
// meaning while sending, and requestStart belongs to the request now under way.
struct Connection {
    enum class State { kClosed, kConnecting, kSending, kAwaiting };
    int fd = -1;
    State state = State::kClosed;
    std::size_t sent = 0;            // bytes of the current request written
    bool watchingWrite = false;      // EPOLLOUT registered
    std::uint32_t requestsDone = 0;  // responses completed on this connection
    Clock::time_point requestStart;
    HttpResponseReader reader;
};

// One epoll thread driving its share of the connections.
class LoadWorker {
public:
    // options, request and expected are not copied, so they must outlive the worker.
    LoadWorker(const LoadOptions& options, std::string_view request, std::string_view expected,
               int connectionCount, Clock::time_point measureStart, Clock::time_point measureEnd)
        : options_(options),
          request_(request),
          expected_(expected),
          connections_(static_cast<std::size_t>(connectionCount)),
          measureStart_(measureStart),
          measureEnd_(measureEnd) {}

    // Closes connections still open when the window ended. Run it after the worker's thread has
    // been joined, since it touches the same connections without a lock.
    ~LoadWorker() {
        for (Connection& c : connections_)
            closeConnection(c);
        if (epoll_ >= 0) ::close(epoll_);
    }

    void run() {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0) {
            countError("epoll_create1 failed");
            return;
        }
        // Room for 1,048,576 samples, 8 MiB, so that growing the vector does not disturb the
        // timing until that many are stored.
        samples_.reserve(1 << 20);
        for (Connection& c : connections_)
            open(c, Clock::now(), /*reconnect=*/false);
        epoll_event events[kMaxEventsPerWait];
        // Requests still in flight at the end are abandoned; they count neither as responses nor
        // as errors.
        while (Clock::now() < measureEnd_) {
            const int n = epoll_wait(epoll_, events, kMaxEventsPerWait, kWaitSliceMs);
            for (int i = 0; i < n; ++i) {
                Connection& c = *static_cast<Connection*>(events[i].data.ptr);
                if (c.state == Connection::State::kConnecting ||
                    c.state == Connection::State::kSending) {
                    // Errors and hang-ups are let through as well, because a failed connect has to
                    // reach onWritable, which reads its cause.
                    if (events[i].events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) onWritable(c);
                }
                // Not an else branch: onWritable may have changed the state, so one event can both
                // finish the send and read the reply.
                if (c.state == Connection::State::kAwaiting &&
                    (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP))) {
                    onReadable(c);
                }
            }
            if (reopenLater_) reopenClosed();
        }
    }

    LoadResult& result() { return result_; }
    std::vector<std::uint64_t>& samples() { return samples_; }
    std::vector<std::uint64_t>& secondSamples() { return secondSamples_; }

private:
    // Connections whose connect failed get a new attempt once per turn.
    void reopenClosed() {
        // Cleared before the loop because open sets it again when an attempt fails at once.
        // Clearing it afterwards would lose that retry.
        reopenLater_ = false;
        for (Connection& c : connections_) {
            if (c.state == Connection::State::kClosed) open(c, Clock::now(), /*reconnect=*/true);
        }
    }

    void countError(const std::string& what) {
        ++result_.errors;
        ++result_.errorKinds[what];
    }

    // Can be called on a closed connection, as fd is -1 by then. requestsDone and the reader start
    // over, so neither counts nor leftover bytes pass to the next socket.
    void closeConnection(Connection& c) {
        if (c.fd >= 0) ::close(c.fd);
        c.fd = -1;
        c.state = Connection::State::kClosed;
        c.watchingWrite = false;
        c.requestsDone = 0;
        c.reader.reset();
    }

    // Error on a connection: count it, drop the connection, start afresh.
    void fail(Connection& c, const std::string& what) {
        countError(what);
        closeConnection(c);
        open(c, Clock::now(), /*reconnect=*/true);
    }

    void watchWrite(Connection& c, bool write) {
        // Skips the system call when the registration is already right, as it is when a request
        // goes out in one send.
        if (c.watchingWrite == write) return;
        epoll_event event{};
        // EPOLL_CTL_MOD replaces the whole mask, so EPOLLIN has to be given each time.
        event.events = EPOLLIN | (write ? EPOLLOUT : 0u);
        event.data.ptr = &c;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
        c.watchingWrite = write;
    }

    // Opens a fresh connection whose first request starts at start.
    void open(Connection& c, Clock::time_point start, bool reconnect) {
        if (reconnect) ++result_.reconnects;
        c.requestStart = start;
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) {
            countError(std::string("socket: ") + std::strerror(errno));
            c.state = Connection::State::kClosed;
            reopenLater_ = true;
            return;
        }
        const int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const sockaddr_in address = LoopbackAddress(options_.port);
        // EPOLLOUT is how epoll reports that a pending connect has ended, so it is watched from
        // the start and watchingWrite is set to match.
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT;
        event.data.ptr = &c;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &event);
        c.watchingWrite = true;
        c.state = Connection::State::kConnecting;
        if (connect(c.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            startSending(c);
        } else if (errno != EINPROGRESS) {
            // Counted but not retried at once: the slice wait paces retries.
            countError(std::string("connect: ") + std::strerror(errno));
            closeConnection(c);
            reopenLater_ = true;
        }
    }

    void startSending(Connection& c) {
        c.state = Connection::State::kSending;
        c.sent = 0;
        sendPending(c);
    }

    void sendPending(Connection& c) {
        while (c.sent < request_.size()) {
            const ssize_t n =
                send(c.fd, request_.data() + c.sent, request_.size() - c.sent, MSG_NOSIGNAL);
            if (n > 0) {
                c.sent += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // The state stays kSending and sent keeps the position, so the next writable event
                // continues with the remaining bytes.
                watchWrite(c, true);
                return;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                fail(c, std::string("send: ") + std::strerror(errno));
                return;
            }
        }
        c.state = Connection::State::kAwaiting;
        // An idle socket is nearly always writable. With EPOLLOUT left on, the level-triggered
        // wait would return at once, over and over, while the reply is awaited.
        watchWrite(c, false);
    }

    void onWritable(Connection& c) {
        if (c.state == Connection::State::kConnecting) {
            int error = 0;
            socklen_t length = sizeof error;
            // Writability alone does not tell whether the connect succeeded; SO_ERROR holds its
            // outcome.
            getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                countError(std::string("connect: ") + std::strerror(error));
                // Unlike fail, this does not reopen at once. With no server listening, an
                // immediate retry would turn into a busy loop of refused connects.
                closeConnection(c);
                reopenLater_ = true;
                return;
            }
            startSending(c);
            return;
        }
        sendPending(c);
    }

    void onReadable(Connection& c) {
        for (;;) {
            const ssize_t n = recv(c.fd, chunk_, sizeof chunk_, 0);
            if (n > 0) {
                c.reader.append(chunk_, static_cast<std::size_t>(n));
                // Stopping at a short read also matters when the server closes after its reply:
                // another recv could return 0, and a complete response would be counted as an
                // error.
                if (static_cast<std::size_t>(n) < sizeof chunk_) break;
            } else if (n == 0) {
                fail(c, "connection closed before the response was complete");
                return;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            } else if (errno == EINTR) {
                continue;
            } else {
                fail(c, std::string("recv: ") + std::strerror(errno));
                return;
            }
        }
        // body will point into the reader's buffer, so finishResponse must be done with it before
        // the connection is closed or the reader called again.
        HttpResponse response;
        switch (c.reader.next(&response)) {
            case HttpResponseReader::Result::kIncomplete:
                return;
            case HttpResponseReader::Result::kMalformed:
                fail(c, "malformed HTTP response");
                return;
            case HttpResponseReader::Result::kComplete:
                finishResponse(c, response);
                return;
        }
    }

    void finishResponse(Connection& c, const HttpResponse& response) {
        // One time stamp ends this request and starts the next, so the cost of checking the reply
        // falls into the next latency and no time goes uncounted.
        const Clock::time_point now = Clock::now();
        if (response.status != 200) {
            fail(c, "HTTP status " + std::to_string(response.status));
            return;
        }
        if (response.body.find(expected_) == std::string_view::npos) {
            fail(c, "reply without " + std::string(expected_));
            return;
        }
        ++c.requestsDone;
        // The time of completion decides. With a window from 0.50 s, a request sent at 0.49 s and
        // answered at 0.51 s counts with its full 20 ms.
        if (now >= measureStart_ && now <= measureEnd_) {
            const std::uint64_t ns = Nanoseconds(now - c.requestStart);
            samples_.push_back(ns);
            // requestsDone also counts replies during the warm-up, so a connection whose second
            // reply came before the window adds no sample here.
            if (c.requestsDone == 2) secondSamples_.push_back(ns);
            if (ns >= kStallNs) ++result_.over40Ms;
        }
        // With one request in flight nothing may follow its response. The response itself stays
        // counted; the extra bytes add an error and cost the connection.
        if (!c.reader.empty()) {
            fail(c, "bytes after the response");
            return;
        }
        if (!options_.keepAlive || response.connectionClose) {
            closeConnection(c);
            // Starts the next request at now, so its latency includes closing the old socket and
            // connecting the new one.
            open(c, now, /*reconnect=*/true);
            return;
        }
        c.requestStart = now;
        startSending(c);
    }

    const LoadOptions& options_;
    std::string_view request_;
    std::string_view expected_;
    // Sized once in the constructor and never resized, because epoll events carry pointers to its
    // elements.
    std::vector<Connection> connections_;
    Clock::time_point measureStart_;
    Clock::time_point measureEnd_;
    int epoll_ = -1;
    bool reopenLater_ = false;
    LoadResult result_;
    std::vector<std::uint64_t> samples_;
    std::vector<std::uint64_t> secondSamples_;
    char chunk_[kReadChunkBytes];
};

}  // namespace

namespace {

// User plus system time of a whole process (all its threads, ended ones
// included), in seconds; -1 when it cannot be read.
double ProcessCpuSeconds(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The second field is the process name in parentheses and may itself contain blanks or
    // parentheses, so counting starts after the last ')'. From "812 (my srv) S 1" the text left is
    // "S 1". An unreadable file leaves the line empty and gives -1.
    const std::size_t afterName = text.rfind(')');
    if (afterName == std::string::npos) return -1;
    std::istringstream fields(text.substr(afterName + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields from the state (3rd) on; utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // Both values are in clock ticks. With 100 ticks per second, 250 user and 50 system ticks make
    // 3.0 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

double ServerCpuSecondsBetween(long pid, Clock::time_point start, Clock::time_point end) {
    if (pid <= 0) return -1;
    std::this_thread::sleep_until(start);
    const double atStart = ProcessCpuSeconds(pid);
    std::this_thread::sleep_until(end);
    const double atEnd = ProcessCpuSeconds(pid);
    return atStart >= 0 && atEnd >= 0 ? atEnd - atStart : -1;
}

LoadResult RunClosedLoopLoad(const LoadOptions& options) {
    const std::string request = HttpPostRequest(options.operation, options.port, options.keepAlive);
    const std::string expected = ReturnCodeElement(options.expectedCode);
    const int threads = std::max(1, std::min(options.threads, options.connections));
    const Clock::time_point begin = Clock::now();
    const auto toDuration = [](double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    const Clock::time_point measureStart = begin + toDuration(options.warmupSeconds);
    const Clock::time_point measureEnd = measureStart + toDuration(options.seconds);

    std::vector<std::unique_ptr<LoadWorker>> workers;
    for (int t = 0; t < threads; ++t) {
        const int share =
            options.connections / threads + (t < options.connections % threads ? 1 : 0);
        workers.push_back(std::make_unique<LoadWorker>(options, request, expected, share,
                                                       measureStart, measureEnd));
    }
    std::vector<std::thread> running;
    for (auto& worker : workers)
        running.emplace_back([&worker] { worker->run(); });
    const double serverCpu = ServerCpuSecondsBetween(options.serverPid, measureStart, measureEnd);
    for (std::thread& t : running)
        t.join();

    LoadResult total;
    total.seconds = options.seconds;
    total.serverCpuSeconds = serverCpu;
    std::vector<std::uint64_t> samples;
    std::vector<std::uint64_t> secondSamples;
    for (auto& worker : workers) {
        LoadResult& part = worker->result();
        total.over40Ms += part.over40Ms;
        total.reconnects += part.reconnects;
        total.errors += part.errors;
        for (const auto& [what, count] : part.errorKinds)
            total.errorKinds[what] += count;
        samples.insert(samples.end(), worker->samples().begin(), worker->samples().end());
        secondSamples.insert(secondSamples.end(), worker->secondSamples().begin(),
                             worker->secondSamples().end());
    }
    total.requests = samples.size();
    total.latency = Summarize(&samples);
    total.secondRequest = Summarize(&secondSamples);
    return total;
}

}  // namespace vornix_bench
