// File streams for the two game files: exact reads and writes over a C stream.
#pragma once

#include <cstdio>
#include <string>

#include "Stream.h"

class TFileStream : public TStream {
  public:
    // Opens a regular file for reading; throws "Unable to open file" naming AFileName.
    explicit TFileStream(const std::string &AFileName);
    // Takes over a file already opened for writing.
    explicit TFileStream(std::FILE *AFile) : FFile(AFile) {}
    // Closes without checking: a write is checked by FlushToDisk, and error paths have thrown.
    ~TFileStream() override;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    void ReadBuffer(void *ABuffer, size_t ACount) override;
    void WriteBuffer(const void *ABuffer, size_t ACount) override;

    // Reads up to ACount bytes and returns how many there were.
    size_t ReadUpTo(void *ABuffer, size_t ACount);
    // Flushes everything written to the disk, leaving the file open; "Stream write error" on
    // failure.
    void FlushToDisk();

  private:
    std::FILE *FFile = nullptr;
};
