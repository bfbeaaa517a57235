// File streams with exact reads and writes over the C library, and safe replacement of a file.
#include "FileStream.h"

#include <atomic>
#include <cstdint>

#include "Errors.h"
#include "Platform.h"

TFileStream::TFileStream(const std::string &AFileName, TMode AMode) {
    FFile = MoxPlatform::OpenFile(AFileName, AMode == TMode::Create);
    if (FFile == nullptr) {
        if (AMode == TMode::Create)
            throw EFCreateError(AFileName);
        throw EFOpenError(AFileName);
    }
}

TFileStream::~TFileStream() {
    if (FFile != nullptr)
        std::fclose(FFile);
}

void TFileStream::ReadBuffer(void *ABuffer, size_t ACount) {
    if (ReadUpTo(ABuffer, ACount) != ACount)
        throw EReadError();
}

size_t TFileStream::ReadUpTo(void *ABuffer, size_t ACount) {
    if (FFile == nullptr)
        return 0;
    return std::fread(ABuffer, 1, ACount, FFile);
}

void TFileStream::WriteBuffer(const void *ABuffer, size_t ACount) {
    if (FFile == nullptr || std::fwrite(ABuffer, 1, ACount, FFile) != ACount)
        throw EWriteError();
}

void TFileStream::FlushAndClose() {
    const bool Flushed = FFile != nullptr && MoxPlatform::FlushToDisk(FFile);
    const bool Closed = FFile != nullptr && std::fclose(FFile) == 0;
    FFile = nullptr;
    if (!Flushed || !Closed)
        throw EWriteError();
}

// A name beside the target that no other save uses at the same time: not another save of
// this process (the counter), nor of another running copy of the game (the process id).
static std::string TemporaryNameFor(const std::string &AFileName) {
    static std::atomic<uint32_t> Counter{0};
    static const char Hex[] = "0123456789abcdef";
    std::string Name = AFileName + ".~";
    for (const uint32_t Part : {MoxPlatform::ProcessId(), Counter.fetch_add(1)}) {
        for (int Shift = 28; Shift >= 0; Shift -= 4)
            Name += Hex[(Part >> Shift) & 0xF];
    }
    return Name + ".tmp";
}

void WriteFileReplacing(const std::string &AFileName, const std::function<void(TStream &)> &AWrite) {
    const std::string Temporary = TemporaryNameFor(AFileName);
    try {
        TFileStream Stream(Temporary, TFileStream::TMode::Create);
        AWrite(Stream);
        Stream.FlushAndClose();
    } catch (const EFCreateError &) {
        // The temporary file could not be made: nothing was written, the message names the target.
        throw EFCreateError(AFileName);
    } catch (...) {
        MoxPlatform::RemoveFileQuietly(Temporary);
        throw;
    }
    if (!MoxPlatform::MoveIntoPlace(Temporary, AFileName)) {
        MoxPlatform::RemoveFileQuietly(Temporary);
        throw EFCreateError(AFileName);
    }
}
