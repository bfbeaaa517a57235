// File streams for the two game files, the write-to-temporary-then-replace that saves them, and
// the keeping aside of a file that must not be written over.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "Stream.h"

class TFileStream : public TStream {
  public:
    // Opens a regular file for reading; throws "Unable to open file" naming AFileName.
    explicit TFileStream(const std::string &AFileName);
    // Takes over a file already opened for writing.
    explicit TFileStream(std::FILE *AFile) : FFile(AFile) {}
    // Closes without checking: the error paths have already thrown.
    ~TFileStream() override;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    void ReadBuffer(void *ABuffer, size_t ACount) override;
    void WriteBuffer(const void *ABuffer, size_t ACount) override;

    // Reads up to ACount bytes and returns how many there were.
    size_t ReadUpTo(void *ABuffer, size_t ACount);
    // Flushes everything written to the disk and closes; "Stream write error" on failure.
    void FlushAndClose();

  private:
    std::FILE *FFile = nullptr;
};

// Writes AFileName through AWrite into a new temporary file in the same folder, flushes it to
// disk and only then puts it in the place of AFileName. On any failure the old file is
// untouched, the temporary file is removed, and the error names AFileName.
void WriteFileReplacing(const std::string &AFileName, const std::function<void(TStream &)> &AWrite);

// Moves AFileName to the first free name of AFileName.bak, AFileName.bak.2, AFileName.bak.3 ...
// (so an earlier kept copy is never replaced) and returns that name; throws
// "Unable to create file" naming AFileName when it cannot.
std::string KeepAside(const std::string &AFileName);
