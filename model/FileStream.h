// File streams for the two game files, and the write-to-temporary-then-replace that saves them.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "Stream.h"

class TFileStream : public TStream {
  public:
    enum class TMode { Read, Create };

    // Throws "Unable to open file" or "Unable to create file" naming AFileName.
    TFileStream(const std::string &AFileName, TMode AMode);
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

// Writes AFileName through AWrite into a temporary file in the same folder, flushes it to
// disk and only then puts it in the place of AFileName. On any failure the old file is
// untouched, the temporary file is removed, and the error names AFileName.
void WriteFileReplacing(const std::string &AFileName, const std::function<void(TStream &)> &AWrite);
