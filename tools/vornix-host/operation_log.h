// The host's record of what it did: one line per operation on standard
// output, "<UTC time> <operation> [details] -> <result> (<outcome>)", for
// example
//   2026-01-05T09:14:02.117Z add nId=17 priority=eHigh text="Door open" link="page3" -> 0 (stored)
#ifndef VORNIX_HOST_OPERATION_LOG_H
#define VORNIX_HOST_OPERATION_LOG_H

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "message_board.h"

namespace vornix_host {

// "nId=17 priority=eHigh text=\"...\" link=\"...\"".  Thread safe.
std::string DescribeMessage(const StoredMessage& message);

// The current time as "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC).  Thread safe.
std::string CurrentTimeText();

class OperationLog {
public:
    // Lines go to out, which must outlive the log.
    explicit OperationLog(std::FILE* out) : out_(out) {}

    // Writes one line and flushes it.  details may be empty.  Thread safe:
    // lines from different threads never mix.
    void record(const char* operation, const std::string& details, std::int32_t result,
                const std::string& outcome);
    // Writes a note of the host itself ("vornix-host: ..."), flushed.
    // Thread safe.
    void note(const std::string& text);

private:
    void writeLine(const std::string& line);

    std::mutex mutex_;
    std::FILE* out_;
};

}  // namespace vornix_host

#endif  // VORNIX_HOST_OPERATION_LOG_H
