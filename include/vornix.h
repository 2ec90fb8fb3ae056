/*
 * Vornix: a small SOAP web service (namespace "urn:telecomm") that a host
 * application embeds.  The host loads the library, hands it four callbacks
 * with Init, runs Listen on a thread of its own and ends it with Stop.
 *
 * Settings are read from "Vornix.ini" in the directory that holds the
 * library file.  All four functions use the C calling convention and plain,
 * undecorated names.
 *
 * Calling contract (see README.md):
 *  - Init, then Listen on a dedicated thread; Stop from any other thread.
 *  - Two Listen calls must not overlap, and Init must not overlap the end
 *    of Listen.  GetPortNumber may be called at any time from any thread.
 *  - The callbacks run on connection worker threads, several at once, and
 *    must stay valid until Listen has returned.
 */
#ifndef VORNIX_H
#define VORNIX_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  if defined(VORNIX_BUILDING_LIBRARY)
#    define VORNIX_API __declspec(dllexport)
#  else
#    define VORNIX_API __declspec(dllimport)
#  endif
#else
#  define VORNIX_API __attribute__((visibility("default")))
#endif

/* Status codes returned by Init and Listen.  VORNIX_NO_CALLBACK is never
 * returned by an export: it is the operation result a SOAP caller receives
 * when the host gave no callback for the operation. */
enum {
    VORNIX_OK = 512,                    /* Init succeeded; Listen ended by Stop */
    VORNIX_WRONG_PARAMETER_VALUE = 513, /* a [SOAP] setting is zero or negative */
    VORNIX_ALREADY_INIT = 514,          /* a listening context already exists */
    VORNIX_BIND_IMPOSSIBLE = 515,       /* the port could not be bound */
    VORNIX_ALLOC_ERROR = 516,           /* the engine context could not be made */
    VORNIX_LISTENING_ERROR = 517,       /* accepting failed with a socket error */
    VORNIX_NO_ENVIRONMENT = 518,        /* Listen without a listening context */
    VORNIX_NO_CALLBACK = 519            /* operation result: no host callback */
};

/* Message priority.  Held as a 32-bit integer: a request may carry any
 * number, not only the five named values, so C++ gets a fixed underlying
 * type (any 32-bit value is then a valid eKOVAPriority). */
#if defined(__cplusplus)
typedef enum eKOVAPriority : int32_t {
#else
typedef enum eKOVAPriority {
#endif
    eLow = 0,
    eMedium = 1,
    eHigh = 2,
    eMediumHigh = 3,
    eBarometer = 4
} eKOVAPriority;

/* The message record handed to AddMessageCallback.  Both texts are
 * NUL-terminated copies that live only for the duration of the callback:
 * copy what you want to keep and do not free or change them.  pwcMsg holds
 * the message text as wide characters, pcLink the link as 8-bit characters
 * (each character's low 8 bits, so Latin-1 for codes up to U+00FF). */
typedef struct sKOVAMessage {
    uint32_t nId;
    eKOVAPriority ePriority;
    wchar_t* pwcMsg;
    char* pcLink;
} sKOVAMessage;

/* Host callbacks.  Each result travels to the SOAP caller unchanged as the
 * operation's nReturnCode.  Called on worker threads, possibly concurrently. */
typedef int32_t (*HelloWorldCallback)(void);
typedef int32_t (*AddMessageCallback)(sKOVAMessage* message);
typedef int32_t (*RemoveMessageCallback)(uint32_t messageId);
typedef int32_t (*RemoveAllMessagesCallback)(void);

/* Reads the [SOAP] settings, stores the callbacks (null is allowed: the
 * operation then answers VORNIX_NO_CALLBACK) and binds the listening
 * socket.  Returns VORNIX_OK or one of 513 to 516. */
VORNIX_API int32_t Init(HelloWorldCallback helloWorld, AddMessageCallback addMessage,
                        RemoveMessageCallback removeMessage,
                        RemoveAllMessagesCallback removeAllMessages);

/* Accepts and serves connections until Stop; blocks the calling thread.
 * Returns VORNIX_OK after Stop, VORNIX_LISTENING_ERROR after an accept
 * error, VORNIX_NO_ENVIRONMENT when Init has not bound a listening socket.
 * A new Init is needed before the next Listen. */
VORNIX_API int32_t Listen(void);

/* Asks a running Listen to end and wakes it; returns promptly in every
 * state.  Thread safe. */
VORNIX_API void Stop(void);

/* The port stored by the latest Init (whatever it returned), 0 before the
 * first Init.  Thread safe. */
VORNIX_API int32_t GetPortNumber(void);

#ifdef __cplusplus
}
#endif

#endif /* VORNIX_H */
