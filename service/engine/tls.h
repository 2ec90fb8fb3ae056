// TLS for the engine's contexts, through the runtime's OpenSSL layer: the
// OpenSSL contexts that the server, Stop's wake-up call and the client calls
// use, every one with the same protocol floor, and the handshake of one
// connection driven on a non-blocking socket within a deadline.
//
// The floor every context gets: TLS 1.2 and 1.3 only, OpenSSL security
// level 2 (keys of at least 112 bits of strength: RSA and DH of 2048 bits
// and more, ECC of 224 bits and more, no SHA-1 signatures), no TLS
// compression, no renegotiation.  A system configuration that asks for
// more (a higher level, TLS 1.3 only) keeps it.
//
// Thread safety: the functions are thread safe; an OpenSSL context is
// shared read-only by the connections made from it once it is set up.
#ifndef VORNIX_SERVICE_ENGINE_TLS_H
#define VORNIX_SERVICE_ENGINE_TLS_H

#include <chrono>
#include <memory>
#include <string>

#include "platform/socket_handle.h"

struct ssl_ctx_st;   // SSL_CTX
struct ssl_st;       // SSL
struct x509_st;      // X509
struct evp_pkey_st;  // EVP_PKEY

namespace vornix {
namespace service {

// The TLS library's own start and end, at the library's load and unload.
// A build that carries a private copy of OpenSSL (Vornix.dll links it
// statically: VORNIX_PRIVATE_OPENSSL) starts it without the exit handler
// OpenSSL would leave behind an unloaded library, and cleans it up at
// unload.  A build on the system's OpenSSL (Linux) leaves it to the
// system: other code of the host's process may use it.  Called by the load
// events only.
void StartTlsLibrary();
void StopTlsLibrary();

struct TlsContextFree {
    void operator()(ssl_ctx_st* context) const noexcept;
};
// An owned OpenSSL context.
using TlsContextPtr = std::unique_ptr<ssl_ctx_st, TlsContextFree>;
// A context shared by its holders (OpenSSL counts the references itself).
using SharedTlsContext = std::shared_ptr<ssl_ctx_st>;
SharedTlsContext ShareTlsContext(TlsContextPtr context);

// One file of a TLS set-up: the setting that names it (a [SOAP] key, a
// command-line option) and its path; empty when not given.
struct TlsFile {
    const char* setting;
    std::string path;
};

// The files of one side: its certificate chain and private key (PEM, both
// or neither) and the CAs it trusts to sign the other side's certificate.
struct TlsFiles {
    TlsFile certificate;
    TlsFile key;
    TlsFile authorities;
};

// Why a TLS set-up failed: the setting at fault and the reason (OpenSSL's,
// with the file named).
struct TlsProblem {
    const char* setting = "";
    std::string reason;
};

// An ephemeral key pair and a self-signed certificate for it, made in
// memory and never written anywhere: the identity Stop's wake-up call
// presents to a server that requires client certificates.
class TlsIdentity {
public:
    TlsIdentity() = default;
    ~TlsIdentity();
    TlsIdentity(const TlsIdentity&) = delete;
    TlsIdentity& operator=(const TlsIdentity&) = delete;

    // Makes a fresh P-256 key and its certificate; false, with OpenSSL's
    // reason, when that fails.
    bool Generate(std::string* reason);
    x509_st* certificate() const { return certificate_; }
    evp_pkey_st* key() const { return key_; }

private:
    x509_st* certificate_ = nullptr;
    evp_pkey_st* key_ = nullptr;
};

// A server context: files.certificate and files.key required; with
// files.authorities, every peer must present a certificate that chains to
// one of them, or to trustedPeer when given (the wake-up identity).  Null,
// with *problem set, when a file is missing, unreadable or not PEM, the key
// does not match the certificate, the key is too weak for the security
// level, or the authorities file holds no certificate.
TlsContextPtr MakeServerTlsContext(const TlsFiles& files, const TlsIdentity* trustedPeer,
                                   TlsProblem* problem);

// A client context that verifies the server's certificate against
// files.authorities (the system's CAs when empty) and presents
// files.certificate and files.key when given.  Null, with *problem set,
// when a file cannot be used.
TlsContextPtr MakeClientTlsContext(const TlsFiles& files, TlsProblem* problem);

// The client context of Stop's wake-up call: it presents identity when
// given and does not verify the server (it calls the address the server
// listens on, sends nothing but the liveness call and drops the answer).
TlsContextPtr MakeWakeUpTlsContext(const TlsIdentity* identity, std::string* reason);

// OpenSSL's reason for the latest failure on this thread ("no start line",
// "key values mismatch"), or fallback when it has none; clears its queue.
std::string TakeTlsErrorText(const char* fallback);

// Makes socket the transport of ssl, put into non-blocking mode, and its
// writes sends that raise no SIGPIPE in the host's process when the peer has
// gone (OpenSSL's own socket transport writes with write(2)).  False when
// OpenSSL or the system refuses.
bool AttachTlsSocket(ssl_st* ssl, platform::SocketHandle socket);

enum class TlsHandshakeResult {
    kDone,
    kFailed,          // a protocol error, a refused certificate, or the peer left
    kDeadlinePassed,  // the peer did not finish in time
    kWoken,           // wakeDescriptor became readable first; call again to go on
};

// Runs the handshake of ssl (its accept or connect state already set) on
// socket, which must be non-blocking, until it is done, fails, the deadline
// passes or wakeDescriptor (kNoSocketHandle: none) polls readable.
TlsHandshakeResult DriveTlsHandshake(ssl_st* ssl, platform::SocketHandle socket,
                                     std::chrono::steady_clock::time_point deadline,
                                     platform::SocketHandle wakeDescriptor);

// Why the handshake of ssl failed, for the trace: the peer's certificate
// refused (the verification's reason), or OpenSSL's reason.
std::string TlsHandshakeFailureText(ssl_st* ssl, bool* certificateRefused);

}  // namespace service
}  // namespace vornix

#endif  // VORNIX_SERVICE_ENGINE_TLS_H
