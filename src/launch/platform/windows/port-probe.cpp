// The ready check's port probe: a non-blocking Winsock connect to the loopback address, looked at with a select that
// does not wait. Each probe holds its own reference on Winsock (WSAStartup counts them), so nothing stays loaded once
// the last one has ended.
#include "launch/platform/platform.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace platform {

PortProbe beginPortProbe(std::uint16_t port)
{
	WSADATA data;
	if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
		return -1;
	const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
	u_long nonBlocking = 1;
	if (socket == INVALID_SOCKET || ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
		if (socket != INVALID_SOCKET)
			closesocket(socket);
		WSACleanup();
		return -1;
	}
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(port);
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// Windows decides even a loopback connection later: a refusal comes after its own retries, at a later look.
	if (connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 &&
	    WSAGetLastError() != WSAEWOULDBLOCK) {
		closesocket(socket);
		WSACleanup();
		return -1;
	}
	return static_cast<PortProbe>(socket);
}

PortAnswer lookAtPortProbe(PortProbe probe)
{
	if (probe < 0)
		return PortAnswer::refused;
	const SOCKET socket = static_cast<SOCKET>(probe);
	fd_set writable;
	fd_set failed;
	FD_ZERO(&writable);
	FD_ZERO(&failed);
	FD_SET(socket, &writable);
	FD_SET(socket, &failed);
	timeval noWait{0, 0};
	const int ready = select(0, nullptr, &writable, &failed, &noWait);
	if (ready == 0)
		return PortAnswer::pending;
	int error = 0;
	int size = sizeof(error);
	if (ready < 0 || FD_ISSET(socket, &failed) ||
	    getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) != 0 || error != 0)
		return PortAnswer::refused;
	return PortAnswer::accepted;
}

void endPortProbe(PortProbe probe)
{
	if (probe < 0)
		return;
	closesocket(static_cast<SOCKET>(probe));
	WSACleanup();
}

} // namespace platform
