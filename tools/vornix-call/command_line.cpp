#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "priority_names.h"
#include "utf8.h"
#include "wide_text.h"

namespace vornix_call {

namespace {

// A decimal number without sign or blanks, at most max.
std::optional<unsigned long long> ParseUnsigned(const std::string& text, unsigned long long max) {
    // strtoull alone would skip blanks and accept a sign, turning "-1" into a huge number, so
    // anything but digits is refused first.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    // On overflow strtoull returns its largest value and sets errno, which was cleared above for
    // this test.
    if (errno != 0 || value > max) return std::nullopt;
    return value;
}

// The limit passed on is 4294967295, so the narrowing cast loses nothing.
std::optional<std::uint32_t> ParseMessageId(const std::string& text) {
    const auto value = ParseUnsigned(text, std::numeric_limits<std::uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::string CodePointText(char32_t c) {
    char text[16];
    // Pads to at least four digits, such as U+0141; the longest valid code point, U+10FFFF, needs
    // nine bytes with its terminator.
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Reads the arguments one by one; every step either consumes what it needs
// or records the first error.
class Parser {
public:
    // Keeps only a reference, so the arguments must outlive the parser; ParseCommandLine creates
    // and uses it within one expression.
    explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    ParseResult parse() {
        parseGlobalOptions();
        if (failed() || result_.help) return finish();
        if (result_.command.certificateFile.empty() != result_.command.keyFile.empty())
            return fail("--cert and --key go together");
        if (atEnd()) return fail("no command given");
        const std::string name = next();
        if (name == "hello") {
            result_.command.operation = Operation::kHelloWorld;
        } else if (name == "add") {
            result_.command.operation = Operation::kAddMessage;
            parseAddOptions();
        } else if (name == "remove") {
            result_.command.operation = Operation::kRemoveMessage;
            parseRemove();
        } else if (name == "remove-all") {
            result_.command.operation = Operation::kRemoveAllMessages;
        } else {
            return fail("unknown command '" + name + "'");
        }
        if (!failed() && !atEnd()) fail("unexpected argument '" + next() + "'");
        return finish();
    }

private:
    bool atEnd() const { return position_ >= arguments_.size(); }
    // Does no bounds check; callers must test atEnd() first.
    const std::string& next() { return arguments_[position_++]; }
    bool failed() const { return !result_.error.empty(); }

    // Keeps the first error, since later ones may only follow from it. The text must not be empty,
    // because failed() recognises an error by its text. ok is still false here, so the returned
    // copy already reads as a failure.
    ParseResult fail(const std::string& error) {
        if (!failed()) result_.error = error;
        return result_;
    }

    // The one place that sets ok, so every successful parse has to leave through it.
    ParseResult finish() {
        result_.ok = !failed();
        return result_;
    }

    // The value after an option; records an error when there is none.
    std::optional<std::string> value(const std::string& option) {
        if (atEnd()) {
            fail(option + " needs a value");
            return std::nullopt;
        }
        return next();
    }

    void parseGlobalOptions() {
        while (!atEnd() && !failed()) {
            const std::string& option = arguments_[position_];
            if (option == "--help" || option == "-h") {
                result_.help = true;
                return;
            }
            if (option == "--endpoint") {
                ++position_;
                if (auto endpoint = value(option)) setEndpoint(*endpoint);
            } else if (option == "--timeout") {
                ++position_;
                if (auto seconds = value(option)) setTimeout(*seconds);
            } else if (option == "--ca-file" || option == "--cert" || option == "--key") {
                ++position_;
                if (auto path = value(option)) setTlsFile(option, *path);
            } else {
                return;
            }
        }
    }

    void setEndpoint(const std::string& endpoint) {
        // Checks only the length; whether the text is a usable URL shows when the call is made.
        if (endpoint.empty() || endpoint.size() > kMaxEndpointLength) {
            fail("--endpoint must have 1 to " + std::to_string(kMaxEndpointLength) + " characters");
            return;
        }
        result_.command.endpoint = endpoint;
    }

    void setTlsFile(const std::string& option, const std::string& path) {
        if (path.empty()) {
            fail(option + " needs a file name");
            return;
        }
        Command& command = result_.command;
        (option == "--ca-file" ? command.caFile
         : option == "--cert"  ? command.certificateFile
                               : command.keyFile) = path;
    }

    void setTimeout(const std::string& text) {
        const auto seconds = ParseUnsigned(text, kMaxTimeoutSeconds);
        // ParseUnsigned enforces the upper limit but lets zero through, so zero is refused here.
        // What remains, 1 to 86400, fits an int.
        if (!seconds || *seconds == 0) {
            fail("--timeout must be a number of seconds from 1 to " +
                 std::to_string(kMaxTimeoutSeconds));
            return;
        }
        result_.command.timeoutSeconds = static_cast<int>(*seconds);
    }

    // Options may come in any order, and only --id is required. The loop ends at the end of the
    // arguments or at the first error.
    void parseAddOptions() {
        bool haveId = false;
        while (!atEnd() && !failed()) {
            const std::string option = next();
            // The value is fetched before the name is checked, so an unknown option in last place
            // is reported as lacking a value.
            const auto argument = value(option);
            if (!argument) return;
            if (option == "--id") {
                haveId = setId(*argument, "--id");
            } else if (option == "--priority") {
                setPriority(*argument);
            } else if (option == "--text") {
                setText(*argument);
            } else if (option == "--link") {
                setLink(*argument);
            } else {
                fail("unknown option '" + option + "' for add");
            }
        }
        // Without the failed() test nothing would break, as fail() keeps the first error, but a
        // missing id matters only when all options were read.
        if (!failed() && !haveId) fail("add needs --id N");
    }

    void parseRemove() {
        if (atEnd()) {
            fail("remove needs a message number");
            return;
        }
        setId(next(), "remove");
    }

    // Shared by add and remove; where names the place in the error text. The return value lets add
    // remember that an id was given, which the stored number cannot tell because 0 is a valid id.
    bool setId(const std::string& text, const std::string& where) {
        const auto id = ParseMessageId(text);
        if (!id) {
            fail(where + ": '" + text + "' is not a message number (0 to 4294967295)");
            return false;
        }
        result_.command.id = *id;
        return true;
    }

    void setPriority(const std::string& text) {
        const auto priority = vornix_tools::ParsePriority(text);
        if (!priority) {
            fail("--priority: '" + text + "' is neither one of " +
                 vornix_tools::PriorityNameList() + " nor a 32-bit number");
            return;
        }
        result_.command.priority = *priority;
    }

    void setText(const std::string& text) {
        const auto codePoints = vornix_tools::DecodeUtf8(text);
        if (!codePoints) {
            fail("--text is not valid UTF-8");
            return;
        }
        // The wide form depends on the platform: a character above U+FFFF takes two elements where
        // wchar_t has 16 bits.
        result_.command.text = vornix_tools::WideOfCodePoints(*codePoints);
    }

    void setLink(const std::string& text) {
        const auto codePoints = vornix_tools::DecodeUtf8(text);
        if (!codePoints) {
            fail("--link is not valid UTF-8");
            return;
        }
        // Collected in a local string, so a refused character leaves no partial link in the
        // command.
        std::string link;
        for (char32_t c : *codePoints) {
            if (c > kMaxLinkCharacter) {
                fail("--link: character " + CodePointText(c) +
                     " cannot travel in the 8-bit link (only U+0000 to U+00FF)");
                return;
            }
            // Each code point becomes one byte: é arrives as the UTF-8 bytes C3 A9 and is stored
            // as the single byte E9.
            link += static_cast<char>(c);
        }
        result_.command.link = link;
    }

    const std::vector<std::string>& arguments_;
    std::size_t position_ = 0;
    ParseResult result_;
};

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& arguments) {
    return Parser(arguments).parse();
}

std::string UsageText() {
    return std::string(
               "usage: vornix-call [--endpoint URL] [--timeout SECONDS] [--ca-file FILE]\n"
               "                   [--cert FILE --key FILE] COMMAND\n"
               "\n"
               "Calls one operation of a Vornix service and prints its integer result.\n"
               "\n"
               "Commands:\n"
               "  hello                     the liveness call\n"
               "  add --id N [--priority P] [--text TEXT] [--link TEXT]\n"
               "                            add message N; P is one of ") +
           vornix_tools::PriorityNameList() +
           " (also as ns:eLow ...) or a number, eLow by default;\n"
           "                            TEXT is UTF-8; the link takes only characters\n"
           "                            up to U+00FF (Latin-1)\n"
           "  remove N                  remove message N\n"
           "  remove-all                remove every message\n"
           "\n"
           "Options:\n"
           "  --endpoint URL            where to call (default " +
           kDefaultEndpoint +
           ");\n"
           "                            a URL without http:// sends a bare SOAP envelope;\n"
           "                            https:// verifies the server's certificate and name\n"
           "  --ca-file FILE            for https://: the CAs (PEM) the server's certificate\n"
           "                            must chain to (default: the system's CAs)\n"
           "  --cert FILE --key FILE    for https://: the client certificate chain and its\n"
           "                            private key (PEM, not encrypted) to present\n"
           "  --timeout SECONDS         limit for connecting, sending and receiving\n"
           "                            (default " +
           std::to_string(kDefaultTimeoutSeconds) +
           ")\n"
           "\n"
           "Exit status: 0 the service answered (the result is printed), 1 the service\n"
           "answered with a SOAP fault (code and text on stderr), 2 no answer (cannot\n"
           "connect, connection lost, HTTP error, reply not understood), 64 wrong\n"
           "command line.\n";
}

}  // namespace vornix_call
