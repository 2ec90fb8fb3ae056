#include "host/config_file.h"

#include <cstring>
#include <iterator>
#include <limits>

#include "platform/platform.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {

namespace {

constexpr const char* kSoapSection = "SOAP";

struct SoapSetting {
    const char* key;
    const char* defaultText;
    const char* traceFormat;  // shows the text as read, not the number
};

// In the order of ReadConfigFile's out-parameters.
constexpr SoapSetting kSoapSettings[] = {
    {"PORT", kDefaultPort, trace_text::kPortFormat},
    {"MAX_CONNEXION", kDefaultMaxConnections, trace_text::kMaxConnectionsFormat},
    {"BACK_LOG", kDefaultBackLog, trace_text::kBackLogFormat},
    {"TIMEOUT", kDefaultTimeout, trace_text::kTimeoutFormat},
};

// Reads one [SOAP] value into text (kPathBufferSize bytes).  A value that
// fills the buffer may have been cut, and a cut value can mean something
// else (an allow-list entry "96.0.0.0/32" cut to "96.0.0.0/3" admits an
// eighth of the IPv4 space; a PORT written with thousands of leading zeros
// loses its last digits): it is traced as too long and false is returned,
// never the cut text.
bool ReadSoapValue(const char* iniPath, const char* key, const char* defaultText, char* text) {
    std::memset(text, 0, platform::kPathBufferSize);
    const std::size_t length = platform::ReadProfileString(kSoapSection, key, defaultText, text,
                                                           platform::kPathBufferSize, iniPath);
    if (length + 1 < platform::kPathBufferSize) return true;
    TraceFormatString(trace_text::kValueTooLongFormat, key);
    text[0] = '\0';
    return false;
}

bool IsConversionBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string IniPathBesideModule(const char* modulePath, std::size_t modulePathLength,
                                const char* fileName) {
    if (modulePathLength >= platform::kPathBufferSize) return std::string();
    std::string path;
    if (modulePath != nullptr) path.assign(modulePath, modulePathLength);
    const std::size_t separator = path.find_last_of(platform::kPathSeparator);
    path.erase(separator == std::string::npos ? 0 : separator + 1);
    return path.append(fileName != nullptr ? fileName : "");
}

std::string getFullPathIniFileName(const char* fileName) {
    char modulePath[platform::kPathBufferSize] = {};
    const std::size_t length = platform::LibraryFilePath(modulePath, sizeof modulePath);
    return IniPathBesideModule(modulePath, length, fileName);
}

std::int32_t LeadingDecimal(const char* text) {
    if (text == nullptr) return 0;
    while (IsConversionBlank(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    // Accumulate the magnitude in 64 bits and stop growing once it is past
    // the range: the result is clamped, never wrapped.
    constexpr std::int64_t kLimit =
        static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (*text - '0');
    }
    if (negative) {
        return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min()
                                   : static_cast<std::int32_t>(-magnitude);
    }
    return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max()
                               : static_cast<std::int32_t>(magnitude);
}

void ReadConfigFile(const char* iniPath, std::int32_t& port, std::int32_t& maxConnections,
                    std::int32_t& backLog, std::int32_t& timeout) {
    WriteTrace(trace_text::kReadConfigFile);
    std::int32_t* const values[] = {&port, &maxConnections, &backLog, &timeout};
    static_assert(std::size(values) == std::size(kSoapSettings), "one out-parameter per setting");
    char text[platform::kPathBufferSize];
    for (std::size_t i = 0; i < std::size(kSoapSettings); ++i) {
        const SoapSetting& setting = kSoapSettings[i];
        // A value too long to read whole counts as 0, which Init refuses.
        if (!ReadSoapValue(iniPath, setting.key, setting.defaultText, text)) {
            *values[i] = 0;
            continue;
        }
        *values[i] = LeadingDecimal(text);
        TraceFormatString(setting.traceFormat, text);
    }
}

NetworkSettings ReadNetworkSettings(const char* iniPath) {
    struct OptionalSetting {
        const char* key;
        const char* traceFormat;
        std::string NetworkSettings::*value;
    };
    static constexpr OptionalSetting kOptionalSettings[] = {
        {"BIND_ADDRESS", trace_text::kBindAddressFormat, &NetworkSettings::bindAddress},
        {"ALLOW_PEERS", trace_text::kAllowPeersFormat, &NetworkSettings::allowPeers},
    };
    NetworkSettings settings;
    char text[platform::kPathBufferSize];
    for (const OptionalSetting& setting : kOptionalSettings) {
        if (!ReadSoapValue(iniPath, setting.key, "", text)) {
            settings.valueTooLong = true;
            continue;
        }
        if (text[0] == '\0') continue;
        settings.*setting.value = text;
        TraceFormatString(setting.traceFormat, text);
    }
    return settings;
}

}  // namespace vornix
