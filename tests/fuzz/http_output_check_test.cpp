// The fuzz targets' framing check must reject what it exists to catch: a
// fuzz run that cannot fail finds nothing.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/http_output_check.h"

namespace {

// Builds one whole response. Unless announced is given, Content-Length is the true size of body;
// giving it makes the header disagree with the body, as 5 does for the four bytes of "<a/>".
std::string Response(const std::string& body, const char* connection = "keep-alive",
                     std::size_t announced = std::string::npos) {
    const std::size_t length = announced == std::string::npos ? body.size() : announced;
    return "HTTP/1.1 200 OK\r\nServer: gSOAP/2.7\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " +
           std::to_string(length) + "\r\nConnection: " + connection + "\r\n\r\n" + body;
}

struct FramingCase {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string output;
    const char* problem;  // empty: well framed
};

// GoogleTest finds this overload by the argument's type and prints the name in failure messages
// instead of the object's bytes.
void PrintTo(const FramingCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Repeated(const std::string& one, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += one;
    return all;
}

// Responses are numbered from zero in the messages. In BodyLongerThanAnnounced three of four bytes
// are announced, so "<a/" is taken as the body and the left-over ">" is read as the start of
// response 1. The pair of 100 and 101 responses pins the limit as inclusive.
const FramingCase kFramingCases[] = {
    {"Nothing", "", ""},
    {"OneResponse", Response("<a/>"), ""},
    {"ContinueThenResponse", "HTTP/1.1 100 Continue\r\n\r\n" + Response("<a/>", "close"), ""},
    {"AHundredResponses", Repeated(Response("<a/>"), 100), ""},
    {"AHundredAndOne", Repeated(Response("<a/>"), 101), "more responses than requests allowed"},
    {"BodyShorterThanAnnounced", Response("<a/>", "close", 5),
     "a body is shorter than its Content-Length"},
    {"BodyLongerThanAnnounced", Response("<a/>", "keep-alive", 3),
     "response 1 has no HTTP/1.1 status line"},
    {"BytesAfterClose", Response("<a/>", "close") + Response("<b/>"),
     "bytes follow a response that closed the connection"},
    {"NoContentLength", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<a/>",
     "a response has no Content-Length"},
    {"LengthNotANumber", "HTTP/1.1 200 OK\r\nContent-Length: x\r\nConnection: close\r\n\r\n",
     "a Content-Length is not a number"},
    {"NoConnectionLine", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
     "a response has no Connection line"},
    {"HeaderWithoutEnd", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n",
     "a response header has no end"},
    {"OtherVersion", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
     "response 0 has no HTTP/1.1 status line"},
};

class HttpOutputCheck : public ::testing::TestWithParam<FramingCase> {};

// Problem texts are compared whole, so rewording a message in the check means changing the table
// too.
TEST_P(HttpOutputCheck, NamesWhatIsWrongOrNothing) {
    EXPECT_EQ(vornix_fuzz::CheckServerOutput(GetParam().output), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Framing, HttpOutputCheck, ::testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fuzzer runs on Linux only; so does the check that it aborts.
#if !defined(_WIN32)
TEST(HttpOutputCheckDeathTest, BadFramingAbortsSoThatTheFuzzerKeepsTheInput) {
    // The statement runs in a child process, and the pattern is searched for in what that process
    // writes to stderr. Nine bytes are announced for a body of four.
    EXPECT_DEATH(vornix_fuzz::RequireWellFramed(Response("<a/>", "close", 9)),
                 "not well framed: a body is shorter");
}
#endif

}  // namespace
