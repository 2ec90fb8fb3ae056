/*
 * Advances two engine contexts through the same message in lockstep and stops at the first step
 * that leaves them different. WalkBothWays chooses each step from what the last peek reported,
 * SameStep runs it in the direct context and then in the engine context, and ReadingState turns
 * each context into text for the comparison. One WalkOutcome passes through the steps and gathers
 * the result.
 */
#include "fuzz/reading_walk.h"

#include <sstream>

#include "service/encoding/direct_tag_reader.h"
#include "service/runtime.h"

namespace vornix_fuzz {

namespace {

// The quotes keep an empty string apart from a null pointer.
std::string Text(const char* text) {
    return text ? std::string("\"") + text + "\"" : std::string("null");
}

// One step in both contexts; false with the difference noted when the
// statuses or the states differ.
template <typename Step>
bool SameStep(const char* name, struct soap* direct, struct soap* engine, Step step,
              WalkOutcome* outcome) {
    // Both steps run before anything is compared, so a failure that both contexts report alike
    // still counts as the same.
    const int directStatus = step(direct, true, outcome);
    const int engineStatus = step(engine, false, outcome);
    const std::string directState = ReadingState(direct);
    const std::string engineState = ReadingState(engine);
    if (directStatus == engineStatus && directState == engineState) return true;
    outcome->same = false;
    outcome->difference = std::string(name) + ": direct status " + std::to_string(directStatus) +
                          ", engine status " + std::to_string(engineStatus) + "\n--- direct\n" +
                          directState + "--- engine\n" + engineState;
    return false;
}

void TryDirectPeek(struct soap* soap, bool direct, WalkOutcome* outcome) {
    // A successful direct peek is only counted here; the callers make the engine's call next in
    // either case.
    if (direct && vornix::service::PeekSimpleStartTag(soap)) ++outcome->directReads;
}

}  // namespace

// Strings are printed by content and never by address, since two contexts hold equal data at
// different places. Lists are printed in link order, so a different order counts as a difference.
std::string ReadingState(struct soap* soap) {
    std::ostringstream out;
    out << "error " << soap->error << " peeked " << soap->peeked << " tag " << Text(soap->tag)
        << " body " << soap->body << " level " << soap->level << " version " << soap->version
        << " mode " << soap->mode << " bufidx " << soap->bufidx << " buflen " << soap->buflen
        << " ahead " << soap->ahead << " cdata " << soap->cdata << "\n";
    out << "id " << Text(soap->id) << " href " << Text(soap->href) << " type " << Text(soap->type)
        << " arrayType " << Text(soap->arrayType) << " arraySize " << Text(soap->arraySize)
        << " arrayOffset " << Text(soap->arrayOffset) << " other " << soap->other << " root "
        << soap->root << " position " << soap->position << " null " << soap->null
        << " mustUnderstand " << soap->mustUnderstand << " encodingStyle "
        << Text(soap->encodingStyle) << " tmpbuf " << Text(soap->tmpbuf) << "\n";
    for (struct soap_attribute* tp = soap->attributes; tp; tp = tp->next) {
        out << "attribute " << Text(tp->name) << " = " << Text(tp->value) << " size " << tp->size
            << " visible " << tp->visible << " ns " << Text(tp->ns) << "\n";
    }
    for (struct soap_nlist* np = soap->nlist; np; np = np->next) {
        out << "binding " << Text(np->id) << " -> " << Text(np->ns) << " index " << np->index
            << " level " << np->level << "\n";
    }
    if (soap->local_namespaces) {
        for (const struct Namespace* p = soap->local_namespaces; p->id; ++p)
            out << "namespace " << p->id << " out " << Text(p->out) << "\n";
    }
    return out.str();
}

WalkOutcome WalkBothWays(struct soap* direct, struct soap* engine) {
    WalkOutcome outcome;
    // The engine's scratch buffer holds whatever a fresh context's memory
    // held until a reader writes it: the same start for both.
    direct->tmpbuf[0] = '\0';
    // ReadingState prints tmpbuf, so leftover bytes would otherwise show as a difference.
    engine->tmpbuf[0] = '\0';
    auto envelope = [](struct soap* soap, bool useDirect, WalkOutcome* o) {
        TryDirectPeek(soap, useDirect, o);
        return soap_envelope_begin_in(soap);
    };
    auto peek = [](struct soap* soap, bool useDirect, WalkOutcome* o) {
        TryDirectPeek(soap, useDirect, o);
        return soap_peek_element(soap);
    };
    auto begin = [](struct soap* soap, bool, WalkOutcome*) {
        return soap_element_begin_in(soap, nullptr, 0, nullptr);
    };
    auto end = [](struct soap* soap, bool useDirect, WalkOutcome* o) {
        // Unlike a direct peek, a direct end replaces the engine's call; when it declines, the
        // engine reads the tag here too.
        if (useDirect && vornix::service::EndSimpleElement(soap)) {
            ++o->directReads;
            return static_cast<int>(SOAP_OK);
        }
        return soap_element_end_in(soap, nullptr);
    };
    if (!SameStep("Envelope", direct, engine, envelope, &outcome)) return outcome;
    // Bounded: a walk ends with its input, but a long input need not be
    // walked to its end to find a difference.
    for (int step = 0; step < 1000 && direct->error == SOAP_OK && direct->level > 0; ++step) {
        // Testing only direct in the loop is enough, because SameStep has just found error and
        // level equal in both. For an Envelope holding one element with its own end tag, the level
        // goes 1, 2, 1, 0 over three rounds: peek and begin, peek and end, peek and end.
        if (!SameStep("peek", direct, engine, peek, &outcome)) return outcome;
        if (direct->error == SOAP_OK) {
            if (!SameStep("begin", direct, engine, begin, &outcome)) return outcome;
        } else if (direct->error == SOAP_NO_TAG) {
            if (!SameStep("end", direct, engine, end, &outcome)) return outcome;
        } else {
            // Any other peek error, such as the end of the input, ends the walk with same still
            // true, since both contexts reported it.
            break;
        }
    }
    return outcome;
}

}  // namespace vornix_fuzz
