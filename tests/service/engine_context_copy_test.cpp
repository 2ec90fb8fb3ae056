// The connection's copy of the listening context: CopyEngineContext makes
// the same context as the runtime's soap_copy, byte for byte, but for the
// free parts of the scratch arrays (the I/O buffer, the texts), which it
// leaves alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "service/engine/engine_context.h"
#include "service/runtime.h"
#include "service/server/listening_context.h"
#include "tests/support/test_server.h"

namespace vornix {
namespace {

// Compares two copies of one marked context, the runtime's and CopyEngineContext's. The test fills
// the origin with values that stand out, takes both copies, and turns each into a byte image in
// which the parts that may differ are zeroed. This offset carries a field's place in the live
// context over to the image, so the context itself is not altered. What the images leave out, the
// namespace table and the plug-in list, is walked row by row by the two ExpectSame functions. Both
// copies must be taken before the origin's markers are removed.
std::size_t OffsetOf(const struct soap* soap, const void* field) {
    return static_cast<std::size_t>(static_cast<const char*>(field) -
                                    reinterpret_cast<const char*>(soap));
}

// The bytes of a copy that must equal the other copy's: all of them but
// its own allocations (the namespace table, the plug-in records) and the
// free part of the scratch arrays: the I/O buffer beyond heldBytes, each
// text array beyond its text.
std::vector<unsigned char> ComparedBytes(const struct soap* copy, std::size_t heldBytes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(copy);
    // The whole object is taken, padding included, so a byte that one copy sets and the other
    // leaves alone shows up wherever it lies.
    std::vector<unsigned char> image(bytes, bytes + sizeof(struct soap));
    auto clear = [&](const void* field, std::size_t size) {
        std::memset(image.data() + OffsetOf(copy, field), 0, size);
    };
    auto clearAfterText = [&](const char* text, std::size_t size) {
        // strnlen gives size when there is no terminator; the test below then clears nothing and
        // the full array is compared. For "ns:HelloWorld" used is 13: bytes 0 to 13, terminator
        // included, stay, and clearing starts at byte 14.
        const std::size_t used = strnlen(text, size);
        if (used + 1 < size) clear(text + used + 1, size - used - 1);
    };
    // These two pointers differ by nature, as each copy has its own allocations. Their contents
    // are checked by ExpectSameNamespaceTables and ExpectSamePlugins.
    clear(&copy->local_namespaces, sizeof copy->local_namespaces);
    clear(&copy->plugins, sizeof copy->plugins);
    clear(copy->buf + heldBytes, sizeof copy->buf - heldBytes);
    for (const char* text :
         {copy->session_host, copy->tag, copy->id, copy->href, copy->type, copy->arrayType,
          copy->arraySize, copy->arrayOffset, copy->endpoint, copy->path, copy->host}) {
        // The loop holds plain pointers, so sizeof cannot give the array's length. An array added
        // to the list must be SOAP_TAGLEN long, or the clearing would reach into the next field.
        clearAfterText(text, SOAP_TAGLEN);
    }
    clearAfterText(copy->msgbuf, sizeof copy->msgbuf);
    clearAfterText(copy->tmpbuf, sizeof copy->tmpbuf);
    return image;
}

void ExpectSameNamespaceTables(const struct Namespace* first, const struct Namespace* second) {
    ASSERT_EQ(first == nullptr, second == nullptr);
    if (first == nullptr) return;
    // Equal contents are not enough: the copies must not share one table, as each context stores
    // peer namespaces in its own rows.
    EXPECT_NE(first, second);
    for (; first->id != nullptr; ++first, ++second) {
        // EXPECT_EQ on character pointers compares addresses, so the rows must point to the same
        // strings and not to equal duplicates.
        EXPECT_EQ(first->id, second->id);
        EXPECT_EQ(first->ns, second->ns);
        EXPECT_EQ(first->in, second->in);
        EXPECT_EQ(first->out, nullptr);
        EXPECT_EQ(second->out, nullptr);
    }
    // The loop ends with the first table; this makes the second end at the same row.
    EXPECT_EQ(second->id, nullptr);
}

void ExpectSamePlugins(const struct soap* first, const struct soap* second,
                       const struct soap* origin) {
    const struct soap_plugin* a = first->plugins;
    const struct soap_plugin* b = second->plugins;
    const struct soap_plugin* o = origin->plugins;
    std::vector<const struct soap_plugin*> originOrder;
    // Inserting at the front turns an origin list A, B, C into C, B, A, the order expected in both
    // copies.
    for (; o != nullptr; o = o->next)
        originOrder.insert(originOrder.begin(), o);  // copies reverse it
    std::size_t index = 0;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next, ++index) {
        // Must be fatal, since the next line indexes originOrder; a copy with more records than
        // the origin stops here.
        ASSERT_LT(index, originOrder.size());
        EXPECT_EQ(a->id, originOrder[index]->id);
        EXPECT_EQ(b->id, a->id);
        EXPECT_EQ(b->fcopy, a->fcopy);
        EXPECT_EQ(b->fdelete, a->fdelete);
        EXPECT_NE(a->data, nullptr);
        EXPECT_NE(b->data, nullptr);
        // Only a plug-in with a copy hook has to give each context data of its own; without one,
        // the data may be shared.
        if (a->fcopy != nullptr) {
            EXPECT_NE(a->data, b->data);  // each its own
        }
    }
    // The loop stops at the shorter list without a failure, so these three checks are what catches
    // a missing record.
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(index, originOrder.size());
}

// A value that stands out in a pointer field; never dereferenced, and taken
// out of the origin again before it is released.
template <typename T>
T* Marked(int n) {
    // Marked(1) is 0x1010 and Marked(18) is 0x1120. Each number gives another address, so two
    // fields mixed up by the copy differ as well as a field wrongly kept.
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(0x1000 + 16 * n));
}

