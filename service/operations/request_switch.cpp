// The request switch: the engine's soap_serve_request, which the serve loop
// (service/server/serve_loop.cpp) calls once the Body's start tag has been
// read.  It runs the skeleton that the list of operations names for the
// Body's first element, or returns SOAP_NO_METHOD.
#include "service/contract/operations.h"
#include "service/operations/skeletons.h"
#include "service/runtime.h"

namespace {

// The operations by request element, tried in this order.
struct Operation {
    const char* requestTag;
    int (*serve)(struct soap*);
};
#define VORNIX_OPERATION_ENTRY(name) {"ns:" #name, soap_serve_ns__##name},
constexpr Operation kOperations[] = {VORNIX_OPERATIONS(VORNIX_OPERATION_ENTRY)};
#undef VORNIX_OPERATION_ENTRY

}  // namespace

int soap_serve_request(struct soap* soap) {
    // A Body without an element (SOAP_NO_TAG) is the not-implemented fault
    // below; any other failure to read the element's start tag (a duplicate
    // attribute, the end of input) is that failure, before any operation
    // could read the request from a half-read tag.
    const int peeked = soap_peek_element(soap);
    if (peeked != SOAP_OK && peeked != SOAP_NO_TAG) return soap->error = peeked;
    for (const auto& operation : kOperations) {
        if (!soap_match_tag(soap, soap->tag, operation.requestTag)) return operation.serve(soap);
    }
    return soap->error = SOAP_NO_METHOD;
}
