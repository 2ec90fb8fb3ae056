// The socket handle as the engine and the platform functions pass it, and
// its "no socket" value, without any operating-system header: SOCKET is
// an unsigned pointer-sized integer on Windows (INVALID_SOCKET all ones),
// a descriptor on POSIX.  The Windows backend checks that the two agree.
#ifndef VORNIX_PLATFORM_SOCKET_HANDLE_H
#define VORNIX_PLATFORM_SOCKET_HANDLE_H

#include <cstdint>

namespace vornix {
namespace platform {

#if defined(_WIN32)
using SocketHandle = std::uintptr_t;
constexpr SocketHandle kNoSocketHandle = ~SocketHandle{0};
#else
using SocketHandle = int;
constexpr SocketHandle kNoSocketHandle = -1;
#endif

}  // namespace platform
}  // namespace vornix

#endif  // VORNIX_PLATFORM_SOCKET_HANDLE_H
