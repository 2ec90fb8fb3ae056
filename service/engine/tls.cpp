#include "service/engine/tls.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/sockets.h"
#include "service/limits.h"
#include "service/runtime.h"

namespace vornix {
namespace service {

namespace {

using Clock = std::chrono::steady_clock;

// Session id context of the server: resumed sessions must come from this
// service (OpenSSL refuses to resume a verified session without one).
constexpr unsigned char kSessionIdContext[] = "vornix";

// The wake-up identity's certificate: its name, and a validity that no
// server run outlasts (it is trusted only in memory, for one Init).
constexpr const char* kWakeUpCommonName = "Vornix wake-up call";
constexpr long kWakeUpValidityDays = 36500;
constexpr long kWakeUpBackdateSeconds = 3600;  // clocks a little apart
constexpr int kSerialNumberBytes = 16;

// The floor, raised to it where the system's OpenSSL configuration set
// less and kept where it set more.
bool ApplyTlsFloor(SSL_CTX* context) {
    if (SSL_CTX_get_security_level(context) < kTlsSecurityLevel)
        SSL_CTX_set_security_level(context, kTlsSecurityLevel);
    SSL_CTX_set_options(
        context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    const long lowest = SSL_CTX_get_min_proto_version(context);
    return lowest >= TLS1_2_VERSION || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1;
}

TlsContextPtr NewContext(const SSL_METHOD* method, std::string* reason) {
    ERR_clear_error();
    TlsContextPtr context(SSL_CTX_new(method));
    if (!context || !ApplyTlsFloor(context.get())) {
        *reason = TakeTlsErrorText("cannot set up a TLS context");
        context.reset();
    }
    return context;
}

bool Fail(TlsProblem* problem, const TlsFile& file, const std::string& what) {
    problem->setting = file.setting;
    problem->reason = what + " '" + file.path + "': " + TakeTlsErrorText("no reason given");
    return false;
}

// The certificate chain and the private key of one side, checked to match.
bool LoadOwnIdentity(SSL_CTX* context, const TlsFiles& files, TlsProblem* problem) {
    if (SSL_CTX_use_certificate_chain_file(context, files.certificate.path.c_str()) != 1)
        return Fail(problem, files.certificate, "cannot use the certificate chain of");
    if (SSL_CTX_use_PrivateKey_file(context, files.key.path.c_str(), SSL_FILETYPE_PEM) != 1)
        return Fail(problem, files.key, "cannot use the private key of");
    if (SSL_CTX_check_private_key(context) != 1) {
        return Fail(problem, files.key,
                    std::string("the key does not match the certificate of ") +
                        files.certificate.setting + " in");
    }
    return true;
}

// Counts the certificates of a PEM file; -1 when it cannot be read.
int CountCertificates(const std::string& path) {
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (bio == nullptr) return -1;
    int count = 0;
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_free(certificate);
        ++count;
    }
    BIO_free(bio);
    // Reading stops at the end of the file with a "no start line" error.
    ERR_clear_error();
    return count;
}

// The CAs of files.authorities, trusted to sign the other side's chain.
bool LoadAuthorities(SSL_CTX* context, const TlsFile& authorities, TlsProblem* problem) {
    const int count = CountCertificates(authorities.path);
    if (count < 0) {
        ERR_raise(ERR_LIB_SYS, errno);
        return Fail(problem, authorities, "cannot read");
    }
    if (count == 0) {
        problem->setting = authorities.setting;
        problem->reason = "'" + authorities.path + "' holds no PEM certificate";
        return false;
    }
    if (SSL_CTX_load_verify_locations(context, authorities.path.c_str(), nullptr) != 1)
        return Fail(problem, authorities, "cannot use the certificates of");
    return true;
}

// The write of the connections' transport: a send without SIGPIPE, which
// marks a full socket buffer as a write to try again.
int SendWithoutSignal(BIO* bio, const char* bytes, int length) {
    BIO_clear_retry_flags(bio);
    if (length <= 0) return 0;
    const auto socket = static_cast<platform::SocketHandle>(BIO_get_fd(bio, nullptr));
    const long sent = platform::SendOnSocket(socket, bytes, static_cast<std::size_t>(length));
    if (sent < 0 &&
        (platform::LastSocketCallWouldBlock() || platform::LastSocketCallInterrupted())) {
        BIO_set_retry_write(bio);
    }
    return static_cast<int>(sent);
}

// OpenSSL's socket transport with SendWithoutSignal as its write; made at
// its first use and freed with the library's static objects.
class SocketWithoutSignal {
public:
    SocketWithoutSignal() {
        const BIO_METHOD* socket = BIO_s_socket();
        method_ = BIO_meth_new(BIO_TYPE_SOCKET, "socket without SIGPIPE");
        if (method_ == nullptr) return;
        if (BIO_meth_set_write(method_, SendWithoutSignal) != 1 ||
            BIO_meth_set_read(method_, BIO_meth_get_read(socket)) != 1 ||
            BIO_meth_set_ctrl(method_, BIO_meth_get_ctrl(socket)) != 1 ||
            BIO_meth_set_create(method_, BIO_meth_get_create(socket)) != 1 ||
            BIO_meth_set_destroy(method_, BIO_meth_get_destroy(socket)) != 1) {
            BIO_meth_free(method_);
            method_ = nullptr;
        }
    }
    ~SocketWithoutSignal() { BIO_meth_free(method_); }
    SocketWithoutSignal(const SocketWithoutSignal&) = delete;
    SocketWithoutSignal& operator=(const SocketWithoutSignal&) = delete;

