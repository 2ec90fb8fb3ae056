// How replies reach peers whose receive window is small, as on an ordinary
// network (segments of 1460 bytes and a receive buffer of a few KiB, which
// loopback's 64 KiB segments would hide): a peer that pipelines requests
// and never reads is cut once it has taken nothing for the send bound, and
// does not keep Stop from ending Listen; a peer that reads late still gets
// every reply written before the connection ended, then an orderly close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/limits.h"
#include "tests/support/host_under_test.h"
#include "tests/support/loopback_client.h"
#include "tests/support/socket_compat.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int kSegmentSize = 1460;
constexpr int kSmallWindow = 2048;
constexpr int kPeers = 20;
constexpr int kPipelined = 100;
const char kReplyNotTaken[] =
    "Vornix.dll->Process request : peer takes no reply, connection reset\n";

std::atomic<int> removals{0};
std::int32_t RemoveMessage(std::uint32_t id) {
    ++removals;
    return static_cast<std::int32_t>(id);
}

// padding blanks before the operation element make a request larger.
std::string RemoveRequest(SoapVersion version, int id, std::size_t padding) {
    return HttpPost(
        RequestEnvelope(version, std::string(padding, ' ') + "<ns:RemoveMessageKOVA><nMsgId>" +
                                     std::to_string(id) + "</nMsgId></ns:RemoveMessageKOVA>"));
}

std::string Pipelined(SoapVersion version, int count, std::size_t padding = 0) {
    std::string requests;
    for (int id = 1; id <= count; ++id)
        requests += RemoveRequest(version, id, padding);
    return requests;
}

// A client socket with the emulated path, connected to 127.0.0.1:port.
class WindowedPeer {
public:
    WindowedPeer(int port, int receiveBuffer) : socket_(OpenTcpSocket()) {
        pathEmulated_ = EmulateNetworkPath(socket_, kSegmentSize, receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ConnectWithin(socket_, address, milliseconds(2000));
    }
    ~WindowedPeer() { CloseSocket(socket_); }
    WindowedPeer(const WindowedPeer&) = delete;
    WindowedPeer& operator=(const WindowedPeer&) = delete;

    bool connected() const { return connected_; }
    bool pathEmulated() const { return pathEmulated_; }

    bool sendAll(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const long sent = SendSome(socket_, bytes.data() + at, bytes.size() - at);
            if (sent <= 0) return false;
            at += static_cast<std::size_t>(sent);
        }
        return true;
    }

    // Reads until the connection ends or timeout passes; *orderly tells
    // whether it ended with the end of input (not a reset, not the timeout).
    std::string readToTheEnd(milliseconds timeout, bool* orderly) {
        std::string received;
        const auto deadline = Clock::now() + timeout;
        *orderly = false;
        char buffer[8192];
        while (Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (WaitReadable(socket_, static_cast<int>(left.count())) <= 0) break;
            const long got = ReceiveSome(socket_, buffer, sizeof buffer);
            if (got < 0) return received;  // reset
            if (got == 0) {
                *orderly = true;
                return received;
            }
            received.append(buffer, static_cast<std::size_t>(got));
        }
        return received;
    }

private:
    NativeSocket socket_;
    bool pathEmulated_ = false;
    bool connected_ = false;
};

class ReplyDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        removals = 0;
        ASSERT_EQ(host_.Init(nullptr, nullptr, RemoveMessage, nullptr), VORNIX_OK);
        listen_.emplace(host_.library);
    }
    void TearDown() override {
        peers_.clear();
        listen_.reset();
    }

    // kPeers peers that pipeline kPipelined SOAP 1.2 requests each and never
    // read; true once the server has stopped answering them: the workers of
    // the peers whose replies did not fit in the socket buffers wait on
    // their full windows (a peer whose replies all fitted has been answered
    // and closed after the last, the 100th of its connection).
    bool StartNeverReadingPeers() {
        const std::string requests = Pipelined(SoapVersion::k12, kPipelined);
        for (int i = 0; i < kPeers; ++i) {
            peers_.push_back(std::make_unique<WindowedPeer>(host_.port, kSmallWindow));
            if (!peers_.back()->connected() || !peers_.back()->sendAll(requests)) return false;
        }
        sent_ = Clock::now();
        int seen = -1;
        const bool settled = WaitUntil(
            [&seen] {
                const int now = removals.load();
                const bool settled = now == seen && now > 0;
                seen = now;
                if (!settled) std::this_thread::sleep_for(milliseconds(500));
                return settled;
            },
            milliseconds(15000));
        settled_ = Clock::now();
        return settled;
    }

    bool WellBehavedClientServed() {
        LoopbackConnection client(host_.port, milliseconds(1000));
        if (!client.connected()) return false;
        client.send(HttpPost(OperationRequest("RemoveMessageKOVA", "<nMsgId>7</nMsgId>"),
                             "Connection: close\r\n"));
        return ReturnCodeOf(client.readHttpResponse(milliseconds(5000))) == "7";
    }

    // One worker more than the peers: a good client always has one.
    HostUnderTest host_{kPeers + 1, 1};
    std::optional<ListenThread> listen_;
    std::vector<std::unique_ptr<WindowedPeer>> peers_;
    Clock::time_point sent_;     // when the peers had sent their requests
    Clock::time_point settled_;  // when the callbacks had stopped
};

