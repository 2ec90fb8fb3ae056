// The settings file "Vornix.ini" beside the library: where it is, and the
// [SOAP] settings that Init reads from it.
#ifndef VORNIX_HOST_CONFIG_FILE_H
#define VORNIX_HOST_CONFIG_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vornix {

// Name of the settings file.
constexpr const char* kIniFileName = "Vornix.ini";

// Default texts of the [SOAP] keys.  PORT has none: a file without it leaves
// the server unable to start.
constexpr const char* kDefaultPort = "";
constexpr const char* kDefaultMaxConnections = "100";
constexpr const char* kDefaultBackLog = "100";
constexpr const char* kDefaultTimeout = "10";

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

// Reads PORT, MAX_CONNEXION, BACK_LOG and TIMEOUT, in this order, from
// section [SOAP] of the file at iniPath (read anew on every call; empty:
// every value takes its default), converts each with LeadingDecimal and
// traces each text as read.  Missing values take the defaults above.  A
// value of kPathBufferSize - 1 characters or more may have been cut: it is
// traced as too long (kValueTooLongFormat) and gives 0, which Init refuses.
// Called by Init on a host thread.
void ReadConfigFile(const char* iniPath, std::int32_t& port, std::int32_t& maxConnections,
                    std::int32_t& backLog, std::int32_t& timeout);

// The optional [SOAP] keys, each the text as read; empty when the key is
// absent or empty, which leaves the server as it is without them.
struct NetworkSettings {
    std::string bindAddress;    // BIND_ADDRESS: the address to listen on
    std::string allowPeers;     // ALLOW_PEERS: the peers that are served
    bool valueTooLong = false;  // one of them filled the buffer: Init refuses it
};

// Reads BIND_ADDRESS and ALLOW_PEERS from section [SOAP] of the file at
// iniPath (anew on every call) and traces each that is not empty, as read:
// "BIND_ADDRESS = %s \n", "ALLOW_PEERS = %s \n".  One too long to read whole
// is traced so and sets valueTooLong instead.  Called by Init, right
// after ReadConfigFile, on a host thread.
NetworkSettings ReadNetworkSettings(const char* iniPath);

// The leading decimal number of text: blanks skipped, an optional sign, then
// digits up to the first other character.  No digits give 0.  A value
// beyond the 32-bit range is clamped to its nearest end (as the C runtime's
// conversion does), never wrapped.  Null counts as empty.  Thread safe.
std::int32_t LeadingDecimal(const char* text);

}  // namespace vornix

#endif  // VORNIX_HOST_CONFIG_FILE_H
