// The command line of vornix-call:
//
//   vornix-call [--endpoint URL] [--timeout SECONDS] [--ca-file FILE]
//               [--cert FILE --key FILE] COMMAND
//     hello
//     add --id N [--priority NAME|NUMBER] [--text TEXT] [--link TEXT]
//     remove N
//     remove-all
//
// Arguments are UTF-8.  The text travels as wide characters (code points);
// the link travels as 8-bit characters, so a link with a character above
// U+00FF is refused here rather than changed on the way.
#ifndef VORNIX_CALL_COMMAND_LINE_H
#define VORNIX_CALL_COMMAND_LINE_H

#include <cstdint>
#include <string>
#include <vector>

namespace vornix_call {

// Where calls go when --endpoint is not given.
constexpr char kDefaultEndpoint[] = "http://127.0.0.1:8085/";
// Default limit, in seconds, for connecting, sending and receiving.
constexpr int kDefaultTimeoutSeconds = 10;
// Largest --timeout accepted, in seconds (one day).
constexpr int kMaxTimeoutSeconds = 86400;
// Longest endpoint the client calls take.
constexpr std::size_t kMaxEndpointLength = 255;
// Highest character that the 8-bit link can carry.
constexpr char32_t kMaxLinkCharacter = 0xFF;

enum class Operation { kHelloWorld, kAddMessage, kRemoveMessage, kRemoveAllMessages };

struct Command {
    std::string endpoint = kDefaultEndpoint;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    std::string caFile;  // --ca-file: CAs for the server's certificate (empty: the system's)
    std::string certificateFile;  // --cert: the client certificate chain to present
    std::string keyFile;          // --key: its private key
    Operation operation = Operation::kHelloWorld;
    std::uint32_t id = 0;       // add's --id, remove's N
    std::int32_t priority = 0;  // add's --priority, eLow unless given
    std::wstring text;          // add's --text, as wide_text.h spells code points
    std::string link;           // add's --link, one byte per character
};

struct ParseResult {
    bool ok = false;
    bool help = false;  // --help was asked for; nothing else is set
    std::string error;  // what was wrong, when !ok
    Command command;
};

// Parses the arguments after the program name.  Thread safe.
ParseResult ParseCommandLine(const std::vector<std::string>& arguments);

// The help text.  Thread safe.
std::string UsageText();

}  // namespace vornix_call

#endif  // VORNIX_CALL_COMMAND_LINE_H
