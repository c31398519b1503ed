// The ready check's port probe on Winsock: ready for a socket that listens, refused for a port nothing listens on, and
// never waiting: a connection the listener cannot take yet is reported pending, and accepted once it is taken.
#include "launch/platform/platform.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Winsock for the test's own sockets.
class PortProbe : public ::testing::Test {
protected:
	void SetUp() override
	{
		WSADATA data;
		ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
	}
	void TearDown() override
	{
		for (const SOCKET socket : sockets)
			closesocket(socket);
		WSACleanup();
	}

	// A socket on 127.0.0.1 at a port the system chose, listening with that backlog unless told not to listen.
	SOCKET bound(bool listening, int backlog = SOMAXCONN)
	{
		const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
		sockets.push_back(socket);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		EXPECT_EQ(bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
		if (listening) {
			EXPECT_EQ(listen(socket, backlog), 0);
		}
		return socket;
	}
	static std::uint16_t portOf(SOCKET socket)
	{
		sockaddr_in address{};
		int size = sizeof(address);
		getsockname(socket, reinterpret_cast<sockaddr *>(&address), &size);
		return ntohs(address.sin_port);
	}
	// Looks at the probe until it answers, as the ready check's timer does, for at most about ten seconds.
	static platform::PortAnswer answerOf(platform::PortProbe probe)
	{
		platform::PortAnswer answer = platform::lookAtPortProbe(probe);
		for (int look = 0; answer == platform::PortAnswer::pending && look < 1000; look++) {
			Sleep(10);
			answer = platform::lookAtPortProbe(probe);
		}
		return answer;
	}

	std::vector<SOCKET> sockets;
};

} // namespace

TEST_F(PortProbe, AListeningSocketIsAcceptedAndAClosedPortRefused)
{
	const SOCKET server = bound(true);
	const platform::PortProbe accepted = platform::beginPortProbe(portOf(server));
	EXPECT_EQ(answerOf(accepted), platform::PortAnswer::accepted);
	platform::endPortProbe(accepted);

	// Bound but not listening: nothing takes a connection there.
	const platform::PortProbe refused = platform::beginPortProbe(portOf(bound(false)));
	EXPECT_EQ(answerOf(refused), platform::PortAnswer::refused);
	platform::endPortProbe(refused);
}

TEST_F(PortProbe, AConnectionTheListenerCannotTakeYetIsPendingNotWaitedFor)
{
	// A backlog that one waiting connection fills: the next one's request goes unanswered until it is taken.
	const SOCKET server = bound(true, 1);
	std::vector<platform::PortProbe> fillers;
	platform::PortProbe probe = -1;
	platform::PortAnswer first = platform::PortAnswer::accepted;
	for (int attempt = 0; attempt < 8 && first != platform::PortAnswer::pending; attempt++) {
		if (probe >= 0)
			fillers.push_back(probe);
		probe = platform::beginPortProbe(portOf(server));
		ASSERT_GE(probe, 0);
		Sleep(50);
		first = platform::lookAtPortProbe(probe);
	}
	EXPECT_EQ(first, platform::PortAnswer::pending) << "a look that answers at once, whatever the connection does";
	// Taken off the queue, the waiting ones make room: the probe's connection goes through on its retry.
	for (int taken = 0; taken < static_cast<int>(fillers.size()) + 1; taken++) {
		u_long nonBlocking = 1;
		ioctlsocket(server, FIONBIO, &nonBlocking);
		const SOCKET client = accept(server, nullptr, nullptr);
		if (client != INVALID_SOCKET)
			sockets.push_back(client);
	}
	EXPECT_EQ(answerOf(probe), platform::PortAnswer::accepted);
	platform::endPortProbe(probe);
	for (const platform::PortProbe filler : fillers)
		platform::endPortProbe(filler);
}
