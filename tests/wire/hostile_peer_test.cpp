// Peers that misbehave on purpose.  In every case the server must go on
// answering well-behaved clients while the hostile peer is at it, must not
// die or hang, and Stop must still end Listen promptly.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <optional>

#include "service/server/server.h"
#include "tests/support/loopback_client.h"
#include "tests/support/host_under_test.h"
#include "tests/support/wire_messages.h"

namespace vornix_test {
namespace {

using std::chrono::milliseconds;

constexpr int kMaxConnections = 16;
constexpr int kAcceptTimeoutSeconds = 1;
// Liveness bounds, far above what a healthy server needs (a request still
// arriving when Stop comes gets kDrainReadGrace).
const milliseconds kStopWithin(10000);
const milliseconds kAnswerWithin(5000);

constexpr std::int32_t kHelloAnswer = 77;
std::int32_t Hello() {
    return kHelloAnswer;
}
std::int32_t AddMessage(sKOVAMessage* message) {
    return static_cast<std::int32_t>(message->nId);
}
std::int32_t RemoveMessage(std::uint32_t id) {
    return static_cast<std::int32_t>(id + 1);
}
std::int32_t RemoveAll() {
    return kHelloAnswer + 1;
}

std::string PostOf(const std::string& element, const std::string& content = "") {
    return HttpPost(OperationRequest(element, content));
}

std::string AddMessageContent(const std::string& text) {
    return "<pMsg><nId>5</nId><ePriority>1</ePriority><pwcMsg>" + text +
           "</pwcMsg><pcLink>link</pcLink></pMsg>";
}

// text with the first from replaced by to.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

bool Answers(const std::string& response, std::int64_t expected) {
    return response.compare(0, 15, "HTTP/1.1 200 OK") == 0 &&
           ReturnCodeOf(response) == std::to_string(expected);
}

// A request cut off (at the size limit or by time) ends as an end of input.
void ExpectEndOfInputFault(const std::string& response) {
    const HttpResponse fault = ParseHttpResponse(response);
    EXPECT_EQ(fault.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(FaultCode(fault.body), "SOAP-ENV:Client");
    EXPECT_EQ(FaultString(fault.body).rfind("End of file or no input: ", 0), 0u)
        << fault.body.substr(0, 300);
}

// Gives a send that the server no longer reads an end.
void BoundSends(const LoopbackConnection& connection, milliseconds timeout) {
    SetSendTimeout(connection.fd(), timeout);
}

// Closes with a reset instead of an orderly end.
void ResetOnClose(const LoopbackConnection& connection) {
    vornix_test::ResetOnClose(connection.fd());
}

// A hostile peer running on a thread of its own until told to finish.
class Background {
public:
    explicit Background(std::function<void(const std::atomic<bool>& finish)> body)
        : thread_([this, body] { body(finish_); }) {}
    ~Background() { join(); }
    void join() {
        finish_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> finish_{false};
    std::thread thread_;
};

class HostilePeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host_.Init(Hello, AddMessage, RemoveMessage, RemoveAll), VORNIX_OK);
        listen_.emplace(host_.library);
    }

    // A client that does everything right gets three right answers on one
    // kept-alive connection.
    void ExpectWellBehavedClientServed() {
        LoopbackConnection client(host_.port);
        ASSERT_TRUE(client.connected());
        for (std::uint32_t id = 1; id <= 3; ++id) {
            ASSERT_TRUE(client.send(
                PostOf("RemoveMessageKOVA", "<nMsgId>" + std::to_string(id) + "</nMsgId>")));
            EXPECT_TRUE(Answers(client.readHttpResponse(kAnswerWithin), id + 1));
        }
    }

    void ExpectStopEndsListenPromptly() {
        host_.library.Stop();
        ASSERT_TRUE(listen_->returnedWithin(kStopWithin)) << "Listen did not end after Stop";
        EXPECT_EQ(listen_->result(), VORNIX_OK);
    }

