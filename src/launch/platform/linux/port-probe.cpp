// The ready check's port probe: a non-blocking TCP connect to the loopback address, looked at with a poll that does
// not wait. A Flatpak sandbox shares the host's network, so the same call serves there.
#include "launch/platform/linux/backend.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

PortProbe beginPortProbe(std::uint16_t port)
{
	const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (socket < 0)
		return -1;
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(port);
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// A loopback connection is mostly decided at once; one still under way is decided at a later look.
	if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 &&
	    errno != EINPROGRESS) {
		::close(socket);
		return -1;
	}
	return socket;
}

PortAnswer lookAtPortProbe(PortProbe probe)
{
	if (probe < 0)
		return PortAnswer::refused;
	pollfd watched{static_cast<int>(probe), POLLOUT, 0};
	const int ready = nix::retryOnSignal([&] { return ::poll(&watched, 1, 0); });
	if (ready == 0)
		return PortAnswer::pending;
	int error = 0;
	socklen_t size = sizeof(error);
	if (ready < 0 || ::getsockopt(static_cast<int>(probe), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
		return PortAnswer::refused;
	// With nobody listening, a connection whose local port the system chose to be the one probed is made to itself.
	sockaddr_in local{};
	sockaddr_in peer{};
	socklen_t localSize = sizeof(local);
	socklen_t peerSize = sizeof(peer);
	if (::getsockname(static_cast<int>(probe), reinterpret_cast<sockaddr *>(&local), &localSize) != 0 ||
	    ::getpeername(static_cast<int>(probe), reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0 ||
	    (local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr))
		return PortAnswer::refused;
	return PortAnswer::accepted;
}

void endPortProbe(PortProbe probe)
{
	if (probe >= 0)
		::close(static_cast<int>(probe));
}

} // namespace platform
