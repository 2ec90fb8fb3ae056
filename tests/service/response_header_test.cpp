// The reply's HTTP header written as one text against the same lines
// handed one by one to the engine's line writer: the same bytes for every
// status line, content type, length and connection line the server writes.
#include <gtest/gtest.h>
#include <stdsoap2.h>

#include <string>

#include "service/engine/engine_context.h"
#include "service/engine/engine_defaults.h"
#include "service/server/http_response.h"

namespace {

struct HeaderCase {
    const char* name;
    int status;
    short version;
    bool senderFault;
    bool dime;
    short keepAlive;
    ULONG64 count;
};

int Capture(struct soap* soap, const char* bytes, std::size_t length) {
    static_cast<std::string*>(soap->user)->append(bytes, length);
    return SOAP_OK;
}

// The engine's line writer behind a hook of another address, so that the
// header goes out line by line.
int WriteLineByLine(struct soap* soap, const char* key, const char* value) {
    return vornix::service::EngineHeaderLineWriter()(soap, key, value);
}

std::string Header(const HeaderCase& c, bool lineByLine) {
    vornix::EngineContextPtr soap(soap_new());
    if (!soap) return "no context";
    std::string output;
    soap->user = &output;
    soap->fsend = Capture;
    if (lineByLine) soap->fposthdr = WriteLineByLine;
    soap_set_version(soap.get(), c.version);
    if (c.status != SOAP_OK) {
        if (c.senderFault)
            soap_sender_fault(soap.get(), "refused", nullptr);
        else
            soap_receiver_fault(soap.get(), "failed", nullptr);
    }
    soap->keep_alive = c.keepAlive;
    if (soap_begin_send(soap.get()) != SOAP_OK) return "begin failed";
    if (c.dime) soap->mode |= SOAP_ENC_DIME;
    const int status = vornix::service::WriteResponseHeader(soap.get(), c.status, c.count);
    return "status " + std::to_string(status) + ", keep-alive " + std::to_string(soap->keep_alive) +
           ", wrote [" + output + "]";
}

class ResponseHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ResponseHeader, IsWhatTheEnginesLineWriterWrites) {
    const std::string whole = Header(GetParam(), false);
    EXPECT_EQ(whole, Header(GetParam(), true));
    EXPECT_NE(whole.find("\r\n\r\n"), std::string::npos) << whole;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ResponseHeader,
    ::testing::Values(HeaderCase{"Soap11KeptAlive", SOAP_OK, 1, false, false, 1, 412},
                      HeaderCase{"Soap11Closing", SOAP_OK, 1, false, false, 0, 0},
                      HeaderCase{"Soap12", SOAP_OK, 2, false, false, 1, 18446744073709551615ull},
                      HeaderCase{"Dime", SOAP_OK, 1, false, true, 1, 1024},
                      HeaderCase{"Soap11Fault", SOAP_TAG_MISMATCH, 1, true, false, 0, 600},
                      HeaderCase{"Soap12SenderFault", SOAP_TAG_MISMATCH, 2, true, false, 0, 600},
                      HeaderCase{"Soap12ReceiverFault", SOAP_EOM, 2, false, false, 0, 600}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

}  // namespace
