#include "launch/platform/file-lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileLock {

Attempt tryLock(const std::string &path)
{
	int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	// A symlink at its place would leave every save unguarded: it is replaced by a lock file of the owner's.
	struct stat link;
	if (fd < 0 && errno == ELOOP && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
	    unlink(path.c_str()) == 0)
		fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd < 0)
		return {-1, false, errno};
	int result;
	do
		result = flock(fd, LOCK_EX | LOCK_NB);
	while (result != 0 && errno == EINTR);
	if (result == 0)
		return {fd, false, 0};
	const int error = errno;
	close(fd);
	return {-1, error == EWOULDBLOCK, error};
}

void unlock(std::intptr_t handle)
{
	// Closing the only descriptor of the open file lets go of its lock.
	close(static_cast<int>(handle));
}

} // namespace fileLock
