// The diagnostic trace: one sink that every part of the library hands its
// finished texts to.  Where the texts go (nowhere, the debugger output, a
// trace file, or both) is read once at load from the [DEBUG] section of
// Vornix.ini.  The sink adds nothing to a text and never interprets it as a
// format; nothing it does reaches a caller.
#ifndef VORNIX_TRACE_TRACE_H
#define VORNIX_TRACE_TRACE_H

#include <cstdint>

namespace vornix {

// Reads DEBUG_MODE and DEBUG_FILE from settingsPath (the INI path; empty
// leaves the trace off).  Called once, at process attach, before any other
// thread can trace.
void ReadDebugConfig(const char* settingsPath);

// Hands a finished text (its line end included) to the outputs chosen at
// load.  Thread safe: texts from concurrent callers land whole.
void WriteTrace(const char* text);

// Traces format with its single "%s" replaced by value.  Thread safe.
void TraceFormatString(const char* format, const char* value);

// Further formatting operations of the trace interface; each builds its text
// with the usual conversions and hands it to WriteTrace.  Thread safe.
// The library's own texts are fixed or carry one narrow value, so only
// TraceFormatString is called today; these are for texts that carry a
// number or a wide text, as a diagnostic trace added while investigating a
// peer or a host needs, and trace_test.cpp keeps each of them exact.
void TraceWideString(const wchar_t* text);  // "%S"
void TraceFormatWideString(const char* format, const wchar_t* text);
void TraceFormatStringUShort(const char* format, const char* text, std::uint16_t number);
void TraceFormatTwoStrings(const char* format, const char* first, const char* second);
void TraceFormatInt(const char* format, std::int32_t number);
void TraceFormatLong(const char* format, std::int32_t number);
void TraceUByte(std::uint8_t number);   // "%u\n"
void TraceULong(std::uint32_t number);  // "'%lu'\n"
void TraceInt(std::int32_t number);     // "'%d'\n"

}  // namespace vornix

#endif  // VORNIX_TRACE_TRACE_H
