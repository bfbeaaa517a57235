// File streams with exact reads and writes over the C library.
#include "FileStream.h"

#include "Errors.h"
#include "Platform.h"

TFileStream::TFileStream(const std::string &AFileName) {
    FFile = MoxPlatform::OpenFileForReading(AFileName);
    if (FFile == nullptr)
        throw EFOpenError(AFileName);
}

TFileStream::~TFileStream() {
    // WriteFileReplacing relies on this close happening as its try block ends, before it removes
    // the temporary file.
    if (FFile != nullptr)
        std::fclose(FFile);
}

void TFileStream::ReadBuffer(void *ABuffer, size_t ACount) {
    // With 5 bytes left, a request for 8 throws after those 5 have been put in ABuffer.
    if (ReadUpTo(ABuffer, ACount) != ACount)
        throw EReadError();
}

size_t TFileStream::ReadUpTo(void *ABuffer, size_t ACount) {
    if (FFile == nullptr)
        return 0;
    // Items of size 1 make the result a byte count; end of file and a read error both just shorten
    // it.
    return std::fread(ABuffer, 1, ACount, FFile);
}

void TFileStream::WriteBuffer(const void *ABuffer, size_t ACount) {
    // Success may only mean the bytes reached the C library's buffer; a full disk can show first
    // in FlushToDisk.
    if (FFile == nullptr || std::fwrite(ABuffer, 1, ACount, FFile) != ACount)
        throw EWriteError();
}

void TFileStream::FlushToDisk() {
    if (FFile == nullptr || !MoxPlatform::FlushToDisk(FFile))
        throw EWriteError();
}
