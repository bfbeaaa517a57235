// Preloaded into the game by the end-to-end tests: a file system without locks, as NFS without
// its lock service is, where every flock fails with ENOLCK.
#include <cerrno>
#include <sys/file.h>

extern "C" int flock(int, int) {
    errno = ENOLCK;
    return -1;
}