    static const BIO_METHOD* Method() {
        static const SocketWithoutSignal transport;
        return transport.method_;
    }

private:
    BIO_METHOD* method_ = nullptr;
};

}  // namespace

bool AttachTlsSocket(ssl_st* ssl, platform::SocketHandle socket) {
    const BIO_METHOD* method = SocketWithoutSignal::Method();
    if (method == nullptr || !platform::SetSocketBlocking(socket, false)) return false;
    BIO* bio = BIO_new(method);
    if (bio == nullptr) return false;
    BIO_set_fd(bio, static_cast<int>(socket), BIO_NOCLOSE);
    SSL_set_bio(ssl, bio, bio);  // ssl owns it from here
    return true;
}

void StartTlsLibrary() {
    // The runtime would otherwise start OpenSSL itself in the first context
    // it makes (soap_ssl_init), TLS or not: that start only seeds OpenSSL's
    // random generator, from /dev/urandom or, on Windows, from stack bytes,
    // which OpenSSL 3 does from the system's own source when it first needs
    // it.  Left out, OpenSSL stays untouched until a TLS setting is used:
    // a server without TLS keeps about 3.5 MiB less resident and its first
    // context costs some 8 million instructions less.
    soap_ssl_noinit();
#ifdef VORNIX_PRIVATE_OPENSSL
    // No configuration file either: the copy's settings are the library's
    // own, not those of an openssl.cnf some other software put on the machine.
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
#endif
}

void StopTlsLibrary() {
#ifdef VORNIX_PRIVATE_OPENSSL
    OPENSSL_cleanup();
#endif
}

void TlsContextFree::operator()(ssl_ctx_st* context) const noexcept {
    SSL_CTX_free(context);
}

SharedTlsContext ShareTlsContext(TlsContextPtr context) {
    return SharedTlsContext(context.release(), TlsContextFree{});
}

TlsIdentity::~TlsIdentity() {
    X509_free(certificate_);
    EVP_PKEY_free(key_);
}

bool TlsIdentity::Generate(std::string* reason) {
    ERR_clear_error();
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    unsigned char serial[kSerialNumberBytes];
    BIGNUM* serialNumber = nullptr;
    bool made = key != nullptr && certificate != nullptr && RAND_bytes(serial, sizeof serial) == 1;
    if (made) {
        serial[0] &= 0x7F;  // a positive serial number
        serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
        X509_NAME* name = X509_get_subject_name(certificate);
        made = serialNumber != nullptr && X509_set_version(certificate, X509_VERSION_3) == 1 &&
               BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(certificate)) != nullptr &&
               X509_gmtime_adj(X509_getm_notBefore(certificate), -kWakeUpBackdateSeconds) &&
               X509_time_adj_ex(X509_getm_notAfter(certificate), kWakeUpValidityDays, 0, nullptr) &&
               X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>(kWakeUpCommonName),
                                          -1, -1, 0) == 1 &&
               X509_set_issuer_name(certificate, name) == 1 &&
               X509_set_pubkey(certificate, key) == 1 &&
               X509_sign(certificate, key, EVP_sha256()) > 0;
    }
    BN_free(serialNumber);
    if (!made) {
        *reason = TakeTlsErrorText("cannot make the wake-up call's certificate");
        X509_free(certificate);
        EVP_PKEY_free(key);
        return false;
    }
    X509_free(certificate_);
    EVP_PKEY_free(key_);
    certificate_ = certificate;
    key_ = key;
    return true;
}

