#include "host/tls_settings.h"

#include <utility>

#include "trace/trace_texts.h"

namespace vornix {

namespace {

constexpr const char* kCertificateKey = "TLS_CERTIFICATE_FILE";
constexpr const char* kKeyKey = "TLS_KEY_FILE";
constexpr const char* kClientCaKey = "TLS_CLIENT_CA_FILE";

bool Refuse(const char* key, const std::string& reason, std::string* problem) {
    *problem = std::string(key) + trace_text::kSettingProblem + reason;
    return false;
}

}  // namespace

bool PrepareServerTls(const SoapSettings& settings, ServerTls* tls, std::string* problem) {
    const service::TlsFiles files{{kCertificateKey, settings.tlsCertificateFile},
                                  {kKeyKey, settings.tlsKeyFile},
                                  {kClientCaKey, settings.tlsClientCaFile}};
    const bool certificate = !files.certificate.path.empty();
    const bool key = !files.key.path.empty();
    const bool clientCas = !files.authorities.path.empty();
    if (!certificate && !key && !clientCas) return true;
    if (certificate && !key) return Refuse(kKeyKey, trace_text::kTlsKeyFileMissing, problem);
    if (key && !certificate)
        return Refuse(kCertificateKey, trace_text::kTlsCertificateFileMissing, problem);
    if (!certificate)
        return Refuse(kClientCaKey, trace_text::kTlsClientCaWithoutCertificate, problem);

    service::TlsIdentity wakeUpIdentity;
    std::string reason;
    if (clientCas && !wakeUpIdentity.Generate(&reason))
        return Refuse(kClientCaKey, reason, problem);
    service::TlsProblem failure;
    service::TlsContextPtr server =
        service::MakeServerTlsContext(files, clientCas ? &wakeUpIdentity : nullptr, &failure);
    if (!server) return Refuse(failure.setting, failure.reason, problem);
    service::TlsContextPtr wakeUp =
        service::MakeWakeUpTlsContext(clientCas ? &wakeUpIdentity : nullptr, &reason);
    if (!wakeUp) return Refuse(clientCas ? kClientCaKey : kCertificateKey, reason, problem);

    tls->server = std::move(server);
    tls->wakeUp = service::ShareTlsContext(std::move(wakeUp));
    return true;
}

}  // namespace vornix
