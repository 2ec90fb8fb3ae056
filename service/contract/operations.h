// The contract's four operations: the one list that the request switch,
// the skeletons, the client calls and the record declarations are built
// from.  VORNIX_OPERATIONS(X) expands X(name) once per operation, in the
// order the request switch tries them.  Each name gives, by the engine's
// naming scheme:
//
//   ns__<name>, ns__<name>Response     the request and response records
//                                      (service/contract/contract.h)
//   "ns:<name>", "ns:<name>Response"   their elements
//   ns__<name>                         the operation handler
//   soap_serve_ns__<name>              the skeleton that serves it
//   soap_call_ns__<name>               the client call
//
// What differs between operations beyond the name (the request's fields,
// the handler's and the client call's parameters) is written out where it
// is used.
#ifndef VORNIX_SERVICE_CONTRACT_OPERATIONS_H
#define VORNIX_SERVICE_CONTRACT_OPERATIONS_H

#define VORNIX_OPERATIONS(X) \
  X(HelloWorld)              \
  X(AddMessageKOVA)          \
  X(RemoveMessageKOVA)       \
  X(RemoveAllMessagesKOVA)

#endif  // VORNIX_SERVICE_CONTRACT_OPERATIONS_H
