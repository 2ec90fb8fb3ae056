// The settings file "Vornix.ini" beside the library: where it is, and the
// [SOAP] settings that Init reads from it, one row per key.
#ifndef VORNIX_HOST_CONFIG_FILE_H
#define VORNIX_HOST_CONFIG_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vornix {

// Name of the settings file.
constexpr const char* kIniFileName = "Vornix.ini";

// The path of fileName in the directory of the library file: the library's
// own path up to and including its last separator, then fileName.  Empty
// when that path is kPathBufferSize characters or longer.  Called once, at
// process attach.  Thread safe.
std::string getFullPathIniFileName(const char* fileName);

// The algorithm behind getFullPathIniFileName, for a module path of
// modulePathLength characters as the platform reported it (a length of
// kPathBufferSize or more means it did not fit).  The directory part ends
// at the last platform::kPathSeparator; without one, only fileName is left.
// Thread safe.
std::string IniPathBesideModule(const char* modulePath, std::size_t modulePathLength,
                                const char* fileName);

// Every [SOAP] key, one row each, in the order in which they are read and
// traced.  A row is the whole of a key: it makes the key's field in
// SoapSettings and its entry in the table that ReadConfigFile and
// SettingsWithinBounds walk (config_file.cpp).  Two kinds of row:
//
//   NUMBER(field, key, default text, lowest, highest, trace format)
//     a std::int32_t, the leading decimal number (LeadingDecimal) of the
//     text; an absent key reads its default text; always traced, the text
//     as read and not the number; Init refuses a value outside
//     [lowest, highest] with 513.
//   TEXT(field, key, trace format)
//     a std::string, the text as read (an address list, a path, ...);
//     optional: absent or empty leaves it empty, which must leave the
//     server as it is without the key; traced only when set.  What the
//     text means is checked where it is used.
//
// PORT has no default: a file without it leaves the server unable to start.
// No number has an upper bound here: a PORT beyond the TCP range fails the
// bind (515), so that GetPortNumber reports the number configured.
#define VORNIX_SOAP_SETTINGS(NUMBER, TEXT)                                         \
  NUMBER(port, "PORT", "", 1, kNoUpperBound, trace_text::kPortFormat)              \
  NUMBER(maxConnections, "MAX_CONNEXION", "100", 1, kNoUpperBound,                 \
         trace_text::kMaxConnectionsFormat)                                        \
  NUMBER(backLog, "BACK_LOG", "100", 1, kNoUpperBound, trace_text::kBackLogFormat) \
  NUMBER(timeout, "TIMEOUT", "10", 1, kNoUpperBound, trace_text::kTimeoutFormat)   \
  TEXT(bindAddress, "BIND_ADDRESS", trace_text::kBindAddressFormat)                \
  TEXT(allowPeers, "ALLOW_PEERS", trace_text::kAllowPeersFormat)

// The [SOAP] settings of one Init: one field per row above, named as the
// row names it (port, maxConnections, backLog, timeout, bindAddress,
// allowPeers).  Numbers start at 0, texts empty.
struct SoapSettings {
#define VORNIX_NUMBER_FIELD(field, ...) std::int32_t field = 0;
#define VORNIX_TEXT_FIELD(field, ...) std::string field;
    VORNIX_SOAP_SETTINGS(VORNIX_NUMBER_FIELD, VORNIX_TEXT_FIELD)
#undef VORNIX_NUMBER_FIELD
#undef VORNIX_TEXT_FIELD
    // A value filled the reading buffer and may have been cut; its field
    // was left as it started.  Init refuses the settings.
    bool valueTooLong = false;
};

// Reads every [SOAP] key of the settings table, in its order, from the file
// at iniPath (read anew on every call; empty: every key takes its default)
// into settings.  Traces "ReadConfigFile()\n", then each number's text as
// read ("PORT = %s \n") and each text that is set.  Numbers are converted
// with LeadingDecimal.  A value of kPathBufferSize - 1 characters or more
// fills the buffer and may have been cut, and a cut value can mean
// something else: it is traced as too long (kValueTooLongFormat) in place
// of its line, never used, and sets valueTooLong.  Throws std::bad_alloc
// when a text cannot be stored; the keys read before it keep their values.
// Called by Init on a host thread.
void ReadConfigFile(const char* iniPath, SoapSettings& settings);

// Whether every number of settings lies within the bounds of its row, and
// every value was read whole.
// Init refuses settings outside them with 513.  Thread safe.
bool SettingsWithinBounds(const SoapSettings& settings);

// The leading decimal number of text: blanks skipped, an optional sign, then
// digits up to the first other character.  No digits give 0.  A value
// beyond the 32-bit range is clamped to its nearest end (as the C runtime's
// conversion does), never wrapped.  Null counts as empty.  Thread safe.
std::int32_t LeadingDecimal(const char* text);

}  // namespace vornix

#endif  // VORNIX_HOST_CONFIG_FILE_H
