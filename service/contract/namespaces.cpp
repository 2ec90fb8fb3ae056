// The namespace table every message is written and read with.  The engine
// relies on the positions of the first three rows (envelope, encoding,
// schema instance) and on the name `namespaces`.
#include "service/contract/contract.h"

// clang-format off
SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"ns", "urn:telecomm", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
// clang-format on