TEST_F(ReplyDelivery, NeverReadingPeersAreCutAtTheSendBoundWhileAGoodClientIsServed) {
    if (!WindowedPeer(host_.port, kSmallWindow).pathEmulated())
        GTEST_SKIP() << "the segment size cannot be chosen here: loopback's replies would fit";
    ASSERT_TRUE(StartNeverReadingPeers());
    ASSERT_LT(removals.load(), kPeers * kPipelined) << "every reply fitted: no window filled";

    // Within the bound the stalled peers hold their workers, and a good
    // client is served by the one left.
    EXPECT_TRUE(WellBehavedClientServed());
    EXPECT_EQ(CountOf(host_.trace(), kReplyNotTaken), 0u);

    // Once they have taken nothing for the bound, they are cut, and not
    // before.  Every stall began before the callbacks settled.
    const milliseconds bound = vornix::service::kSendStallLimit;
    ASSERT_TRUE(WaitUntil([this] { return CountOf(host_.trace(), kReplyNotTaken) > 0; },
                          bound + milliseconds(20000)));
    EXPECT_GE(Clock::now() - sent_, bound) << "cut before the bound";
    std::this_thread::sleep_until(settled_ + bound + milliseconds(3000));

    // A cut peer reads the replies it was sent, then the reset.  A peer whose
    // replies all fitted has them all, then the orderly end of its connection.
    std::size_t stalled = 0;
    for (const auto& peer : peers_) {
        bool orderly = false;
        const std::string replies = peer->readToTheEnd(milliseconds(5000), &orderly);
        const std::size_t answered = CountOf(replies, "HTTP/1.1 200 OK\r\n");
        if (answered == static_cast<std::size_t>(kPipelined)) {
            EXPECT_TRUE(orderly);
            continue;
        }
        ++stalled;
        EXPECT_FALSE(orderly) << "a stalled peer was not cut: " << answered << " replies";
    }
    EXPECT_GT(stalled, 0u);
    EXPECT_EQ(CountOf(host_.trace(), kReplyNotTaken), stalled);
    EXPECT_TRUE(WaitUntil([this] { return WellBehavedClientServed(); }, milliseconds(10000)));

    host_.library.Stop();
    EXPECT_TRUE(listen_->returnedWithin(milliseconds(10000)));
}

TEST_F(ReplyDelivery, StopEndsListenPromptlyWithNeverReadingPeersConnected) {
    if (!WindowedPeer(host_.port, kSmallWindow).pathEmulated())
        GTEST_SKIP() << "the segment size cannot be chosen here: loopback's replies would fit";
    ASSERT_TRUE(StartNeverReadingPeers());
    const auto stopped = Clock::now();
    host_.library.Stop();
    // A reply on its way gets the drain's grace, never the send bound.
    const milliseconds prompt = vornix::service::kDrainReadGrace + milliseconds(3000);
    ASSERT_LT(prompt, vornix::service::kSendStallLimit);
    EXPECT_TRUE(listen_->returnedWithin(prompt)) << "Listen waited for the peers";
    EXPECT_EQ(listen_->result(), VORNIX_OK);
    EXPECT_LT(Clock::now() - stopped, vornix::service::kSendStallLimit);
}

// The connection ends at its 100th request while 50 more are on their way
// (each of about 1 KiB, so that the server has not read them all from the
// socket when the connection ends); the peer reads only after a second.
// Every reply the host's callbacks produced arrives, then the end of input,
// never a reset.
TEST_F(ReplyDelivery, PeerReadingLateGetsEveryReplyWrittenThenAnOrderlyClose) {
    constexpr int kSent = 150;
    constexpr int kServed = 100;  // the requests of one connection
    WindowedPeer peer(host_.port, 4096);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.sendAll(Pipelined(SoapVersion::k11, kSent, 700)));
    std::this_thread::sleep_for(milliseconds(1000));

    bool orderly = false;
    const std::string received = peer.readToTheEnd(milliseconds(10000), &orderly);
    EXPECT_TRUE(orderly) << "the connection was reset after " << received.size() << " bytes";
    EXPECT_EQ(removals.load(), kServed);
    EXPECT_EQ(CountOf(received, "HTTP/1.1 200 OK\r\n"), static_cast<std::size_t>(kServed));
    EXPECT_EQ(CountOf(received, "Connection: close\r\n"), 1u);
    const std::string last = "<nReturnCode>" + std::to_string(kServed) + "</nReturnCode>";
    EXPECT_EQ(received.rfind(last) + last.size() +
                  std::string("</ns:RemoveMessageKOVAResponse>"
                              "</SOAP-ENV:Body></SOAP-ENV:"
                              "Envelope>")
                      .size(),
              received.size());
    // The worker was freed promptly: Stop ends Listen at once.
    host_.library.Stop();
    EXPECT_TRUE(listen_->returnedWithin(milliseconds(5000)));
}

}  // namespace
}  // namespace vornix_test
