#include "bench/loadgen/tls_load.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/loopback_address.h"
#include "bench/loadgen/http_response_reader.h"

namespace vornix_bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunkBytes = 16 * 1024;
constexpr int kReceiveTimeoutSeconds = 5;  // a lost reply fails the request, not the run

std::uint64_t Nanoseconds(Clock::duration d) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

struct ThreadResult {
    LoadResult load;
    std::vector<std::uint64_t> samples;
    std::uint64_t handshakes = 0;
    std::uint64_t resumed = 0;

    void error(const std::string& what) {
        ++load.errors;
        ++load.errorKinds[what];
    }
};

// One connection's loop on its own thread.
class TlsClientLoop {
public:
    TlsClientLoop(SSL_CTX* context, const LoadOptions& options, bool resume,
                  std::string_view request, std::string_view expected)
        : context_(context),
          options_(options),
          resume_(resume),
          request_(request),
          expected_(expected) {}
    ~TlsClientLoop() {
        close();
        SSL_SESSION_free(session_);
    }

    void run(Clock::time_point measureStart, Clock::time_point measureEnd) {
        while (Clock::now() < measureEnd) {
            const Clock::time_point start = Clock::now();
            const bool measured = start >= measureStart;
            if (ssl_ == nullptr && !open(measured)) continue;
            if (!exchange()) {
                close();
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (measured && now <= measureEnd) result_.samples.push_back(Nanoseconds(now - start));
            if (!options_.keepAlive || closeAfter_) close();
        }
    }

    ThreadResult& result() { return result_; }

private:
    bool open(bool measured) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            result_.error("socket failed");
            return false;
        }
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const timeval timeout{kReceiveTimeoutSeconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const sockaddr_in address = LoopbackAddress(options_.port);
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            result_.error("connect failed");
            close();
            return false;
        }
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        SSL_set_tlsext_host_name(ssl_, "localhost");
        if (resume_ && session_ != nullptr) SSL_set_session(ssl_, session_);
        if (SSL_connect(ssl_) != 1) {
            result_.error("TLS handshake failed");
            ERR_clear_error();
            close();
            return false;
        }
        if (measured) {
            ++result_.handshakes;
            if (SSL_session_reused(ssl_)) ++result_.resumed;
        }
        return true;
    }

    // One request and its response; false when the connection failed.
    bool exchange() {
        if (SSL_write(ssl_, request_.data(), static_cast<int>(request_.size())) <= 0) {
            result_.error("TLS write failed");
            return false;
        }
        for (;;) {
            HttpResponse response;
            switch (reader_.next(&response)) {
                case HttpResponseReader::Result::kComplete:
                    if (response.status != 200 ||
                        response.body.find(expected_) == std::string_view::npos) {
                        result_.error("wrong response");
                        return false;
                    }
                    closeAfter_ = response.connectionClose;
                    return true;
                case HttpResponseReader::Result::kMalformed:
                    result_.error("malformed HTTP response");
                    return false;
                case HttpResponseReader::Result::kIncomplete:
                    break;
            }
            const int got = SSL_read(ssl_, chunk_, sizeof chunk_);
            if (got <= 0) {
                result_.error("connection ended before the response was complete");
                ERR_clear_error();
                return false;
            }
            reader_.append(chunk_, static_cast<std::size_t>(got));
        }
    }

    void close() {
        if (ssl_ != nullptr) {
            if (resume_ && SSL_is_init_finished(ssl_)) {
                SSL_SESSION_free(session_);
                session_ = SSL_get1_session(ssl_);
            }
            (void)SSL_shutdown(ssl_);
            SSL_free(ssl_);
            ssl_ = nullptr;
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        reader_.reset();
        closeAfter_ = false;
    }

    SSL_CTX* context_;
    const LoadOptions& options_;
    bool resume_;
    std::string_view request_;
    std::string_view expected_;
    int fd_ = -1;
    SSL* ssl_ = nullptr;
    SSL_SESSION* session_ = nullptr;
    bool closeAfter_ = false;
    HttpResponseReader reader_;
    ThreadResult result_;
    char chunk_[kReadChunkBytes];
};

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

}  // namespace

TlsLoadResult RunTlsLoad(const LoadOptions& options, const std::string& caFile, bool resume) {
    TlsLoadResult total;
    total.load.seconds = options.seconds;
    std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) != 1) {
        ++total.load.errors;
        ++total.load.errorKinds["cannot use the CA file " + caFile];
        return total;
    }
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_CLIENT);

    const std::string request = HttpPostRequest(options.operation, options.port, options.keepAlive);
    const std::string expected = ReturnCodeElement(options.expectedCode);
    const Clock::time_point begin = Clock::now();
    const auto toDuration = [](double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    const Clock::time_point measureStart = begin + toDuration(options.warmupSeconds);
    const Clock::time_point measureEnd = measureStart + toDuration(options.seconds);
    std::vector<std::unique_ptr<TlsClientLoop>> loops;
    for (int i = 0; i < options.connections; ++i) {
        loops.push_back(
            std::make_unique<TlsClientLoop>(context.get(), options, resume, request, expected));
    }
    std::vector<std::thread> running;
    for (auto& loop : loops)
        running.emplace_back(
            [&loop, measureStart, measureEnd] { loop->run(measureStart, measureEnd); });
    total.load.serverCpuSeconds =
        ServerCpuSecondsBetween(options.serverPid, measureStart, measureEnd);
    for (std::thread& t : running)
        t.join();

    std::vector<std::uint64_t> samples;
    for (auto& loop : loops) {
        ThreadResult& part = loop->result();
        total.load.errors += part.load.errors;
        for (const auto& [what, count] : part.load.errorKinds)
            total.load.errorKinds[what] += count;
        total.handshakes += part.handshakes;
        total.resumed += part.resumed;
        samples.insert(samples.end(), part.samples.begin(), part.samples.end());
    }
    total.load.requests = samples.size();
    total.load.latency = Summarize(&samples);
    return total;
}

}  // namespace vornix_bench
