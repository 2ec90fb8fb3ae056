#include "host/config_file.h"

#include <cstring>
#include <limits>

#include "platform/platform.h"
#include "trace/trace.h"
#include "trace/trace_texts.h"

namespace vornix {

namespace {

constexpr const char* kSoapSection = "SOAP";

constexpr std::int32_t kNoUpperBound = std::numeric_limits<std::int32_t>::max();

enum class SettingKind { kNumber, kText };

// One row of VORNIX_SOAP_SETTINGS, as the reader walks it.
struct SettingRow {
    const char* key;
    SettingKind kind;
    const char* defaultText;  // read when the key is absent
    std::int32_t lowest;      // numbers only
    std::int32_t highest;     // numbers only
    const char* traceFormat;  // its one "%s" shows the text as read
    std::int32_t SoapSettings::*number;
    std::string SoapSettings::*text;
};

constexpr SettingRow NumberRow(const char* key, const char* defaultText, std::int32_t lowest,
                               std::int32_t highest, const char* traceFormat,
                               std::int32_t SoapSettings::*field) {
    return {key, SettingKind::kNumber, defaultText, lowest, highest, traceFormat, field, nullptr};
}

constexpr SettingRow TextRow(const char* key, const char* traceFormat,
                             std::string SoapSettings::*field) {
    return {key, SettingKind::kText, "", 0, 0, traceFormat, nullptr, field};
}

#define VORNIX_NUMBER_ROW(field, key, defaultText, lowest, highest, traceFormat) \
  NumberRow(key, defaultText, lowest, highest, traceFormat, &SoapSettings::field),
#define VORNIX_TEXT_ROW(field, key, traceFormat) TextRow(key, traceFormat, &SoapSettings::field),
constexpr SettingRow kSettings[] = {VORNIX_SOAP_SETTINGS(VORNIX_NUMBER_ROW, VORNIX_TEXT_ROW)};
#undef VORNIX_NUMBER_ROW
#undef VORNIX_TEXT_ROW

// Spelled out instead of calling isspace, so the result does not depend on the locale and a
// negative char is harmless.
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
    // Keeps the separator itself, so fileName can be appended directly. With '/' as separator,
    // "/opt/lib/a.so" has its last one at index 8, and erasing from 9 leaves "/opt/lib/".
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
        // At most one step goes past kLimit, so magnitude never exceeds 21474836489. Further
        // digits are consumed without changing it.
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (*text - '0');
    }
    if (negative) {
        // The test comes before the narrowing cast, which therefore only sees values that fit.
        // "-2147483648" reaches kLimit exactly and gives the minimum, while "4294967296" without a
        // sign gives 2147483647.
        return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min()
                                   : static_cast<std::int32_t>(-magnitude);
    }
    return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max()
                               : static_cast<std::int32_t>(magnitude);
}

void ReadConfigFile(const char* iniPath, SoapSettings& settings) {
    WriteTrace(trace_text::kReadConfigFile);
    char text[platform::kPathBufferSize];
    for (const SettingRow& row : kSettings) {
        std::memset(text, 0, sizeof text);
        const std::size_t length = platform::ReadProfileString(
            kSoapSection, row.key, row.defaultText, text, sizeof text, iniPath);
        // A value that fills the buffer may have been cut, and a cut value
        // can mean something else (an allow-list entry "96.0.0.0/32" cut to
        // "96.0.0.0/3" admits an eighth of the IPv4 space; a PORT written
        // with thousands of leading zeros loses its last digits).
        if (length + 1 >= sizeof text) {
            TraceFormatString(trace_text::kValueTooLongFormat, row.key);
            settings.valueTooLong = true;
            continue;
        }
        if (row.kind == SettingKind::kNumber) {
            settings.*row.number = LeadingDecimal(text);
        } else {
            if (text[0] == '\0') continue;
            settings.*row.text = text;
        }
        TraceFormatString(row.traceFormat, text);
    }
}

bool SettingsWithinBounds(const SoapSettings& settings) {
    if (settings.valueTooLong) return false;
    for (const SettingRow& row : kSettings) {
        if (row.kind != SettingKind::kNumber) continue;
        const std::int32_t value = settings.*row.number;
        if (value < row.lowest || value > row.highest) return false;
    }
    return true;
}

}  // namespace vornix
