// Standard error swapped for a pipe of the test's own while a TStandardErrorPipe lives, so that a
// test can fill it as a reader that never reads would, read what came, or take its reader away.
#pragma once

#include <stdexcept>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace MoxTest {

class TStandardErrorPipe {
  public:
    TStandardErrorPipe();
    ~TStandardErrorPipe();
    TStandardErrorPipe(const TStandardErrorPipe &) = delete;
    TStandardErrorPipe &operator=(const TStandardErrorPipe &) = delete;

    // Fills the pipe with 'f' until it takes nothing more; returns how many bytes went in.
    size_t Fill();
    // All that is in the pipe now, read without waiting.
    std::string Drain();
    // Closes the reading end: standard error is then a pipe whose reader has gone.
    void CloseReader();

  private:
#if defined(_WIN32)
    HANDLE FRead = nullptr, FWrite = nullptr, FSaved = nullptr;
#else
    int FRead = -1, FSaved = -1;
#endif
};

// What AStep writes to standard error, which reaches nothing else meanwhile: as much as the pipe
// takes (64 KiB on Linux, PipeBytes on Windows); the rest is dropped, as for a reader that does
// not read.
template <class F> std::string StandardErrorOf(F &&AStep) {
    TStandardErrorPipe Pipe;
    AStep();
    return Pipe.Drain();
}

#if defined(_WIN32)

// A pipe made with room for PipeBytes: one write of that many fills it.
inline constexpr DWORD PipeBytes = 4096;

inline TStandardErrorPipe::TStandardErrorPipe() {
    if (!CreatePipe(&FRead, &FWrite, nullptr, PipeBytes))
        throw std::runtime_error("no pipe");
    FSaved = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, FWrite);
}

inline TStandardErrorPipe::~TStandardErrorPipe() {
    SetStdHandle(STD_ERROR_HANDLE, FSaved);
    CloseReader();
    CloseHandle(FWrite);
}

inline size_t TStandardErrorPipe::Fill() {
    const std::string Bytes(PipeBytes, 'f');
    DWORD Written = 0;
    if (!WriteFile(FWrite, Bytes.data(), PipeBytes, &Written, nullptr))
        throw std::runtime_error("the pipe took nothing");
    return Written;
}

inline std::string TStandardErrorPipe::Drain() {
    DWORD Waiting = 0;
    if (!PeekNamedPipe(FRead, nullptr, 0, nullptr, &Waiting, nullptr) || Waiting == 0)
        return {};
    std::string Bytes(Waiting, '\0');
    DWORD Read = 0;
    ReadFile(FRead, Bytes.data(), Waiting, &Read, nullptr);
    Bytes.resize(Read);
    return Bytes;
}

inline void TStandardErrorPipe::CloseReader() {
    if (FRead != nullptr)
        CloseHandle(FRead);
    FRead = nullptr;
}

#else

inline TStandardErrorPipe::TStandardErrorPipe() {
    int Fds[2];
    if (pipe(Fds) != 0)
        throw std::runtime_error("no pipe");
    FRead = Fds[0];
    FSaved = dup(STDERR_FILENO);
    dup2(Fds[1], STDERR_FILENO);
    close(Fds[1]);
    // The reading end is the test's alone: it may be made not to wait.
    fcntl(FRead, F_SETFL, fcntl(FRead, F_GETFL) | O_NONBLOCK);
}

inline TStandardErrorPipe::~TStandardErrorPipe() {
    dup2(FSaved, STDERR_FILENO);
    close(FSaved);
    CloseReader();
}

inline size_t TStandardErrorPipe::Fill() {
    // Not waiting only while it fills: the writer under test must meet the blocking pipe that a
    // reader who does not read leaves it.
    const int Flags = fcntl(STDERR_FILENO, F_GETFL);
    fcntl(STDERR_FILENO, F_SETFL, Flags | O_NONBLOCK);
    size_t Filled = 0;
    const std::string Bytes(4096, 'f');
    for (size_t Chunk : {Bytes.size(), size_t(1)})
        for (ssize_t Written; (Written = write(STDERR_FILENO, Bytes.data(), Chunk)) > 0;)
            Filled += size_t(Written);
    const int Error = errno;
    fcntl(STDERR_FILENO, F_SETFL, Flags);
    if (Error != EAGAIN)
        throw std::runtime_error("the pipe could not be filled");
    return Filled;
}

inline std::string TStandardErrorPipe::Drain() {
    std::string Bytes;
    char Buffer[4096];
    for (ssize_t Read; FRead >= 0 && (Read = read(FRead, Buffer, sizeof Buffer)) > 0;)
        Bytes.append(Buffer, size_t(Read));
    return Bytes;
}

inline void TStandardErrorPipe::CloseReader() {
    if (FRead >= 0)
        close(FRead);
    FRead = -1;
}

#endif

} // namespace MoxTest
