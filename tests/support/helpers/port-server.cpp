// A server that takes its time: port-server PORT SECONDS NOTE waits SECONDS, then listens on 127.0.0.1:PORT, appends
// "listening" to the file NOTE and accepts connections until a signal ends it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

int main(int argc, char **argv)
{
	// No helper outlives a failed test by long.
	alarm(120);
	if (argc != 4)
		return 2;
	sleep(static_cast<unsigned>(std::atoi(argv[2])));
	const int server = socket(AF_INET, SOCK_STREAM, 0);
	const int reuse = 1;
	setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 || listen(server, 8) != 0)
		return 3;
	std::ofstream(argv[3], std::ios::app) << "listening" << std::endl;
	for (;;) {
		const int client = accept(server, nullptr, nullptr);
		if (client >= 0)
			close(client);
	}
}