TlsContextPtr MakeServerTlsContext(const TlsFiles& files, const TlsIdentity* trustedPeer,
                                   TlsProblem* problem) {
    problem->setting = files.certificate.setting;
    TlsContextPtr context = NewContext(TLS_server_method(), &problem->reason);
    if (!context) return context;
    SSL_CTX* raw = context.get();
    if (!LoadOwnIdentity(raw, files, problem)) return nullptr;

    // Resumption: sessions by id for TLS 1.2 peers, tickets for all.
    SSL_CTX_set_session_id_context(raw, kSessionIdContext, sizeof kSessionIdContext - 1);
    SSL_CTX_set_session_cache_mode(raw, SSL_SESS_CACHE_SERVER);
    SSL_CTX_sess_set_cache_size(raw, kTlsSessionCacheSize);
    SSL_CTX_set_timeout(raw, kTlsSessionLifetimeSeconds);
    SSL_CTX_set_num_tickets(raw, kTlsTicketsPerHandshake);
    // Records are read whole, header and body in one receive; replies are
    // written by the server's bounded send, which takes what a write
    // accepted and offers the rest again.
    SSL_CTX_set_read_ahead(raw, 1);
    SSL_CTX_set_mode(raw, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    if (!files.authorities.path.empty()) {
        if (!LoadAuthorities(raw, files.authorities, problem)) return nullptr;
        // The names the server asks for: the operator's CAs only.
        STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(files.authorities.path.c_str());
        if (names == nullptr) {
            Fail(problem, files.authorities, "cannot read the names of");
            return nullptr;
        }
        SSL_CTX_set_client_CA_list(raw, names);
        if (trustedPeer != nullptr &&
            X509_STORE_add_cert(SSL_CTX_get_cert_store(raw), trustedPeer->certificate()) != 1) {
            problem->setting = files.authorities.setting;
            problem->reason = TakeTlsErrorText("cannot trust the wake-up call's certificate");
            return nullptr;
        }
        SSL_CTX_set_verify(raw, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    ERR_clear_error();
    return context;
}

TlsContextPtr MakeClientTlsContext(const TlsFiles& files, TlsProblem* problem) {
    problem->setting = files.authorities.setting;
    TlsContextPtr context = NewContext(TLS_client_method(), &problem->reason);
    if (!context) return context;
    SSL_CTX* raw = context.get();
    if (files.authorities.path.empty()) {
        if (SSL_CTX_set_default_verify_paths(raw) != 1) {
            problem->reason = TakeTlsErrorText("cannot read the system's CAs");
            return nullptr;
        }
    } else if (!LoadAuthorities(raw, files.authorities, problem)) {
        return nullptr;
    }
    if (!files.certificate.path.empty() || !files.key.path.empty()) {
        if (!LoadOwnIdentity(raw, files, problem)) return nullptr;
    }
    SSL_CTX_set_verify(raw, SSL_VERIFY_PEER, nullptr);
    ERR_clear_error();
    return context;
}

TlsContextPtr MakeWakeUpTlsContext(const TlsIdentity* identity, std::string* reason) {
    TlsContextPtr context = NewContext(TLS_client_method(), reason);
    if (!context) return context;
    if (identity != nullptr &&
        (SSL_CTX_use_certificate(context.get(), identity->certificate()) != 1 ||
         SSL_CTX_use_PrivateKey(context.get(), identity->key()) != 1)) {
        *reason = TakeTlsErrorText("cannot use the wake-up call's certificate");
        return nullptr;
    }
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    return context;
}

std::string TakeTlsErrorText(const char* fallback) {
    // The first error of the queue is the cause; the later ones say where
    // it surfaced.
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (error == 0) return fallback;
    const char* reason = ERR_reason_error_string(error);
    if (reason != nullptr) return reason;
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return text;
}

TlsHandshakeResult DriveTlsHandshake(ssl_st* ssl, platform::SocketHandle socket,
                                     Clock::time_point deadline,
                                     platform::SocketHandle wakeDescriptor) {
    for (;;) {
        const int done = SSL_do_handshake(ssl);
        if (done == 1) return TlsHandshakeResult::kDone;
        short wanted;
        switch (SSL_get_error(ssl, done)) {
            case SSL_ERROR_WANT_READ:
                wanted = platform::kPollIn;
                break;
            case SSL_ERROR_WANT_WRITE:
                wanted = platform::kPollOut;
                break;
            default:
                return TlsHandshakeResult::kFailed;
        }
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) return TlsHandshakeResult::kDeadlinePassed;
            platform::PollEntry watched[2] = {{socket, wanted, 0},
                                              {wakeDescriptor, platform::kPollIn, 0}};
            const std::size_t count = wakeDescriptor != platform::kNoSocketHandle ? 2 : 1;
            const int ready = platform::PollSockets(
                watched, count, static_cast<int>(std::min<long long>(left, INT_MAX)));
            if (ready < 0 && !platform::LastSocketCallInterrupted())
                return TlsHandshakeResult::kFailed;
            if (ready > 0 && count == 2 && watched[1].revents != 0)
                return TlsHandshakeResult::kWoken;
            if (ready > 0 && watched[0].revents != 0) break;
        }
    }
}

std::string TlsHandshakeFailureText(ssl_st* ssl, bool* certificateRefused) {
    const long verified = SSL_get_verify_result(ssl);
    const unsigned long error = ERR_peek_error();
    *certificateRefused =
        verified != X509_V_OK || (ERR_GET_LIB(error) == ERR_LIB_SSL &&
                                  ERR_GET_REASON(error) == SSL_R_PEER_DID_NOT_RETURN_A_CERTIFICATE);
    if (verified != X509_V_OK) {
        ERR_clear_error();
        return X509_verify_cert_error_string(verified);
    }
    return TakeTlsErrorText("the peer closed the connection");
}

}  // namespace service
}  // namespace vornix
