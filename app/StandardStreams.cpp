// Standard streams that cannot take the game's notes: closed descriptors and broken pipes.
#include "StandardStreams.h"

#if defined(_WIN32)

void PrepareStandardStreams() noexcept {}

#else

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void PrepareStandardStreams() noexcept {
    // In ascending order, so that open() returns the very descriptor that was closed.
    for (int Fd = 0; Fd <= 2; ++Fd)
        if (fcntl(Fd, F_GETFD) == -1 && errno == EBADF) {
            const int Null = open("/dev/null", O_RDWR);
            if (Null >= 0 && Null != Fd)
                close(Null);
        }
    std::signal(SIGPIPE, SIG_IGN);
}

#endif
