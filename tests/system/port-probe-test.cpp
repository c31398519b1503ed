// The ready check's port probe in a network namespace of its own, whose only local port for outgoing connections is
// the one probed: a connection to a port nobody listens on may then be made to itself (TCP's simultaneous open), which
// the probe must not take for a server's answer.
#include "launch/platform/platform.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

constexpr std::uint16_t onlyLocalPort = 45124;
constexpr std::uint16_t listenedPort = 45200;

bool bringUpLoopback()
{
	const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	ifreq request{};
	std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
	const bool up = control >= 0 && ::ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
			(request.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &request) == 0);
	if (control >= 0)
		::close(control);
	return up;
}

// The probe's answer once it has one; a hang guard, not a timing.
platform::PortAnswer answerOf(std::uint16_t port)
{
	const platform::PortProbe probe = platform::beginPortProbe(port);
	platform::PortAnswer answer = platform::lookAtPortProbe(probe);
	for (int look = 0; answer == platform::PortAnswer::pending && look < 600; look++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		answer = platform::lookAtPortProbe(probe);
	}
	platform::endPortProbe(probe);
	return answer;
}

} // namespace

TEST(PortProbe, AConnectionMadeToItselfIsNoServersAnswer)
{
	if (const char *refusal = std::getenv("QUICKMUSTER_NAMESPACES_REFUSED"))
		GTEST_SKIP() << "no network namespace of its own: " << refusal;
	ASSERT_TRUE(bringUpLoopback()) << std::strerror(errno);
	std::ofstream("/proc/sys/net/ipv4/ip_local_port_range") << onlyLocalPort << ' ' << onlyLocalPort << '\n';
	std::string range;
	std::getline(std::ifstream("/proc/sys/net/ipv4/ip_local_port_range"), range);
	ASSERT_EQ(range, "45124\t45124") << "the namespace's local ports were not narrowed";

	const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(listenedPort);
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
	ASSERT_EQ(::listen(listener, 4), 0);
	EXPECT_EQ(answerOf(listenedPort), platform::PortAnswer::accepted) << "a server's answer";
	::close(listener);

	EXPECT_EQ(answerOf(onlyLocalPort), platform::PortAnswer::refused) << "nobody listens there";
}
