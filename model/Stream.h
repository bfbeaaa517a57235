// Byte streams with exact reads and writes: the game files go through these, so tests and
// fuzzers can feed bytes without touching the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

class TStream {
  public:
    virtual ~TStream() = default;
    // Reads exactly ACount bytes or throws "Stream read error".
    virtual void ReadBuffer(void *ABuffer, size_t ACount) = 0;
    // Writes exactly ACount bytes or throws "Stream write error".
    virtual void WriteBuffer(const void *ABuffer, size_t ACount) = 0;
};

// A stream over bytes held in memory; reads start at the front, writes append.
class TMemoryStream : public TStream {
  public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string ABytes) : FBytes(std::move(ABytes)) {}
    void ReadBuffer(void *ABuffer, size_t ACount) override;
    void WriteBuffer(const void *ABuffer, size_t ACount) override;
    const std::string &Bytes() const { return FBytes; }

  private:
    std::string FBytes;
    size_t FReadPos = 0;
};
