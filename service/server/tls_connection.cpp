#include "service/server/tls_connection.h"

#include <algorithm>
#include <climits>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "platform/sockets.h"
#include "service/server/connection_state.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {
namespace service {

namespace {

using Clock = std::chrono::steady_clock;

// How long a receive that OpenSSL wants to write for (a TLS 1.3 key update
// answered) waits for the socket at a time.
constexpr int kWriteWaitMs = 100;

// The receive hook of a TLS connection under the request's rules: the
// engine asks for the next bytes, and a record that has not fully arrived
// is waited for within the request read limit.
size_t ReceiveTlsBytes(struct soap* soap, char* buffer, size_t length) {
    const int wanted = static_cast<int>(std::min<size_t>(length, INT_MAX));
    for (;;) {
        ERR_clear_error();
        const int received = SSL_read(soap->ssl, buffer, wanted);
        if (received > 0) return static_cast<size_t>(received);
        switch (SSL_get_error(soap->ssl, received)) {
            case SSL_ERROR_WANT_READ:
                if (!ConnectionStateOf(soap)->input.AwaitMoreBytes(soap)) return 0;
                break;
            case SSL_ERROR_WANT_WRITE: {
                platform::PollEntry writable{soap->socket, platform::kPollOut, 0};
                if (platform::PollSockets(&writable, 1, kWriteWaitMs) < 0 &&
                    !platform::LastSocketCallInterrupted())
                    return 0;
                break;
            }
            case SSL_ERROR_ZERO_RETURN:  // the peer's close_notify: the end of input
                return 0;
            default:
                soap->errnum = platform::LastSocketError();
                ERR_clear_error();
                return 0;
        }
    }
}

// The close hook of a TLS connection: the peer is told (close_notify,
// sent without waiting for the peer's own), then the socket is closed as
// any other.  The engine's own TLS close would wait up to five seconds for
// the peer's close_notify, holding the worker.
int CloseTlsConnection(struct soap* soap) {
    if (soap->ssl != nullptr) {
        if (SSL_is_init_finished(soap->ssl)) (void)SSL_shutdown(soap->ssl);
        SSL_free(soap->ssl);
        soap->ssl = nullptr;
        ERR_clear_error();
    }
    const ConnectionState* state = ConnectionStateOf(soap);
    return state != nullptr && state->originalClose != nullptr ? state->originalClose(soap)
                                                               : SOAP_OK;
}

void TraceHandshakeFailure(struct soap* soap, SSL* ssl, TlsHandshakeResult result, bool stopping) {
    const char* peer = soap->host[0] != '\0' ? soap->host : "an unknown peer";
    if (result == TlsHandshakeResult::kDeadlinePassed) {
        TraceFormatTwoStrings(
            trace_text::kTlsHandshakeFailedFormat, peer,
            stopping ? trace_text::kTlsHandshakeStopped : trace_text::kTlsHandshakeTooSlow);
        return;
    }
    bool certificateRefused = false;
    const std::string reason = TlsHandshakeFailureText(ssl, &certificateRefused);
    TraceFormatTwoStrings(certificateRefused ? trace_text::kTlsCertificateRefusedFormat
                                             : trace_text::kTlsHandshakeFailedFormat,
                          peer, reason.c_str());
}

}  // namespace

void ConfigureServerTls(struct soap* soap, TlsContextPtr context) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (state != nullptr && state->originalClose == nullptr) {
        state->originalClose = soap->fclose;
        soap->fclose = CloseTlsConnection;
    }
    if (soap->ctx != nullptr) SSL_CTX_free(soap->ctx);
    soap->ctx = context.release();
}

bool StartTlsSession(struct soap* soap) {
    ConnectionState* state = ConnectionStateOf(soap);
    if (soap->ctx == nullptr || soap->ssl != nullptr || state == nullptr) return true;
    SSL* ssl = SSL_new(soap->ctx);
    bool done = false;
    bool stopping = false;
    TlsHandshakeResult result = TlsHandshakeResult::kFailed;
    if (ssl != nullptr && AttachTlsSocket(ssl, soap->socket)) {
        SSL_set_accept_state(ssl);
        // Bounded like a slow request; a stopping server gives the
        // handshake a fresh connection's grace (Stop's own call among them).
        Clock::time_point deadline = Clock::now() + state->input.settings().readLimit;
        platform::SocketHandle wake = state->input.settings().drain != nullptr
                                          ? state->input.settings().drain->waitDescriptor()
                                          : platform::kNoSocketHandle;
        for (;;) {
            result = DriveTlsHandshake(ssl, soap->socket, deadline, wake);
            if (result != TlsHandshakeResult::kWoken) break;
            stopping = true;
            deadline = std::min(deadline, Clock::now() + kFreshConnectionDrainGrace);
            wake = platform::kNoSocketHandle;
        }
        done = result == TlsHandshakeResult::kDone;
    }
    if (done) {
        soap->ssl = ssl;
        state->input.settings().receive = ReceiveTlsBytes;
        return true;
    }
    if (ssl != nullptr) TraceHandshakeFailure(soap, ssl, result, stopping);
    SSL_free(ssl);
    ERR_clear_error();
    soap->keep_alive = 0;
    (void)soap_closesock(soap);
    return false;
}

long SendTlsWithoutWaiting(struct soap* soap, const char* bytes, std::size_t length, bool* full) {
    ERR_clear_error();
    const int sent =
        SSL_write(soap->ssl, bytes, static_cast<int>(std::min<std::size_t>(length, INT_MAX)));
    if (sent > 0) return sent;
    const int error = SSL_get_error(soap->ssl, sent);
    *full = error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ;
    ERR_clear_error();
    return -1;
}

bool TlsBytesPending(struct soap* soap) {
    // Decrypted bytes not yet taken, and records read ahead, not yet decrypted.
    return soap->ssl != nullptr && SSL_has_pending(soap->ssl) == 1;
}

}  // namespace service
}  // namespace vornix
