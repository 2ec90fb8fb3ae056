// ReadDebugConfig: the [DEBUG] section, read once at load.
#include <cstring>

#include "platform/platform.h"
#include "trace/trace.h"
#include "trace/trace_settings.h"

namespace vornix {

namespace {

constexpr const char* kDebugSection = "DEBUG";
constexpr const char* kModeKey = "DEBUG_MODE";
constexpr const char* kModeDefault = "NO_DEBUG";
constexpr const char* kFileKey = "DEBUG_FILE";
constexpr const char* kFileDefault = "DebugFile.txt";

static_assert(kTraceFileNameSize >= platform::kPathBufferSize,
              "every value read fits the trace file name");

struct ModeName {
    const char* text;
    TraceMode mode;
};

// Compared whole and case-sensitively, in this order.
constexpr ModeName kModeNames[] = {
    {"DBWIN", kTraceDebugger},
    {"FILE", kTraceFile},
    {"DBWIN_FILE", kTraceDebuggerAndFile},
};

// Zero at load (constant-initialized, trivially destructible), so that a
// text traced before ReadDebugConfig, or during unload, goes nowhere.
TraceSettings currentSettings;

TraceMode ModeNamed(const char* text) {
    for (const ModeName& name : kModeNames) {
        if (std::strcmp(text, name.text) == 0) return name.mode;
    }
    return kTraceOff;
}

}  // namespace

const TraceSettings& CurrentTraceSettings() {
    return currentSettings;
}

void SetTraceSettings(const TraceSettings& settings) {
    currentSettings = settings;
}

void ReadDebugConfig(const char* settingsPath) {
    TraceSettings& settings = currentSettings;
    settings.mode = kTraceOff;
    settings.fileName[0] = '\0';
    if (settingsPath == nullptr || settingsPath[0] == '\0') return;

    char value[platform::kPathBufferSize] = {};
    platform::ReadProfileString(kDebugSection, kModeKey, kModeDefault, value, sizeof value,
                                settingsPath);
    settings.mode = ModeNamed(value);
    // Kept as read: not trimmed further, not checked, not made absolute.  A
    // name that fills the buffer may have been cut into the name of another
    // file: no file is written then.
    const std::size_t length = platform::ReadProfileString(kDebugSection, kFileKey, kFileDefault,
                                                           value, sizeof value, settingsPath);
    if (length + 1 >= sizeof value) value[0] = '\0';
    std::memcpy(settings.fileName, value, std::strlen(value) + 1);
}

}  // namespace vornix
