// vornix_reference_server: the server a gSOAP user would write for the same
// contract, the classic way: keep-alive contexts, one thread per accepted
// connection running the generated serve loop.  Runs until killed.
//
//   vornix_reference_server --port P
//
// Built a second time on Debian's libgsoapssl++ (WITH_OPENSSL) as
// vornix_reference_tls_server, which speaks HTTPS the way gSOAP's own
// examples set it up (soap_ssl_server_context with a session cache, then
// soap_ssl_accept on the connection's thread):
//
//   vornix_reference_tls_server --port P --key-file KEY_AND_CERTIFICATE.pem
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "soapH.h"

namespace {

constexpr int kBacklog = 100;
constexpr int kAcceptTimeoutSeconds = 1;

void ServeConnection(struct soap* copy) {
#ifdef WITH_OPENSSL
    if (soap_ssl_accept(copy) == SOAP_OK) soap_serve(copy);
#else
    soap_serve(copy);
#endif
    soap_destroy(copy);
    soap_end(copy);
    soap_free(copy);
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    const char* keyFile = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--key-file") == 0) keyFile = argv[i + 1];
    }
#ifdef WITH_OPENSSL
    const bool usable = port > 0 && keyFile != nullptr;
#else
    const bool usable = port > 0 && keyFile == nullptr;
#endif
    if (!usable) {
        std::fprintf(stderr, "usage: %s --port P%s\n", argv[0],
#ifdef WITH_OPENSSL
                     " --key-file KEY_AND_CERTIFICATE.pem"
#else
                     ""
#endif
        );
        return 2;
    }
    struct soap* listener = soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE);
#ifdef WITH_OPENSSL
    // OpenSSL writes with write(2): as gSOAP's documentation says for TLS
    // servers, a peer that has gone must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // TLS 1.2 and 1.3, no client authentication, the session cache on (the
    // session id context is the program's name, as gSOAP's examples do).
    if (soap_ssl_server_context(listener, SOAP_SSL_NO_AUTHENTICATION | SOAP_TLSv1_2 | SOAP_TLSv1_3,
                                keyFile, nullptr, nullptr, nullptr, nullptr, nullptr,
                                argv[0]) != SOAP_OK) {
        soap_print_fault(listener, stderr);
        return 1;
    }
#endif
    listener->accept_timeout = kAcceptTimeoutSeconds;
    listener->bind_flags = SO_REUSEADDR;
    listener->socket_flags = MSG_NOSIGNAL;
    if (!soap_valid_socket(soap_bind(listener, nullptr, port, kBacklog))) {
        soap_print_fault(listener, stderr);
        return 1;
    }
    for (;;) {
        if (!soap_valid_socket(soap_accept(listener))) {
            if (listener->errnum != 0) {
                soap_print_fault(listener, stderr);
                return 1;
            }
            continue;  // accept timed out
        }
        struct soap* copy = soap_copy(listener);
        if (copy == nullptr) {
            soap_force_closesock(listener);
            continue;
        }
        listener->socket = SOAP_INVALID_SOCKET;  // the copy owns the connection now
        std::thread(ServeConnection, copy).detach();
    }
}
