// The request bytes every benchmark tool sends: SOAP 1.1 envelopes of the
// "urn:telecomm" contract inside HTTP/1.1 POSTs, built once and reused.
// Pure functions; thread safe.
#ifndef VORNIX_BENCH_COMMON_SOAP_REQUESTS_H
#define VORNIX_BENCH_COMMON_SOAP_REQUESTS_H

#include <string>
#include <vector>

namespace vornix_bench {

enum class Operation { kAddMessage, kHelloWorld };

// The envelope of one call, without any HTTP header.
std::string RequestEnvelope(Operation operation);

// The envelope inside a POST to 127.0.0.1:port.  keepAlive false adds
// "Connection: close", so the server closes after its response.
std::string HttpPostRequest(Operation operation, int port, bool keepAlive);

// The body fragment that carries the result code of a reply, as in
// "<nReturnCode>1</nReturnCode>".
std::string ReturnCodeElement(int code);

// What a reply of the RPC/encoded "urn:telecomm" service carries whatever
// its server: the namespace, SOAP encoding on the Body, the response
// element of the operation.  A reference built from a header whose
// directives soapcpp2 did not read would be a literal service without them.
std::vector<std::string> ContractReplyFragments(Operation operation);

// Parses "add" or "hello"; false for anything else.
bool ParseOperation(const std::string& text, Operation* operation);

}  // namespace vornix_bench

#endif  // VORNIX_BENCH_COMMON_SOAP_REQUESTS_H
