// DIME attachments that follow the SOAP record of a request or reply.  No
// type of the contract takes attachments, so they are read and dropped
// without being stored.
#include "service/encoding/serializers.h"

namespace {

// DIME records are padded to a multiple of this many bytes.
constexpr ULONG64 kDimeAlignment = 4;

ULONG64 PaddedSize(ULONG64 size) {
    return (size + kDimeAlignment - 1) & ~(kDimeAlignment - 1);
}

// Passes over the rest of the SOAP record: its remaining chunks and the
// fill bytes after them.
int SkipRestOfSoapRecord(struct soap* soap) {
    if (soap->dime.buflen || soap->dime.chunksize) {
        do {
            if (static_cast<int>(soap_get1(soap)) == EOF) return soap->error = SOAP_EOF;
        } while (soap->dime.buflen || soap->dime.chunksize);
        if (soap_move(soap, PaddedSize(soap->dime.size) - soap->dime.size))
            return soap->error = SOAP_EOF;
        return SOAP_OK;
    }
    if (soap_move(soap, PaddedSize(soap->dime.size) - soap_tell(soap)))
        return soap->error = SOAP_EOF;
    return SOAP_OK;
}

}  // namespace

int soap_getattachments(struct soap* soap) {
    if (!(soap->mode & SOAP_ENC_DIME)) return SOAP_OK;
    if (SkipRestOfSoapRecord(soap)) return soap->error;
    // Reading the last record's header clears the DIME flag.
    while (soap->mode & SOAP_ENC_DIME) {
        if (soap_getdimehdr(soap)) return soap->error;
        if (soap_move(soap, PaddedSize(soap->dime.size))) return soap->error = SOAP_EOF;
    }
    return SOAP_OK;
}
