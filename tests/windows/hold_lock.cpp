// Holds a file's lock as another program might, and never answers anyone: the game's lock file
// locked (LockFileEx, the byte the game locks) until the process is ended.
//   hold_lock FILE
// Writes "held" to standard output once the lock is taken; exit code 1 when it cannot be.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hold_lock FILE\n");
        return 2;
    }
    const HANDLE File =
        CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED Range = {};
    if (File == INVALID_HANDLE_VALUE ||
        !LockFileEx(File, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &Range)) {
        std::fprintf(stderr, "hold_lock: the lock cannot be had (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
