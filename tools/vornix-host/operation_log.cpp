/*
 * Formats operations and notes as text lines and writes them to one stream. Lines are built before
 * the lock is taken, so two threads may write theirs in a slightly different order than their
 * timestamps.
 */
#include "operation_log.h"

#include <chrono>
#include <ctime>

#include "printable_text.h"
#include "priority_names.h"

namespace vornix_host {

std::string DescribeMessage(const StoredMessage& message) {
    return "nId=" + std::to_string(message.id) +
           " priority=" + vornix_tools::PriorityName(message.priority) +
           " text=" + QuotedText(message.text) + " link=" + QuotedLatin1(message.link);
}

std::string CurrentTimeText() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // strftime has only whole seconds, so the rest is taken here: 5123 ms since the epoch leaves
    // 123, printed as ".123Z".
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &seconds);  // Windows' reentrant form, arguments swapped
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // Continues at the terminating zero after the 19 characters of date and time.
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
    return text;
}

void OperationLog::record(const char* operation, const std::string& details, std::int32_t result,
                          const std::string& outcome) {
    std::string line = CurrentTimeText() + " " + operation;
    // Skipped when empty to avoid a double space, as in "hello -> 0 (alive)".
    if (!details.empty()) line += " " + details;
    line += " -> " + std::to_string(result) + " (" + outcome + ")";
    writeLine(line);
}

void OperationLog::note(const std::string& text) {
    writeLine("vornix-host: " + text);
}

void OperationLog::writeLine(const std::string& line) {
    // Held over text, newline and flush, so that lines from different threads do not mix.
    std::lock_guard<std::mutex> lock(mutex_);
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace vornix_host
