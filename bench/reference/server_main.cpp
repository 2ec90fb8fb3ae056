// vornix_reference_server: the server a gSOAP user would write for the same
// contract, the classic way: keep-alive contexts, one thread per accepted
// connection running the generated serve loop.  Runs until killed.
//
//   vornix_reference_server --port P
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "soapH.h"

namespace {

constexpr int kBacklog = 100;
constexpr int kAcceptTimeoutSeconds = 1;

void ServeConnection(struct soap* copy) {
    soap_serve(copy);
    soap_destroy(copy);
    soap_end(copy);
    soap_free(copy);
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    }
    if (port <= 0) {
        std::fprintf(stderr, "usage: %s --port P\n", argv[0]);
        return 2;
    }
    struct soap* listener = soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE);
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
