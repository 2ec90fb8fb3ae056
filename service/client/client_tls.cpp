#include "service/client/client_tls.h"

#include "service/runtime.h"

namespace vornix {
namespace service {

namespace {

// Verify the server and its name; the engine adds SOAP_SSL_CLIENT itself.
constexpr unsigned short kClientTlsFlags = SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION;

void InstallContext(struct soap* soap, TlsContextPtr context) {
    if (soap->ctx != nullptr) SSL_CTX_free(soap->ctx);
    soap->ctx = context.release();  // released by the engine with the context
    soap->ssl_flags = kClientTlsFlags;
}

}  // namespace

int UseDefaultClientTls(struct soap* soap) {
    TlsProblem problem;
    TlsContextPtr context = MakeClientTlsContext(TlsFiles{{"", ""}, {"", ""}, {"", ""}}, &problem);
    if (!context) {
        return soap_set_receiver_error(soap, "TLS error", soap_strdup(soap, problem.reason.c_str()),
                                       SOAP_SSL_ERROR);
    }
    InstallContext(soap, std::move(context));
    return SOAP_OK;
}

bool UseClientTls(struct soap* soap, const TlsFiles& files, TlsProblem* problem) {
    TlsContextPtr context = MakeClientTlsContext(files, problem);
    if (!context) return false;
    InstallContext(soap, std::move(context));
    return true;
}

}  // namespace service
}  // namespace vornix