    HostUnderTest host_{kMaxConnections, kAcceptTimeoutSeconds};
    std::optional<ListenThread> listen_;
};

TEST_F(HostilePeerTest, PeerThatSendsNothing) {
    LoopbackConnection silent(host_.port);
    ASSERT_TRUE(silent.connected());
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
    EXPECT_TRUE(silent.peerClosed(milliseconds(1000))) << "the idle connection was left open";
}

TEST_F(HostilePeerTest, PeerThatSendsOneByteEveryTenthOfASecond) {
    const std::string request = PostOf("HelloWorld");
    std::atomic<bool> cut{false};
    std::string reply;
    Background slow([&](const std::atomic<bool>&) {
        // Drips until cut (or, on a server that never cuts it, to its end).
        LoopbackConnection peer(host_.port);
        // It stops sending as soon as anything comes back, so that it never
        // sends into a closed connection (whose reset could discard the
        // fault before it is read).
        for (std::size_t i = 0; i < request.size(); ++i) {
            if (!peer.send(request.substr(i, 1))) break;
            reply += peer.readUntilClose(milliseconds(100));
            if (!reply.empty() || peer.peerClosed(milliseconds(0))) {
                reply += peer.readUntilClose(kAnswerWithin);
                cut = true;
                return;
            }
        }
    });
    std::this_thread::sleep_for(milliseconds(1500));
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
    slow.join();
    // Listen could end only because the stopping server cut the request
    // (it would take the peer half a minute), with the end-of-input fault.
    EXPECT_TRUE(cut.load()) << "the slow request was not cut";
    ExpectEndOfInputFault(reply);
}

TEST_F(HostilePeerTest, RequestWithAHundredMegabyteString) {
    constexpr std::size_t kStringBytes = 100u << 20;
    constexpr std::size_t kPiece = 1u << 20;
    const std::string envelope = OperationRequest("AddMessageKOVA", AddMessageContent("\x01"));
    const std::size_t textAt = envelope.find('\x01');
    const std::string head = envelope.substr(0, textAt);
    const std::string tail = envelope.substr(textAt + 1);
    std::atomic<bool> sentEverything{false};
    std::string answer;
    bool closedByServer = false;
    Background huge([&](const std::atomic<bool>&) {
        LoopbackConnection peer(host_.port);
        BoundSends(peer, milliseconds(10000));
        const std::string header =
            "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
            "Content-Length: " +
            std::to_string(head.size() + kStringBytes + tail.size()) + "\r\n\r\n";
        const std::string piece(kPiece, 'a');
        bool sending = peer.send(header + head);
        for (std::size_t sent = 0; sending && sent < kStringBytes; sent += kPiece) {
            sending = peer.send(piece);
        }
        sentEverything = sending && peer.send(tail);
        answer = peer.readHttpResponse(milliseconds(10000));
        closedByServer = peer.peerClosed(milliseconds(5000));
    });
    ExpectWellBehavedClientServed();
    huge.join();
    EXPECT_FALSE(sentEverything.load()) << "the server read the whole 100 MB request";
    EXPECT_TRUE(closedByServer);
    // The fault reaches the peer unless its own unread sends reset the
    // connection first.
    if (!answer.empty()) ExpectEndOfInputFault(answer);
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
}

// An AddMessage request of exactly totalBytes, header included: the message
// text is padded to fit.
std::string AddMessageRequestOfSize(std::size_t totalBytes) {
    const std::string empty = PostOf("AddMessageKOVA", AddMessageContent(""));
    std::size_t padding = totalBytes - empty.size();
    std::string request;
    // The Content-Length line grows with its digits; settle the padding.
    for (int round = 0; round < 3; ++round) {
        request = PostOf("AddMessageKOVA", AddMessageContent(std::string(padding, 'a')));
        padding -= request.size() - totalBytes;
    }
    return request;
}

TEST_F(HostilePeerTest, RequestOfTheLargestSizeIsAnswered) {
    const std::string request = AddMessageRequestOfSize(vornix::service::kMaxMessageBytes);
    ASSERT_EQ(request.size(), vornix::service::kMaxMessageBytes);
    LoopbackConnection peer(host_.port);
    ASSERT_TRUE(peer.send(request));
    EXPECT_TRUE(Answers(peer.readHttpResponse(milliseconds(20000)), 5));
    ExpectStopEndsListenPromptly();
}

TEST_F(HostilePeerTest, RequestOneByteOverTheLargestSizeIsRefused) {
    const std::string request = AddMessageRequestOfSize(vornix::service::kMaxMessageBytes + 1);
    ASSERT_EQ(request.size(), vornix::service::kMaxMessageBytes + 1);
    LoopbackConnection peer(host_.port);
    BoundSends(peer, milliseconds(10000));
    peer.send(request);
    const std::string response = peer.readHttpResponse(milliseconds(10000));
    if (!response.empty()) ExpectEndOfInputFault(response);  // as above
    EXPECT_TRUE(peer.peerClosed(milliseconds(5000)));
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
}

// Requests built to hurt the parser.  Each gets its answer (the contract
// skips what it does not know, and markup inside a string is text) or a
// fault that closes the connection; the server serves on either way.
enum class Outcome { kAnswered, kFault };

struct HostileRequestCase {
    const char* name;
    std::function<std::string()> request;
    Outcome outcome;
    std::int64_t answer;     // the nReturnCode of an answered request
    const char* faultStart;  // how the fault string of a refused one begins
};

std::string Nested(const std::string& open, const std::string& close, int levels) {
    std::string nested;
    nested.reserve((open.size() + close.size()) * static_cast<std::size_t>(levels));
    for (int i = 0; i < levels; ++i)
        nested += open;
    for (int i = 0; i < levels; ++i)
        nested += close;
    return nested;
}

constexpr int kHostileDepth = 100000;
constexpr const char kDepthFault[] = "Maximum XML nesting depth level exceeded";
constexpr std::size_t kHugeNameLength = 1u << 20;

const HostileRequestCase kHostileRequestCases[] = {
    {"DeepInsideTheOperation",
     [] { return PostOf("HelloWorld", Nested("<a>", "</a>", kHostileDepth)); }, Outcome::kFault, 0,
     kDepthFault},
    {"DeepInsideAHeaderEntry",
     [] {
         const std::string header = "<SOAP-ENV:Header><x:E xmlns:x=\"urn:x\">" +
                                    Nested("<a>", "</a>", kHostileDepth) +
                                    "</x:E></SOAP-ENV:Header>";
         return HttpPost(ReplaceFirst(OperationRequest("HelloWorld"), "<SOAP-ENV:Body",
                                      header + "<SOAP-ENV:Body"));
     },
     Outcome::kFault, 0, kDepthFault},
    {"DeepUnclosed",
     [] {
         const std::string envelope = OperationRequest("HelloWorld", "\x01");
         return HttpPost(envelope.substr(0, envelope.find('\x01')) +
                         Nested("<a>", "", kHostileDepth));
     },
     Outcome::kFault, 0, kDepthFault},
    {"DeepInsideAString",
     [] {
         return PostOf("AddMessageKOVA", AddMessageContent(Nested("<a>", "</a>", kHostileDepth)));
     },
     Outcome::kAnswered, 5, ""},
    {"HugeOperationName", [] { return PostOf(std::string(kHugeNameLength, 'N')); }, Outcome::kFault,
     0, "Method 'ns:NNNN"},
    {"HugeUnknownChildName",
     [] {
         const std::string name(kHugeNameLength, 'c');
         return PostOf("RemoveMessageKOVA", "<nMsgId>4</nMsgId><" + name + ">1</" + name + ">");
     },
     Outcome::kAnswered, 5, ""},
    {"HugeAttributeName",
     [] {
         return HttpPost(
             ReplaceFirst(OperationRequest("HelloWorld"), "<ns:HelloWorld>",
                          "<ns:HelloWorld " + std::string(kHugeNameLength, 'z') + "=\"1\">"));
     },
     Outcome::kAnswered, kHelloAnswer, ""},
    {"HugeNamespacePrefix",
     [] {
         const std::string prefix(kHugeNameLength, 'p');
         const std::string opened =
             ReplaceFirst(OperationRequest("HelloWorld"), "<ns:HelloWorld>",
                          "<" + prefix + ":HelloWorld xmlns:" + prefix + "=\"urn:telecomm\">");
         return HttpPost(ReplaceFirst(opened, "</ns:HelloWorld>", "</" + prefix + ":HelloWorld>"));
     },
     Outcome::kFault, 0, "Method 'pppp"},
};

void PrintTo(const HostileRequestCase& hostile, std::ostream* out) {
    *out << hostile.name;
}

class HostileRequestTest : public HostilePeerTest,
                           public ::testing::WithParamInterface<HostileRequestCase> {};

TEST_P(HostileRequestTest, IsAnsweredOrFaultedAndTheServerServesOn) {
    LoopbackConnection peer(host_.port);
    BoundSends(peer, milliseconds(10000));
    peer.send(GetParam().request());
    const std::string response = peer.readHttpResponse(milliseconds(10000));
    if (GetParam().outcome == Outcome::kAnswered) {
        EXPECT_TRUE(Answers(response, GetParam().answer)) << response.substr(0, 300);
    } else {
        const HttpResponse fault = ParseHttpResponse(response);
        EXPECT_EQ(fault.statusLine, "HTTP/1.1 500 Internal Server Error");
        EXPECT_EQ(FaultCode(fault.body), "SOAP-ENV:Client");
        const std::string text = FaultString(fault.body);
        EXPECT_EQ(text.rfind(GetParam().faultStart, 0), 0u) << text.substr(0, 300);
        EXPECT_TRUE(peer.peerClosed(milliseconds(5000)));
    }
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileRequestTest, ::testing::ValuesIn(kHostileRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostilePeerTest, RequestCutOffInTheMiddle) {
    const std::string request = PostOf("AddMessageKOVA", AddMessageContent("text"));
    {
        LoopbackConnection halfClosed(host_.port);
        halfClosed.send(request.substr(0, request.size() / 2));
        halfClosed.shutdownSend();
        ExpectEndOfInputFault(halfClosed.readHttpResponse(kAnswerWithin));
        EXPECT_TRUE(halfClosed.peerClosed(kAnswerWithin));
    }
    {
        LoopbackConnection gone(host_.port);
        gone.send(request.substr(0, request.size() / 2));
        ResetOnClose(gone);
    }
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
}

TEST_F(HostilePeerTest, RequestCutOffAndThenSilent) {
    const std::string request = PostOf("AddMessageKOVA", AddMessageContent("text"));
    LoopbackConnection stuck(host_.port);
    stuck.send(request.substr(0, request.size() / 2));
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
    EXPECT_TRUE(stuck.peerClosed(milliseconds(1000)));
}

// A host that never touched SIGPIPE: the library must not let a write to a
// reset connection raise it.  Many pipelined requests, then a reset while
// their replies are being written.
TEST_F(HostilePeerTest, PeerThatResetsWhileItsRepliesAreWritten) {
#if !defined(_WIN32)  // Windows has no SIGPIPE
    signal(SIGPIPE, SIG_DFL);
#endif
    std::string pipelined;
    for (int i = 0; i < 200; ++i)
        pipelined += PostOf("HelloWorld");
    for (int round = 0; round < 20; ++round) {
        LoopbackConnection peer(host_.port);
        ResetOnClose(peer);
        peer.send(pipelined);
        peer.readBytes(1, kAnswerWithin);
    }
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
}

TEST_F(HostilePeerTest, FiftyMoreConnectionsThanWorkers) {
    std::vector<std::unique_ptr<LoopbackConnection>> flood;
    for (int i = 0; i < kMaxConnections + 50; ++i) {
        flood.push_back(std::make_unique<LoopbackConnection>(host_.port));
    }
    // The first kMaxConnections are accepted first and held, waiting for a
    // request; every connection beyond them is closed unanswered.
    for (int i = 0; i < kMaxConnections; ++i) {
        EXPECT_FALSE(flood[i]->peerClosed(milliseconds(200))) << "held connection " << i;
    }
    for (int i = kMaxConnections; i < kMaxConnections + 50; ++i) {
        EXPECT_EQ(flood[i]->readUntilClose(kAnswerWithin), "") << "refused connection " << i;
        EXPECT_TRUE(flood[i]->peerClosed(milliseconds(0))) << "refused connection " << i;
    }
    flood.clear();
    // Workers whose peers went away end and are reaped by the next turns.
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        LoopbackConnection client(host_.port);
        served = client.send(PostOf("HelloWorld")) &&
                 Answers(client.readHttpResponse(kAnswerWithin), kHelloAnswer);
        if (!served) std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_TRUE(served);
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
}

TEST_F(HostilePeerTest, FloodOfUnparseableRequests) {
    constexpr int kFlooders = 4;
    constexpr int kRequestsEach = 150;
    const std::string garbage[] = {
        "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // a TLS hello
        "GARBAGE\r\n\r\n",
        HttpPost("this is not XML <<<>>> &&&"),
        HttpPost("<a><b></a></b>"),
        "POST / HTTP/1.1\r\nContent-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        std::string(5000, '<'),
    };
    // Each flooder makes at most one connection at a time, far fewer than
    // the workers: every request is served, and every one gets its fault.
    std::atomic<int> faulted{0};
    std::mutex mutex;
    std::vector<std::string> unexpected;
    std::vector<std::unique_ptr<Background>> flooders;
    for (int f = 0; f < kFlooders; ++f) {
        flooders.push_back(std::make_unique<Background>([&, f](const std::atomic<bool>&) {
            for (int i = 0; i < kRequestsEach; ++i) {
                LoopbackConnection peer(host_.port);
                BoundSends(peer, milliseconds(5000));
                peer.send(garbage[(f + i) % (sizeof garbage / sizeof garbage[0])]);
                peer.shutdownSend();
                const HttpResponse reply = ParseHttpResponse(peer.readUntilClose(kAnswerWithin));
                if (reply.statusLine == "HTTP/1.1 500 Internal Server Error" &&
                    FaultCode(reply.body) != "" && !FaultString(reply.body).empty()) {
                    ++faulted;
                } else {
                    std::lock_guard<std::mutex> lock(mutex);
                    unexpected.push_back(reply.statusLine + " " + reply.body.substr(0, 200));
                }
            }
        }));
    }
    ExpectWellBehavedClientServed();
    flooders.clear();
    EXPECT_EQ(faulted.load(), kFlooders * kRequestsEach);
    EXPECT_TRUE(unexpected.empty())
        << unexpected.size()
        << " without their fault, first: " << (unexpected.empty() ? "" : unexpected.front());
    ExpectWellBehavedClientServed();
    ExpectStopEndsListenPromptly();
}

}  // namespace
}  // namespace vornix_test