TEST(CopyEngineContext, MakesTheContextSoapCopyMakesButForTheScratchArraysFreeParts) {
    EngineContextPtr origin =
        service::NewListeningContext(5, &vornix_test::TestCallbacks(), nullptr);
    ASSERT_TRUE(origin);
    struct soap* soap = origin.get();
    // Bytes held in the buffer, to read and to send; state that a copy must
    // not take over, each field marked.
    std::memcpy(soap->buf, "0123456789abcdef", 16);
    // Texts in the scratch arrays.
    std::strcpy(soap->msgbuf, "POST /soap HTTP/1.1");
    std::strcpy(soap->tmpbuf, "text/xml");
    std::strcpy(soap->tag, "ns:HelloWorld");
    std::strcpy(soap->id, "_1");
    std::strcpy(soap->href, "#_2");
    std::strcpy(soap->type, "xsd:string");
    std::strcpy(soap->arrayType, "xsd:int[2]");
    std::strcpy(soap->arraySize, "2");
    std::strcpy(soap->arrayOffset, "[0]");
    std::strcpy(soap->endpoint, "http://127.0.0.1:8080/soap");
    std::strcpy(soap->path, "/soap");
    std::strcpy(soap->host, "127.0.0.1");
    // Three different marks, 3, 10 and 16, show which one a copy took. The largest, 16, is also
    // the length of the bytes put in the buffer and the heldBytes given to ComparedBytes.
    soap->bufidx = 3;
    soap->buflen = 10;
    soap->chunkbuflen = 16;
    soap->socket = 12345;
    soap->error = SOAP_EOF;
    soap->bearer = Marked<const char>(1);
    soap->userid = Marked<const char>(2);
    soap->passwd = Marked<const char>(3);
    soap->nlist = Marked<struct soap_nlist>(4);
    soap->blist = Marked<struct soap_blist>(5);
    soap->clist = Marked<struct soap_clist>(6);
    soap->alist = Marked<void>(7);
    soap->attributes = Marked<struct soap_attribute>(8);
    soap->labbuf = Marked<char>(9);
    soap->lablen = 99;
    soap->labidx = 98;
    soap->bio = Marked<BIO>(10);
    soap->ssl = Marked<SSL>(11);
    soap->session = Marked<SSL_SESSION>(12);
    std::strcpy(soap->session_host, "host");
    // Differs from the 443 expected in the copy, so that the reset can be seen.
    soap->session_port = 8443;
    soap->iht[0] = Marked<struct soap_ilist>(13);
    soap->pht[1] = Marked<struct soap_plist>(14);
    soap->pblk = Marked<struct soap_pblk>(15);
    soap->pidx = 7;
    soap->header = Marked<struct SOAP_ENV__Header>(16);
    soap->fault = Marked<struct SOAP_ENV__Fault>(17);
    soap->action = Marked<char>(18);

    struct soap* runtimes = soap_copy(soap);
    struct soap* ours = CopyEngineContext(soap);
    ASSERT_NE(runtimes, nullptr);
    ASSERT_NE(ours, nullptr);

    // Both images are sizeof(struct soap) long, so the loop below needs to test only one length.
    const std::vector<unsigned char> expected = ComparedBytes(runtimes, 16);
    const std::vector<unsigned char> made = ComparedBytes(ours, 16);
    std::size_t differs = 0;
    while (differs < expected.size() && expected[differs] == made[differs])
        ++differs;
    // Reports one offset, to be looked up in the layout of struct soap, where comparing the
    // vectors directly would print their bytes.
    EXPECT_EQ(differs, expected.size()) << "first differing byte at offset " << differs;
    // From here on the results are stated outright, so that they do not rest on the two copies
    // agreeing alone.
    EXPECT_EQ(std::string(ours->buf, 16), "0123456789abcdef");
    EXPECT_STREQ(ours->tag, "ns:HelloWorld");
    EXPECT_STREQ(ours->host, "127.0.0.1");
    EXPECT_EQ(ours->state, SOAP_COPY);
    EXPECT_EQ(ours->labbuf, nullptr);
    EXPECT_EQ(ours->session_port, 443);
    ExpectSameNamespaceTables(runtimes->local_namespaces, ours->local_namespaces);
    ExpectSamePlugins(runtimes, ours, soap);

    for (struct soap* copy : {runtimes, ours}) {
        // 12345 is not a socket this test opened, so no context may still hold it when it is
        // released. The same goes for the origin below.
        copy->socket = SOAP_INVALID_SOCKET;
        copy->bufidx = copy->buflen = copy->chunkbuflen = 0;
        ReleaseEngineContext(copy);
    }
    soap->socket = SOAP_INVALID_SOCKET;
    // EngineContextPtr releases the origin at the end of the test, and the release must not follow
    // or free a made-up address. A pointer marked above needs its line here too.
    soap->bearer = soap->userid = soap->passwd = nullptr;
    soap->nlist = nullptr;
    soap->blist = nullptr;
    soap->clist = nullptr;
    soap->alist = nullptr;
    soap->attributes = nullptr;
    soap->labbuf = nullptr;
    soap->bio = nullptr;
    soap->ssl = nullptr;
    soap->session = nullptr;
    soap->iht[0] = nullptr;
    soap->pht[1] = nullptr;
    soap->pblk = nullptr;
    soap->header = nullptr;
    soap->fault = nullptr;
    soap->action = nullptr;
}

TEST(CopyEngineContext, MakesNoCopyOfAFinishedContext) {
    EngineContextPtr origin(soap_new());
    soap_done(origin.get());
    // Set by hand, so that the case does not depend on what soap_done leaves in the state.
    origin->state = SOAP_NONE;
    EXPECT_EQ(CopyEngineContext(origin.get()), nullptr);
    EXPECT_EQ(CopyEngineContext(nullptr), nullptr);
}

}  // namespace
}  // namespace vornix
