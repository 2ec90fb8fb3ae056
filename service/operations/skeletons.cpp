// The four operation skeletons: read the request record, call the handler,
// send the response record.  They differ only in their records, element
// names and handler, which each operation's traits name; the steps are one
// template.
#include "service/contract/operations.h"
#include "service/engine/message_frame.h"
#include "service/operations/handlers.h"
#include "service/server/reply_sender.h"
#include "service/server/connection_state.h"
#include "service/encoding/serializers.h"
#include "service/operations/skeletons.h"
#include "service/server/server.h"

namespace vornix {
namespace service {

namespace {

// An operation's traits name what its skeleton differs in:
//   Request, Response                 the records
//   kRequestTag, kResponseTag         the element names
//   DefaultRequest, DefaultResponse, GetRequest, MarkResponse, PutResponse
//                                     the records' engine operations
//   Call(soap, request, response)     the handler call

// The Body of a reply: the response record as its element.
template <typename Operation>
class ResponseBody final : public MessageBody {
public:
    explicit ResponseBody(const typename Operation::Response& response) : response_(response) {}
    void Mark(struct soap* soap) const override { Operation::MarkResponse(soap, &response_); }
    int Write(struct soap* soap) const override {
        if (BeginBody(soap) ||
            Operation::PutResponse(soap, &response_, Operation::kResponseTag, "") ||
            soap_body_end_out(soap)) {
            return soap->error;
        }
        return SOAP_OK;
    }

private:
    const typename Operation::Response& response_;
};

// The steps of every skeleton: default both records, read the request
// element (its xsi:type untested) and the rest of the message, call the
// handler, send the reply, close unless kept alive.  Returns SOAP_OK or the
// status of the first step that failed.
template <typename Operation>
int ServeOperation(struct soap* soap) {
    typename Operation::Request request;
    typename Operation::Response response;
    Operation::DefaultResponse(soap, &response);
    Operation::DefaultRequest(soap, &request);
    soap->encodingStyle = "";
    if (Operation::GetRequest(soap, &request, Operation::kRequestTag, "") == nullptr) {
        return soap->error;
    }
    if (soap_body_end_in(soap) || soap_envelope_end_in(soap) || soap_getattachments(soap) ||
        soap_end_recv(soap) || FinishChunkedBody(soap)) {
        return soap->error;
    }
    soap->error = Operation::Call(soap, request, response);
    if (soap->error) return soap->error;
    if (SendMessage(soap, SOAP_OK, ResponseBody<Operation>(response))) return soap->error;
    return soap_closesock(soap);
}

// The traits an operation's name gives: its records, element names and
// the records' engine operations.  Each operation's traits are named
// <name>Operation, so that the skeletons below are built from the list of
// operations.
#define VORNIX_OPERATION_RECORDS(name)                                       \
  using Request = struct ns__##name;                                         \
  using Response = struct ns__##name##Response;                              \
  static constexpr const char* kRequestTag = "ns:" #name;                    \
  static constexpr const char* kResponseTag = "ns:" #name "Response";        \
  static constexpr auto DefaultRequest = soap_default_ns__##name;            \
  static constexpr auto DefaultResponse = soap_default_ns__##name##Response; \
  static constexpr auto GetRequest = soap_get_ns__##name;                    \
  static constexpr auto MarkResponse = soap_serialize_ns__##name##Response;  \
  static constexpr auto PutResponse = soap_put_ns__##name##Response;

struct HelloWorldOperation {
    VORNIX_OPERATION_RECORDS(HelloWorld)
    static int Call(struct soap* soap, Request&, Response& response) {
        return ns__HelloWorld(soap, response.nReturnCode);
    }
};

struct AddMessageKOVAOperation {
    VORNIX_OPERATION_RECORDS(AddMessageKOVA)
    static int Call(struct soap* soap, Request& request, Response& response) {
        return ns__AddMessageKOVA(soap, request.pMsg, response.nReturnCode);
    }
};

struct RemoveMessageKOVAOperation {
    VORNIX_OPERATION_RECORDS(RemoveMessageKOVA)
    static int Call(struct soap* soap, Request& request, Response& response) {
        return ns__RemoveMessageKOVA(soap, request.nMsgId, response.nReturnCode);
    }
};

struct RemoveAllMessagesKOVAOperation {
    VORNIX_OPERATION_RECORDS(RemoveAllMessagesKOVA)
    static int Call(struct soap* soap, Request&, Response& response) {
        return ns__RemoveAllMessagesKOVA(soap, response.nReturnCode);
    }
};

#undef VORNIX_OPERATION_RECORDS

}  // namespace

}  // namespace service
}  // namespace vornix

#define VORNIX_DEFINE_SKELETON(name)                                                \
  int soap_serve_ns__##name(struct soap* soap) {                                    \
    return vornix::service::ServeOperation<vornix::service::name##Operation>(soap); \
  }
VORNIX_OPERATIONS(VORNIX_DEFINE_SKELETON)
#undef VORNIX_DEFINE_SKELETON
