// The few socket operations the library's own code makes besides the
// engine's (polling a connection, peeking, the drain signal, error texts),
// implemented once for POSIX sockets (platform_posix.cpp) and once for
// Windows sockets (platform_windows.cpp).  Every function is thread safe
// and may be called from any thread.
#ifndef VORNIX_PLATFORM_SOCKETS_H
#define VORNIX_PLATFORM_SOCKETS_H

#include <cstddef>

#include "platform/socket_handle.h"

namespace vornix {
namespace platform {

// One socket watched by PollSockets, and the events asked for and found.
struct PollEntry {
    SocketHandle fd;
    short events;
    short revents;
};
constexpr short kPollIn = 0x1;      // readable (data, or the end of input)
constexpr short kPollOut = 0x2;     // writable
constexpr short kPollError = 0x4;   // only in revents
constexpr short kPollHangUp = 0x8;  // only in revents

// Waits up to timeoutMs (negative: without limit) until one of the entries
// has an event; returns how many have one, 0 on timeout, negative on
// failure (LastSocketCallInterrupted tells whether a signal ended it).
int PollSockets(PollEntry* entries, std::size_t count, int timeoutMs);

// Whether the last failed socket call of this thread was interrupted by a
// signal (and may be repeated).
bool LastSocketCallInterrupted();

// The flags for the engine's sends (soap->socket_flags): a write to a
// connection the peer has reset must not kill the host process with
// SIGPIPE.  Windows raises no SIGPIPE: 0 there.
int SendNoSignalFlags();

// Sends size bytes once, without SIGPIPE; the result of the system's send.
long SendOnSocket(SocketHandle socket, const char* bytes, std::size_t size);
// Sends at most size bytes once without waiting for room in the socket's
// send buffer: the bytes taken (perhaps fewer), or negative, and then
// LastSocketCallWouldBlock tells whether the buffer was full.  POSIX asks
// for that per call (MSG_DONTWAIT); a Windows socket is made non-blocking
// for the call and blocking again after it.  Without SIGPIPE.
long SendWithoutWaiting(SocketHandle socket, const char* bytes, std::size_t size);
// Whether the last failed socket call of this thread would have had to wait.
bool LastSocketCallWouldBlock();
// Receives up to size bytes once; the result of the system's receive.
long ReceiveFromSocket(SocketHandle socket, char* bytes, std::size_t size);
// Looks at the next byte without taking it and without waiting (call it on
// a socket a poll has just found readable: Windows has no per-call "do not
// wait"); negative when the connection has failed.
long PeekSocket(SocketHandle socket);

// Whether shutting down a socket's receiving side wakes a receive blocked on
// it in another thread: on Linux it returns at once, as at the end of input.
// Not relied on for Windows sockets: the server's idle connections keep
// polling there, and the three functions below go unused.
#if defined(_WIN32)
constexpr bool kShutdownWakesBlockedReceive = false;
#else
constexpr bool kShutdownWakesBlockedReceive = true;
#endif

// How long a blocking receive on socket waits before it fails with a
// time-out (SO_RCVTIMEO); milliseconds is positive.
bool SetReceiveTimeout(SocketHandle socket, long milliseconds);

// Ends the socket's receiving side: a blocked receive returns the end of
// input, and so does every later one once the bytes already there are read.
void ShutdownReceiving(SocketHandle socket);

// Ends the socket's sending side: the peer reads the end of input once it
// has read what was sent before.
void ShutdownSending(SocketHandle socket);

// Makes the close of socket end its connection with a reset (SO_LINGER with
// a time of 0), dropping what is still queued for the peer.
void ResetOnClose(SocketHandle socket);

// Whether the last receive of this thread failed because its SO_RCVTIMEO
// passed; the error number of the last failed socket call.
bool LastSocketCallTimedOut();
int LastSocketError();

// Whether an accept failed only because the peer reset or gave up its
// connection before it was accepted: the listening socket itself is sound.
// Windows reports that as WSAECONNRESET; Wine as WSAENOTCONN (the accepted
// connection has no peer address any more).
bool PeerAbortedBeforeAccept(int error);

// Whether an accept failed for want of resources that come back (the
// process's or the system's descriptors, buffer space, memory): the
// listening socket is sound, and accepting may go on once some are free.
// EMFILE, ENFILE, ENOBUFS and ENOMEM; WSAEMFILE and WSAENOBUFS on Windows.
bool AcceptLackedResources(int error);

// Closes socket; kNoSocketHandle does nothing.
void CloseSocketHandle(SocketHandle socket);

// The system's text for an error number (a socket error or a C runtime
// error), in buffer (or a static text).
const char* SystemErrorText(int error, char* buffer, std::size_t size);

// Two connected stream sockets, non-blocking unless blocking is asked for:
// what is sent on one end can be received on the other.  Windows has no
// socketpair: the pair is a loopback TCP connection, made through a
// listener on 127.0.0.1 that is closed again at once.
bool MakeSocketPair(SocketHandle ends[2], bool blocking = false);

// The socket option for a listening socket (soap->bind_flags).  A new Init
// must bind a port whose earlier connections still linger in TIME_WAIT,
// while a port that another live listener holds must fail.  Windows behaves
// so without any option (its SO_REUSEADDR would even let a second listener
// share a live port): 0; Linux needs SO_REUSEADDR for the first and still
// refuses the second with it.
int ListenerBindFlags();

}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_SOCKETS_H
