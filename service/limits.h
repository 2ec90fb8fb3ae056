// Every limit the library sets on what peers, the host and the engine may
// make it do, with the reason for its value (doc/limits.md says what each
// means for peers and hosts).  The platform's and the
// trace's buffer sizes (platform/platform.h, trace/trace_settings.h) stay
// with the layers below, which cannot include this file; values that
// mirror the engine's own behaviour stay where they are mirrored.
#ifndef VORNIX_SERVICE_LIMITS_H
#define VORNIX_SERVICE_LIMITS_H

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/ip_address.h"

namespace vornix {
namespace service {

// --- Messages --------------------------------------------------------------

// Most bytes one message may have, its HTTP header included: a request the
// server reads, and a reply the client calls read.  Reading stops there and
// the message fails as an end of input.  A message of this contract carries
// one message text and a link, a few hundred bytes in practice; 16 MiB
// leaves room for any real message (common SOAP stacks stop at 4 MiB or
// less) while keeping one request from holding hundreds of MiB of wide text,
// and its copy for the host, per worker.  On the calling side the engine
// sets aside a whole error reply's announced Content-Length before reading
// it, so without the bound a broken or hostile server could make the host's
// process allocate gigabytes for one call.
constexpr std::uint64_t kMaxMessageBytes = 16u << 20;

// Most bytes the trailer of a chunked request may have (its field lines, the
// empty line that ends it and their line ends): what the engine allows one
// header line (SOAP_HDRLEN, checked where the trailer is read).  A trailer
// carries a checksum or two in practice; one that grows beyond this fails
// the request as a header line too long would (SOAP_HDR), before the host is
// called.
constexpr std::size_t kMaxTrailerBytes = 8192;

// Deepest element nesting (the engine's level: Envelope 1, Body 2, the
// operation element 3) that a message may reach while it is read.  Deeper
// input fails with SOAP_LEVEL before any recursion can exhaust a worker's
// stack: a level of skipped elements costs a few hundred bytes of stack,
// and records that the generic reader reads inside one another (the
// costliest path) nest no deeper than kMaxIdentifiedValues, since only
// elements with an id take it.  Both stay far below a 1 MiB stack.
constexpr unsigned kMaxElementDepth = 500;

// Most values with an "id" that one message may hold.  The engine settles
// chains of records tied to one another in more than quadratic time, so
// without a bound a small hostile message could hold a worker for minutes;
// the service's own messages hold a handful.  More fail with SOAP_LENGTH.
constexpr int kMaxIdentifiedValues = 100;

// Most characters of scalar text (numbers, priorities) that are kept; the
// rest of the text is passed over.
constexpr int kMaxScalarTextLength = 1023;

// Digits a numeric character reference may spell, leading zeros included
// ("&#x" and ";" not counted); a longer one is malformed.  Sixteen digits
// hold any code point with room for the leading zeros real writers use.
constexpr int kMaxCharacterReferenceDigits = 16;

// Longest element name that the "not implemented" fault quotes: the rest
// of a hostile name is not echoed back.
constexpr int kMaxQuotedMethodName = 255;

// --- Connections -----------------------------------------------------------

// Most requests one kept-alive connection is served; the last is answered
// with "Connection: close".  What one connection holds (its worker, the
// memory of its messages) is bounded, and the workers turn over under
// clients that would keep one connection for ever.  The engine's own
// budget for its serve loop (SOAP_MAXKEEPALIVE) is the same figure.
constexpr int kMaxRequestsPerConnection = 100;

// How long a kept-alive connection may wait for the first byte of its next
// request (the first request included) before it is closed quietly, without
// a fault.  A minute outlasts the pauses of clients that reuse a connection
// for a burst of calls, and frees the worker of an abandoned connection well
// before a server with a few dozen workers runs out of them.
constexpr std::chrono::milliseconds kIdleRequestLimit{60000};

// When the drain is raised while a connection has not yet received anything,
// it still waits this long for the first byte: a client that has just
// connected (the shutdown wake-up call among them) almost always has its
// request on the way, and on a loaded machine its first bytes can take
// hundreds of milliseconds.  Only a connection that never sends makes the
// end of the server wait this long.
constexpr std::chrono::milliseconds kFreshConnectionDrainGrace{2000};

// Reading one request, from its first byte to its end, may take this long
// plus one second for every kRequestReadBytesPerSecond bytes received.  A
// worker held by a slow peer is a worker no other client gets: with every
// worker held by peers that drip a byte a second, the server refuses
// everyone else for this long.  20 s is what busy thread-per-connection
// HTTP servers give a request header, and many times what a live peer needs
// for a request of a few hundred bytes; the allowance keeps a larger request
// alive for as long as it arrives at 500 bytes a second or faster, so a
// request near kMaxMessageBytes still arrives over a slow link.  Without the
// bound a peer that sends part of a request and then nothing, or one byte
// now and then, would hold its worker, and the end of Listen, for as long
// as it likes.
constexpr std::chrono::milliseconds kRequestReadLimit{20000};
constexpr std::uint64_t kRequestReadBytesPerSecond = 500;

// How long sending a reply may make no progress, the peer taking no byte of
// it, before the connection is cut (reset).  A peer that pipelines requests
// and never reads its replies fills its receive window and then the
// server's send buffer, and would hold its worker, and the end of Listen,
// for as long as it keeps the connection open.  Progress of any size starts
// the time again, so a slow reader is never cut, only one that stopped:
// 20 s, the same exposure as kRequestReadLimit gives a peer that stops
// sending, is what busy thread-per-connection servers allow a stalled write
// and far more than a live peer's window stays shut (several TCP
// retransmissions of one segment fit in it).
constexpr std::chrono::milliseconds kSendStallLimit{20000};

// When a connection ends (its last request, "Connection: close", a fault)
// with bytes of the peer still unread, closing it at once would make the
// system answer those bytes with a reset, which drops the replies still on
// their way to the peer.  The server then ends its sending side first and
// reads and discards what the peer sends for at most this long (or until
// the peer ends its own side, or the server stops), so that every reply
// written reaches the peer before the close.  Two seconds are many round
// trips for the peer to see the end of the replies and close, and keep the
// worker only briefly.
constexpr std::chrono::milliseconds kLingeringCloseLimit{2000};
// ... and for at most this many bytes: what a peer can have on its way
// beyond the requests served (its and the server's socket buffers, some
// hundreds of KiB on common systems).  A peer that sends more is not one
// whose replies are worth waiting for (a request cut at kMaxMessageBytes
// among them): its connection then closes with the reset.
constexpr std::size_t kLingeringCloseMaxBytes = 1u << 20;

// While the server is stopping, a request that is still arriving (or a reply
// still being sent) gets at most this much longer: enough for any request already on its way, even
// on a loaded machine, and more than a connection that has sent nothing yet gets
// (kFreshConnectionDrainGrace); Stop is not held up longer by a peer that trickles.
constexpr std::chrono::milliseconds kDrainReadGrace{5000};
static_assert(kDrainReadGrace > kFreshConnectionDrainGrace,
              "a request on its way gets at least a fresh connection's grace");

// SO_SNDBUF and SO_RCVBUF of the listening socket, of every accepted
// connection and of the client calls' connections: the runtime's own
// choice, which it takes from its buffer size, kept at 64 KiB now that the
// buffer is smaller (cmake/GsoapRuntime.cmake).  A request or reply of this
// service fits many times over; a larger request keeps arriving at the
// window this allows.
constexpr int kSocketBufferBytes = 65536;

// How long the accept loop pauses when accept fails for want of resources
// (the process's or the system's descriptors, buffer space, memory): the
// listening socket stays readable while its connections cannot be taken, so
// trying again at once would spin a CPU.  Descriptors come back as
// connections end, usually within milliseconds to seconds; a tenth of a
// second lets the loop notice that soon while costing ten wake-ups a
// second, and connections meanwhile wait in the backlog far within any
// client's connect timeout.  Stop is noticed after the pause at the latest.
constexpr std::chrono::milliseconds kAcceptPauseAfterResourceError{100};

// --- Memory ----------------------------------------------------------------

// Most bytes (counted in size classes, service/memory/block_cache.h) of
// small blocks that one engine context keeps for its next messages.  The
// engine's structures for one request of this contract take about 4 KiB in
// classes; four times that keeps a connection's requests from reaching the
// C library at all, while a request with thousands of attributes leaves no
// more than this behind on its connection (the rest goes back to the C
// library when the next request starts), 4 MiB with 256 connections.
constexpr std::size_t kBlockCacheBytes = 16384;

// Most sets of kept blocks, one per ended connection, that a listening
// context holds for its next connections (service/memory/block_pool.h).
// More than the connections that start at once on a busy server, so that
// one-request connections find blocks waiting; at kBlockCacheBytes each,
// at most 1 MiB per listening context.
constexpr std::size_t kMaxPooledBlockSets = 64;

// --- TLS -------------------------------------------------------------------

// OpenSSL security level of every context: 2 refuses keys and signatures
// weaker than 112 bits of security (RSA below 2048 bits, SHA-1).
constexpr int kTlsSecurityLevel = 2;

// Sessions a server keeps for resumption by session id (TLS 1.2); TLS 1.3
// peers resume with the tickets the server sends instead, which it keeps
// no copy of.  Enough for the clients of a busy server; an old entry makes
// room for a new one.
constexpr long kTlsSessionCacheSize = 4096;

// How long a session may be resumed: clients reconnecting within it skip
// the certificate exchange and the key agreement's signature.
constexpr long kTlsSessionLifetimeSeconds = 300;

// Tickets a TLS 1.3 server sends after a full handshake: one is what a
// client that reconnects needs; OpenSSL's default of two costs a second
// ticket's encryption and bytes on every connection.
constexpr unsigned kTlsTicketsPerHandshake = 1;

}  // namespace service

// --- Settings --------------------------------------------------------------

// Most entries in ALLOW_PEERS.  A list is a handful of networks; the bound
// keeps the check at accept and the work of reading the list small.
constexpr std::size_t kMaxAllowedPeerEntries = 64;

// Longest entry of ALLOW_PEERS, blanks around it not counted: the longest
// address text and "/128".
constexpr std::size_t kMaxAllowedPeerEntryLength = platform::kMaxAddressTextLength + 4;

// --- Stopping --------------------------------------------------------------

// Connect timeout of Stop's wake-up call, in the engine's convention
// (negative: microseconds): 50 milliseconds, ample on the loopback
// interface, so that Stop returns promptly when nothing listens.
constexpr std::int32_t kWakeUpConnectTimeout = -50000;

// Longest wait, in seconds, for sending the wake-up request and for its
// answer.  A bound listening socket with no Listen running takes the
// connection into its backlog and never answers; Stop must not hang there.
constexpr int kWakeUpAnswerTimeoutSeconds = 1;

}  // namespace vornix

#endif  // VORNIX_SERVICE_LIMITS_H
